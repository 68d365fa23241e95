#pragma once

#include "platform/state/provider_container.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

namespace verta::supabase {
class SupabaseClient;
}

namespace verta::auth {

// Whether a member is signed in, and who: the session of the back-end client it follows, from the
// session the client holds when it is given and then by the client's authStateChanged (a sign-in,
// a restored or refreshed session, a sign-out, an expiry). Screens take it once and follow
// changed(); one per container (signInStateProvider). UI thread only; it does not own the client.
class SignInState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString memberId READ memberId NOTIFY changed)

public:
    explicit SignInState(supabase::SupabaseClient *client = nullptr, QObject *parent = nullptr);

    bool signedIn() const { return !m_memberId.isEmpty(); }
    // The signed-in member's user id; empty when nobody is signed in.
    QString memberId() const { return m_memberId; }

    // Follows `client` from now on (none: nobody is signed in).
    void setClient(supabase::SupabaseClient *client);

Q_SIGNALS:
    // Signed in or out, or another member signed in.
    void changed();

private:
    void take(const QString &memberId);

    QPointer<supabase::SupabaseClient> m_client;
    QMetaObject::Connection m_follow;
    QString m_memberId;
};

// The container's sign-in state, following its back-end client (supabaseClientProvider, also when
// it is set later); a container without a client of its own follows the application container's
// client of the moment it is made.
extern const state::Provider<std::shared_ptr<SignInState>> signInStateProvider;

} // namespace verta::auth
