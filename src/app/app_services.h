#pragma once

#include "core/locale/app_locale_controller.h"
#include "platform/state/app_container.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>
#include <vector>

namespace verta::prefs {
class PreferenceStore;
}
namespace verta::cache {
class CacheFolder;
}
namespace verta::push {
class PushMessaging;
class FcmService;
} // namespace verta::push
namespace verta::lifecycle {
class LifecycleService;
}
namespace verta::supabase {
class SessionStorage;
class SupabaseClient;
} // namespace verta::supabase
namespace verta::securestorage {
class SecureStore;
}
namespace verta::auth {
class AuthPkceDeepLinkCoordinator;
}
namespace verta::deeplink {
class DeepLinkSource;
}
namespace verta::network {
class ConnectivitySource;
}
namespace verta::lirrel {
class LirrelSettings;
}
namespace verta::voice_calls {
class IncomingCalls;
}

namespace verta::app {

// The composition root: builds the application's long-lived services once, owns them for the
// run, and hands them on by constructor or through its state container, which is the
// application's container (appContainer()) while the root lives. The container's service
// providers (preferences, protected storage, locale, push, lifecycle, connectivity, the messenger's
// settings, the back-end client, the sign-in controller) answer with the root's objects. What
// crosses features is wired here, once:
//   - the sign-in controller's steps: push readiness after a sign-in and, after a code
//     verification, the completion of the portal registration begun while signed out;
//   - its signedIn / signedOut: the profile's language reconciliation starts / forgets its member;
//   - the locale controller's languageChosen: the language is written into the member's profile;
//   - the push service: the back-end client of the moment, the calls API registration of the
//     device token, and its message routes to the calls, the messenger's chat notifications and
//     the hub counters (AppPushRouteTargets);
//   - the incoming calls (incomingCallsProvider, incomingCallPipelineProvider, the QML singleton
//     IncomingCalls): made once, when the back-end client exists, with the client, the call
//     state, the notifications, the root navigator, the lifecycle and the push sync; their feed,
//     poll and sign-in follow-up run from then on.
// Tests make their own with Options (their preference file, protected storage, messaging fake,
// system locale, session storage, provider overrides). One root at a time; it must outlive the
// views that use its services.
class AppServices {
public:
    struct Options {
        // The installation's preference store (none: the one at PreferenceStore::defaultFilePath()).
        std::shared_ptr<prefs::PreferenceStore> preferences;
        // The platform's push messaging (none: the desktop's, which has none).
        std::shared_ptr<push::PushMessaging> pushMessaging;
        // The operating system's protected storage (none: the keychain).
        std::shared_ptr<securestorage::SecureStore> secureStore;
        // The system locale (none: QLocale::system()).
        locale::AppLocaleController::SystemLocaleSource systemLocale;
        // Where the back-end client keeps its session (none: the OS-protected store, which keeps
        // the proof-key verifiers too).
        std::shared_ptr<supabase::SessionStorage> sessionStorage;
        // The links this process receives (none: the application's, from its arguments).
        std::shared_ptr<deeplink::DeepLinkSource> links;
        // Where the connectivity reports come from (none: the platform's, made at first use).
        std::shared_ptr<network::ConnectivitySource> connectivity;
        // Laid over the root's providers (a test's fake of a service or a repository wins).
        std::vector<state::Override> overrides;
    };

    AppServices();
    explicit AppServices(Options options);
    ~AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    state::ProviderContainer &container() { return *m_container; }
    const std::shared_ptr<prefs::PreferenceStore> &preferences() const { return m_preferences; }
    const std::shared_ptr<securestorage::SecureStore> &secureStore() const { return m_secureStore; }
    locale::AppLocaleController &locale() const { return *m_locale; }
    push::PushMessaging &pushMessaging() const { return *m_pushMessaging; }
    push::FcmService &fcm() const { return *m_fcm; }
    lifecycle::LifecycleService &lifecycle() const { return *m_lifecycle; }
    deeplink::DeepLinkSource &links() const { return *m_links; }
    // The back-end client, made by SupabaseConfig::initialize (none before, or when that failed); the
    // container's supabaseClientProvider answers with it.
    supabase::SupabaseClient *client() const { return m_client.get(); }
    // Completes the proof-key sign-ins whose callback links this process receives.
    auth::AuthPkceDeepLinkCoordinator &signInLinks() const { return *m_pkceLinks; }

private:
    friend class SupabaseConfig; // makes the back-end client and starts what needs it

    void connectCrossFeatureSignals();
    // Makes the incoming calls (once the back-end client exists) and hands them the call that push
    // says waits.
    void connectIncomingCalls();

    Options m_options;
    std::shared_ptr<prefs::PreferenceStore> m_preferences;
    std::shared_ptr<cache::CacheFolder> m_caches; // the offline copies, read once for the run
    std::shared_ptr<securestorage::SecureStore> m_secureStore;
    std::shared_ptr<locale::AppLocaleController> m_locale;
    std::shared_ptr<push::PushMessaging> m_pushMessaging;
    std::shared_ptr<push::FcmService> m_fcm;
    std::shared_ptr<lifecycle::LifecycleService> m_lifecycle;
    std::shared_ptr<lirrel::LirrelSettings> m_lirrelSettings; // the messenger's settings, read once
    std::shared_ptr<deeplink::DeepLinkSource> m_links;
    std::unique_ptr<auth::AuthPkceDeepLinkCoordinator> m_pkceLinks;
    std::unique_ptr<QObject> m_queryCallbacks;
    std::shared_ptr<supabase::SupabaseClient> m_client;          // before the container: it outlives its readers
    std::shared_ptr<voice_calls::IncomingCalls> m_incomingCalls; // they listen on the client
    std::unique_ptr<state::ProviderContainer> m_container;
    std::optional<AppContainerScope> m_scope; // after the container: it goes first
};

} // namespace verta::app
