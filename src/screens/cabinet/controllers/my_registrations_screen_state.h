#pragma once

#include "screens/cabinet/controllers/registration_row_model.h"
#include "features/registrations/domain/race_registration.h"
#include "platform/state/provider_container.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// The signed-in member's portal registrations (route "/my-registrations"), following
// raceRegistrationsByCurrentUserProvider: newest first by creation time (as text, an absent time
// last), how many wait for review, and per row its title, lines, status and catalogue event.
// `status`: Loading, Error (errorText "Ошибка: …", no retry), Empty or List. refresh() reads again.
class MyRegistrationsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY changed)
    Q_PROPERTY(verta::presentation::RegistrationRowModel *rows READ rows CONSTANT)

public:
    enum class Status { Loading, Error, Empty, List };
    Q_ENUM(Status)

    explicit MyRegistrationsScreenState(QObject *parent = nullptr);
    MyRegistrationsScreenState(state::ProviderContainer &container, QObject *parent = nullptr);

    Status status() const { return m_status; }
    QString errorText() const { return m_errorText; }
    int pendingCount() const { return m_pending; }
    RegistrationRowModel *rows() { return &m_rows; }

    Q_INVOKABLE void refresh();
    // The catalogue page of an event id.
    Q_INVOKABLE QString eventPath(const QString &eventId) const;

    // The rows of `registrations` in the order shown.
    static QList<RegistrationRow> rowsOf(const QList<registrations::RaceRegistration> &registrations);

Q_SIGNALS:
    void changed();

private:
    void show(const state::AsyncValue<QList<registrations::RaceRegistration>> &value);

    state::ProviderContainer &m_container;
    state::Subscription m_sub;
    Status m_status = Status::Loading;
    QString m_errorText;
    int m_pending = 0;
    RegistrationRowModel m_rows;
};

} // namespace verta::presentation
