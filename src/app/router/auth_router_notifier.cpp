/*
 * Relays the client's authStateChanged as changed() through a stored connection; dispose() cuts
 * and clears it, so the destructor's repeated call finds nothing to do.
 */
#include "app/router/auth_router_notifier.h"

#include "platform/supabase/supabase_client.h"

namespace verta::app {

AuthRouterNotifier::AuthRouterNotifier(supabase::SupabaseClient &client, QObject *parent) : QObject(parent)
{
    m_subscription = connect(&client, &supabase::SupabaseClient::authStateChanged, this, &AuthRouterNotifier::changed);
}

AuthRouterNotifier::~AuthRouterNotifier()
{
    dispose();
}

void AuthRouterNotifier::dispose()
{
    if (m_subscription)
        disconnect(m_subscription);
    m_subscription = {};
}

} // namespace verta::app
