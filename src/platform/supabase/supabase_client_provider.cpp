/*
 * Publishes the shared client through the state container and swaps a token the caller already
 * holds for the currently valid one.
 */
#include "platform/supabase/supabase_client_provider.h"

#include "platform/state/app_container.h"
#include "platform/supabase/supabase_client.h"

namespace verta::supabase {

const state::StateProvider<std::shared_ptr<SupabaseClient>> supabaseClientProvider{
    QStringLiteral("supabaseClientProvider"), [](state::Ref) { return std::shared_ptr<SupabaseClient>(); }};

SupabaseClient *supabaseClient()
{
    // The pointer is borrowed from the container's shared handle; code that waits should hold the
    // handle itself, as validMemberToken() does.
    return app::appContainer().read(supabaseClientProvider).get();
}

QCoro::Task<QString> validMemberToken(QString token)
{
    // The container's shared handle keeps the client alive across the wait.
    const std::shared_ptr<SupabaseClient> client = app::appContainer().read(supabaseClientProvider);
    if (!client)
        co_return token.trimmed();
    const QString valid = co_await client->validAccessTokenInPlaceOf(std::move(token));
    co_return valid;
}

} // namespace verta::supabase
