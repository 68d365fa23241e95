/*
 * Reduces a back-end client's session to one member id and tells listeners only when that id
 * differs. setClient() drops the old connection, connects to the new client and then takes the
 * session it already holds; take() is the one place that writes the id. The provider builds the
 * object and hands later client changes to setClient().
 */
#include "core/auth/sign_in_state.h"

#include "platform/state/app_container.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

namespace verta::auth {

SignInState::SignInState(supabase::SupabaseClient *client, QObject *parent) : QObject(parent)
{
    setClient(client);
}

void SignInState::setClient(supabase::SupabaseClient *client)
{
    // The same client given again is left alone only while m_follow is still connected; otherwise
    // it is connected anew.
    const bool following = client && m_follow;
    if (client == m_client && (following || !client))
        return;
    QObject::disconnect(m_follow);
    m_follow = {};
    m_client = client;
    if (!m_client) {
        take(QString());
        return;
    }
    m_follow =
        connect(m_client, &supabase::SupabaseClient::authStateChanged, this,
                [this](const supabase::AuthState &state) { take(state.session ? state.session->user.id : QString()); });
    const std::optional<supabase::Session> session = m_client->currentSession();
    take(session ? session->user.id : QString());
}

void SignInState::take(const QString &memberId)
{
    // A refreshed session of the same member carries the same id and ends here without a signal.
    if (memberId == m_memberId)
        return;
    m_memberId = memberId;
    Q_EMIT changed();
}

namespace {

supabase::SupabaseClient *clientInEffect(const std::shared_ptr<supabase::SupabaseClient> &own)
{
    return own ? own.get() : supabase::supabaseClient();
}

} // namespace

const state::Provider<std::shared_ptr<SignInState>> signInStateProvider{
    QStringLiteral("signInStateProvider"), [](state::Ref ref) {
        auto state = std::make_shared<SignInState>(clientInEffect(ref.read(supabase::supabaseClientProvider)));
        // The listener holds the state weakly, so it does not keep it alive.
        ref.listen(supabase::supabaseClientProvider,
                   [weak = std::weak_ptr<SignInState>(state)](const std::shared_ptr<supabase::SupabaseClient> &client) {
                       if (const std::shared_ptr<SignInState> live = weak.lock())
                           live->setClient(clientInEffect(client));
                   });
        return state;
    }};

} // namespace verta::auth
