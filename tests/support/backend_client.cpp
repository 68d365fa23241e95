/*
 * Puts a back-end client into a state container's provider, hands it out from there and clears it
 * again, so a test and the code reading that provider share one client.
 */
#include "backend_client.h"

#include "platform/state/app_container.h"
#include "platform/supabase/supabase_client_provider.h"

#include "await_task.h"

namespace verta::testing {

namespace {
state::ProviderContainer &containerOf(state::ProviderContainer *container)
{
    return container ? *container : app::appContainer();
}
} // namespace

std::shared_ptr<supabase::SupabaseClient> connectClient(const QString &url, const QString &anonKey,
                                                        supabase::ClientOptions options,
                                                        std::shared_ptr<supabase::SessionStorage> storage,
                                                        state::ProviderContainer *container)
{
    // Blocks in a nested event loop; if creation throws or passes await()'s 30-second default, the
    // exception leaves here and the provider keeps its previous value.
    std::shared_ptr<supabase::SupabaseClient> made =
        await(supabase::SupabaseClient::create(url, anonKey, options, std::move(storage)));
    containerOf(container).notifier(supabase::supabaseClientProvider)->set(made);
    return made;
}

supabase::SupabaseClient &backendClient(state::ProviderContainer *container)
{
    const std::shared_ptr<supabase::SupabaseClient> c = containerOf(container).read(supabase::supabaseClientProvider);
    Q_ASSERT(c);
    // The local pointer ends here, so the reference is valid only while another owner holds the
    // client.
    return *c;
}

void dropClient(state::ProviderContainer *container)
{
    // A caller still holding connectClient()'s pointer keeps the client alive past this.
    containerOf(container).notifier(supabase::supabaseClientProvider)->set(nullptr);
}

} // namespace verta::testing
