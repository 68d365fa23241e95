/*
 * Builds the application's long-lived services in the order of their dependencies, then lays them
 * over the providers of one state container. The preference store comes first, as the locale, push
 * and messenger settings share it; a service given in Options takes the place of the one made
 * here. The container is made near the end, so callbacks handed out before it look it up when they
 * run. After that connectCrossFeatureSignals() ties the language choice to the profile, while
 * connectIncomingCalls() waits until the back-end client exists.
 */
#include "app/app_services.h"

#include "app/push_routes.h"
#include "app/router/verta_router.h"
#include "app/sign_in_link_intake.h"
#include "core/auth/auth_controller.h"
#include "core/cache/cache_folder.h"
#include "core/auth/auth_pkce_deep_link_coordinator.h"
#include "core/config/app_config.h"
#include "core/core_logging.h"
#include "core/network/network_providers.h"
#include "core/push/fcm_service.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "core/config/brakmoor_portal_config.h"
#include "features/profile/data/locale_profile_sync.h"
#include "features/voice_calls/data/incoming_call_notifications.h"
#include "features/voice_calls/data/incoming_call_pipeline.h"
#include "features/voice_calls/data/incoming_calls.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "platform/router/app_navigation.h"
#include "features/profile/data/profile_providers.h"
#include "features/registrations/application/registration_controller.h"
#include "platform/async/async_utils.h"
#include "platform/deeplink/deep_link_source.h"
#include "platform/errors/errors.h"
#include "platform/lifecycle/lifecycle_service.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "platform/push/push_messaging.h"
#include "platform/securestorage/secure_store.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/secure_session_storage.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

namespace verta::app {

namespace {

// This device's push token registered through the portal's calls API.
QCoro::Task<void> registerPushTokenViaCallsApi(QString accessToken, QString pushToken)
{
    // A local of the coroutine, so it lives in the frame until the awaited registration ends.
    const voice_calls::VoiceCallsApiClient api(config::BrakmoorPortalConfig::baseUrl());
    co_await api.registerFcmToken(std::move(accessToken), std::move(pushToken));
}

// The sign-in controller's step after a code verification.
QCoro::Task<void> completePendingRegistration(state::ProviderContainer *container)
{
    const auto controller = container->notifier(registrations::registrationControllerProvider);
    // The task gets a name before it is awaited, because g++ 12 destroys a temporary in a
    // co_await's operand twice; writeChosenLanguage() does the same.
    auto task = controller->finalizePendingDraftAfterAuth();
    co_await std::move(task);
}

// A language the member chose goes into the profile; what the write answers is not shown.
QCoro::Task<void> writeChosenLanguage(state::ProviderContainer *container, QString code)
{
    const profile::LocaleProfileSync sync = container->read(profile::localeProfileSyncProvider);
    auto task = sync.pushIfSignedIn(std::move(code));
    co_await std::move(task);
}

} // namespace

AppServices::AppServices() : AppServices(Options{}) {}

AppServices::AppServices(Options options) : m_options(std::move(options))
{
    m_preferences = m_options.preferences
                        ? m_options.preferences
                        : std::make_shared<prefs::PreferenceStore>(prefs::PreferenceStore::defaultFilePath());
    // Holding this pointer keeps the folder's object alive as long as the root, even when other
    // holders let go of it.
    m_caches = cache::CacheFolder::of(*m_preferences);
    m_secureStore =
        m_options.secureStore ? m_options.secureStore : std::make_shared<securestorage::KeychainSecureStore>();
    // Only constructed here: its initialize() is a launch step that runs after the back end's.
    m_locale = std::make_shared<locale::AppLocaleController>(m_preferences, m_options.systemLocale);
    m_pushMessaging =
        m_options.pushMessaging ? m_options.pushMessaging : std::make_shared<push::UnavailablePushMessaging>();
    push::FcmServiceDeps pushDeps;
    pushDeps.messaging = m_pushMessaging;
    // The back-end client of the moment: the application's container's (made by SupabaseConfig::initialize,
    // none before); the service may outlive this root.
    pushDeps.client = [] { return supabase::supabaseClient(); };
    // The portal's calls API takes the registration first (its base URL is never empty).
    pushDeps.registerViaApi = &registerPushTokenViaCallsApi;
    pushDeps.preferences = m_preferences;
    // The container is still null at this point, so the lambda dereferences m_container at each
    // call; it must not run before the constructor has made the container.
    pushDeps.targets =
        std::make_shared<AppPushRouteTargets>([this]() -> state::ProviderContainer & { return *m_container; });
    // Navigator and router are asked for at each call, since prepareRouter() runs only after the
    // launch sequence.
    pushDeps.navigator = [] { return router::AppNavigation::processRootNavigator(); };
    pushDeps.router = [] { return VertaRouter::router(); };
    m_fcm = std::make_shared<push::FcmService>(std::move(pushDeps));
    m_lifecycle = std::make_shared<lifecycle::LifecycleService>();
    m_lirrelSettings = std::make_shared<lirrel::LirrelSettings>(m_preferences);
    m_links = m_options.links ? m_options.links : deeplink::DeepLinkSource::forApplication();
    // Built on m_links, which is declared before it and therefore released after it.
    m_pkceLinks = std::make_unique<auth::AuthPkceDeepLinkCoordinator>(incomingLinksOf(*m_links));

    // The first override of a provider counts: the caller's go first.
    std::vector<state::Override> overrides = std::move(m_options.overrides);
    // These are appended behind the caller's. If Options overrides fcmServiceProvider, the
    // container answers with that fake, while fcm() still returns the m_fcm made above. The
    // temporary list lives for the whole loop, so its entries can be moved out.
    for (state::Override &service : std::vector<state::Override>{
             prefs::preferenceStoreProvider.overrideWithValue(m_preferences),
             securestorage::secureStoreProvider.overrideWithValue(m_secureStore),
             locale::appLocaleControllerProvider.overrideWithValue(m_locale),
             push::fcmServiceProvider.overrideWithValue(m_fcm),
             lifecycle::lifecycleServiceProvider.overrideWithValue(m_lifecycle),
             lirrel::lirrelDisplayNameModeProvider.overrideWithValue(m_lirrelSettings),
             lirrel::lirrelNotifySettingsProvider.overrideWithValue(m_lirrelSettings),
             network::connectivitySourceProvider.overrideWithValue(m_options.connectivity),
             // Made at the first read, which connectIncomingCalls() makes once the client exists.
             voice_calls::incomingCallsProvider.overrideWith([this](state::Ref ref) {
                 // Should the provider be built again, it gets the object made the first time, and
                 // the later ref goes unused.
                 if (!m_incomingCalls)
                     m_incomingCalls =
                         std::make_shared<voice_calls::IncomingCalls>(voice_calls::incomingCallsDepsOf(ref));
                 return m_incomingCalls;
             }),
             auth::authControllerProvider.overrideWith([this] {
                 auth::AuthControllerDeps deps = auth::AuthControllerDeps::backEnd();
                 // The captured shared pointer keeps the push service alive for as long as the
                 // controller holds its steps.
                 deps.ensurePushReadyAndSync = [fcm = m_fcm] { return fcm->ensureReadyAndSync(); };
                 deps.clearPushTokenOnSignOut = [fcm = m_fcm] { return fcm->clearTokenOnSignOut(); };
                 // Read when the provider is first built, by which time m_container is set. The
                 // pointer does not own the container.
                 deps.completePendingRegistration = [container = m_container.get()] {
                     return completePendingRegistration(container);
                 };
                 auto controller = std::make_shared<auth::AuthController>(std::move(deps));
                 // The language follows when the profile arrives; its failures never reach the sign-in.
                 QObject::connect(controller.get(), &auth::AuthController::signedIn, controller.get(), [] {
                     async::fireAndForget([] { return profile::syncInterfaceLocaleAfterAuth(); },
                                          [](std::exception_ptr) {});
                 });
                 // The controller is both sender and context, so this connection and the one above
                 // end with it.
                 QObject::connect(controller.get(), &auth::AuthController::signedOut, controller.get(),
                                  [] { profile::forgetLocaleSyncUser(); });
                 return controller;
             }),
         })
        overrides.push_back(std::move(service));
    m_container = std::make_unique<state::ProviderContainer>(std::move(overrides));
    // From here appContainer() answers with this container, until m_scope is destroyed.
    m_scope.emplace(*m_container);
    // Must follow the container's creation: the connection captures the pointer's value at once,
    // and earlier it would be null.
    connectCrossFeatureSignals();
}

// Defined here because the header only forward-declares the types its unique pointers delete.
// Members go in reverse order of declaration: the scope, the container, the incoming calls, then
// the client they listen on.
AppServices::~AppServices() = default;

void AppServices::connectCrossFeatureSignals()
{
    // The container has to be alive whenever languageChosen is emitted, as the handler holds a
    // plain pointer to it.
    QObject::connect(m_locale.get(), &locale::AppLocaleController::languageChosen, m_locale.get(),
                     [container = m_container.get()](const QString &code) {
                         // The code is captured by value, since the signal's reference may be gone
                         // before the write ends.
                         async::fireAndForget([container, code] { return writeChosenLanguage(container, code); },
                                              [](std::exception_ptr error) {
                                                  // A failed write ends here as a warning in the log;
                                                  // nobody awaits the task.
                                                  qCWarning(lcLocale).noquote()
                                                      << QStringLiteral("profile language not written: ")
                                                             + errorText(error);
                                              });
                     });
}

// Call it once for each root: the connection is not a unique one, so a second call would run
// launchProcessPending twice for every signal. The read below is what fills m_incomingCalls.
void AppServices::connectIncomingCalls()
{
    // The incoming calls follow the sign-in, the lifecycle, the call state and the notification's
    // answers themselves; push hands them the call that waits.
    const auto incoming = m_container->read(voice_calls::incomingCallsProvider);
    QObject::connect(m_fcm.get(), &push::FcmService::pendingIncomingCallDue, &incoming->pipeline().launch(),
                     &voice_calls::IncomingCallLaunch::launchProcessPending);
}

} // namespace verta::app
