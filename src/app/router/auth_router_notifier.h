#pragma once

#include <QMetaObject>
#include <QObject>

namespace verta::supabase {
class SupabaseClient;
}

namespace verta::app {

// The sign-in part of the router's refresh signal: notifies on every event of the hosted back
// end's sign-in state (sign-in, sign-out, token refresh, ...); the redirect reads the session itself.
class AuthRouterNotifier : public QObject {
    Q_OBJECT
public:
    // Subscribes at construction.
    explicit AuthRouterNotifier(supabase::SupabaseClient &client, QObject *parent = nullptr);
    ~AuthRouterNotifier() override;

    // Cancels the subscription.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    QMetaObject::Connection m_subscription;
};

} // namespace verta::app
