/*
 * Builds the back-end client from the configuration and wires it into the application services.
 * The order matters: the client is created and given its verifier storage, then published in the
 * container, and only then do the parts that use it start, namely the member tracking, the query
 * callbacks, the incoming calls and the coordinator's links.
 */
#include "app/supabase_config.h"

#include "app/app_services.h"
#include "app/sign_in_link_intake.h"
#include "core/config/app_config.h"
#include "features/profile/data/profile_providers.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/secure_session_storage.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

namespace verta::app {

QCoro::Task<void> SupabaseConfig::initialize(AppServices &services)
{
    // Read first, so that a configuration that throws leaves the services as they were.
    const config::AppConfig cfg = config::AppConfig::fromEnvironment();
    supabase::ClientOptions options;
    options.pkceFlow = true;
    options.autoRefreshToken = true;
    options.detectSessionInUri = true;
    std::shared_ptr<supabase::SessionStorage> storage = services.m_options.sessionStorage;
    std::shared_ptr<supabase::CodeVerifierStorage> verifiers;
    // Storage supplied through the options takes precedence. In that case no verifier storage is
    // set below, and the client keeps whatever it has by default.
    if (!storage) {
        // The sign-in secrets go to the operating system's protected storage.
        auto secure = supabase::SecureSessionStorage::inProtectedStorage(services.m_secureStore);
        storage = secure;
        verifiers = secure;
    }
    auto made = supabase::SupabaseClient::create(cfg.supabaseUrl(), cfg.supabaseAnonKey(), options, storage);
    services.m_client = co_await std::move(made);
    if (verifiers)
        services.m_client->auth().setCodeVerifierStorage(verifiers);
    services.m_container->notifier(supabase::supabaseClientProvider)->set(services.m_client);
    profile::followSignedInMember();
    // The intake is made once: running this step again keeps the existing one, as a second would
    // handle every link twice.
    if (!services.m_queryCallbacks)
        services.m_queryCallbacks = startQueryCallbackIntake(*services.m_links);
    services.connectIncomingCalls();
    auto links = startSignInLinkIntake(*services.m_pkceLinks);
    co_await std::move(links);
}

} // namespace verta::app
