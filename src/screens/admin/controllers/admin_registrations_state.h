#pragma once

#include "screens/admin/controllers/admin_row_model.h"
#include "features/registrations/domain/race_registration.h"
#include "platform/state/async_value.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace verta::admin {

// The review of portal registrations ("/admin/portal-registrations"), following
// adminPortalRegistrationsIfAllowedProvider: `Denied` when it yields none (not an administrator),
// `Empty`, `List` (kept while it reads again), `Loading`, `Error` (also when a read again fails). Each card lists the title, the
// e-mail, the portal and slug, the status with the e-mail confirmation, and the id; a pending one
// offers approve and reject. decide() sets the status, invalidates the registration providers
// and reports "Статус: <value>"; a failure reports "Не удалось обновить: " with its text. A card
// is busy while its change runs.
class AdminRegistrationsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(int busyRevision READ busyRevision NOTIFY busyChanged)
    Q_PROPERTY(verta::admin::AdminRowModel *rows READ rows CONSTANT)

public:
    enum class Status { Loading, Error, Denied, Empty, List };
    Q_ENUM(Status)

    explicit AdminRegistrationsState(QObject *parent = nullptr);
    explicit AdminRegistrationsState(state::ProviderContainer &container, QObject *parent = nullptr);

    Status status() const;
    QString errorText() const { return m_value.errorText(); }
    bool refreshing() const { return m_value.isLoading(); }
    AdminRowModel *rows() const { return m_rows; }

    // Whether the change of registration `id` is running; busyRevision changes with every start
    // and end, so a binding over both follows.
    Q_INVOKABLE bool isBusy(const QString &id) const { return m_busy.contains(id); }
    int busyRevision() const { return m_busyRevision; }
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void decide(const QString &id, bool approve);
    QCoro::Task<void> runDecide(QString id, registrations::RegistrationStatus status);

Q_SIGNALS:
    void changed();
    void busyChanged();
    void message(const QString &text);

private:
    void apply(const state::AsyncValue<std::optional<QList<registrations::RaceRegistration>>> &value);

    state::ProviderContainer &m_container;
    state::AsyncValue<std::optional<QList<registrations::RaceRegistration>>> m_value;
    QSet<QString> m_busy;
    int m_busyRevision = 0;
    AdminRowModel *m_rows;
    state::Subscription m_sub;
};

} // namespace verta::admin
