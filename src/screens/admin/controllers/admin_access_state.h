#pragma once

#include "features/profile/domain/profile.h"
#include "platform/state/async_value.h"
#include "platform/state/provider_container.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace verta::admin {

// Whether the signed-in member may see the administration screens, from the current profile:
// `Allowed` for a portal administrator (role "admin" or "super_admin"), `Denied` for anybody else
// and without a profile, `Loading` and `Error` while the profile loads or failed. The screens
// show their tools only when allowed; the back end authorises every request on its own. Also
// carries the pending author-request count (0 while it loads or failed) and the hub's line about
// the profile. Follows both providers while it lives.
class AdminAccessState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(bool allowed READ allowed NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString profileLine READ profileLine NOTIFY changed)
    Q_PROPERTY(int pendingRequests READ pendingRequests NOTIFY changed)
    Q_PROPERTY(QString apiBaseLine READ apiBaseLine CONSTANT)

public:
    enum class Status { Loading, Error, Denied, Allowed };
    Q_ENUM(Status)

    explicit AdminAccessState(QObject *parent = nullptr);
    explicit AdminAccessState(state::ProviderContainer &container, QObject *parent = nullptr);

    Status status() const;
    bool allowed() const { return status() == Status::Allowed; }
    QString errorText() const { return m_profile.errorText(); }
    // "Профиль: <e-mail, or the id without one> · роль: <role>"; empty without a profile.
    QString profileLine() const;
    int pendingRequests() const { return m_pending; }
    // The administration API's base URL, or "Задайте ECOSYSTEM_API_BASE_URL" without one.
    QString apiBaseLine() const;

    // The error's "Повторить": the current profile is read again.
    Q_INVOKABLE void reload();

Q_SIGNALS:
    void changed();

private:
    state::ProviderContainer &m_container;
    state::AsyncValue<std::optional<profile::Profile>> m_profile;
    int m_pending = 0;
    state::Subscription m_profileSub;
    state::Subscription m_pendingSub;
};

} // namespace verta::admin
