#include "platform/supabase/supabase_client_provider.h"

#include "platform/state/app_container.h"
#include "platform/supabase/supabase_client.h"

namespace verta::supabase {

const state::StateProvider<std::shared_ptr<SupabaseClient>> supabaseClientProvider{
    QStringLiteral("supabaseClientProvider"), [](state::Ref) { return std::shared_ptr<SupabaseClient>(); }};

SupabaseClient *supabaseClient()
{
    return app::appContainer().read(supabaseClientProvider).get();
}

} // namespace verta::supabase
