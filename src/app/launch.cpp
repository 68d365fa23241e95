#include "app/launch.h"

#include "app/app_services.h"
#include "app/supabase_config.h"
#include "core/core_logging.h"
#include "platform/deeplink/deep_link_source.h"
#include "platform/deeplink/single_instance_guard.h"
#include "platform/deeplink/url_scheme_registration.h"

#include "app/qml_network_cache.h"
#include "app/qml_registration.h"
#include "app/router/auth_router_notifier.h"
#include "app/router/router_environment.h"
#include "app/router/verta_router.h"
#include "app/toolkit_language.h"
#include "core/cache/directus_list_cache.h"
#include "core/locale/app_locale_controller.h"
#include "core/push/fcm_service.h"
#include "features/profile/data/locale_profile_sync.h"
#include "l10n/app_localizations.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/log/log.h"
#include "platform/log/platform_logging.h"
#include "platform/prefs/preference_store.h"
#include "platform/state/app_container.h"
#include "platform/push/push_messaging.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"
#include "platform/window/window_geometry_keeper.h"

#include <QFile>
#include <QGuiApplication>
#if defined(Q_OS_WIN)
#include <QApplication>
#endif
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace verta::app {

QString launchErrorText(const std::exception_ptr &error)
{
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

namespace {
// Built outside the coroutine: g++ 12 miscompiles lambdas that capture coroutine locals by copy.
std::function<QCoro::Task<void>()> profileSyncWork(std::function<QCoro::Task<void>(QString)> inner, QString userId)
{
    return [inner = std::move(inner), userId = std::move(userId)]() { return inner(userId); };
}
} // namespace

QCoro::Task<void> syncLocaleFromProfileIfSignedIn(const LaunchSteps &steps)
{
    const std::optional<QString> userId = steps.signedInUserId ? steps.signedInUserId() : std::nullopt;
    if (!userId || userId->isEmpty() || !steps.syncLocaleFromProfile)
        co_return;
    // Made before the co_await: g++ 12 destroys a temporary of a co_await's operand twice.
    auto bounded = async::awaitWithin(profileSyncWork(steps.syncLocaleFromProfile, *userId), steps.profileSyncBound);
    const bool finished = co_await std::move(bounded);
    if (!finished)
        qCWarning(lcSupabase).noquote() << QStringLiteral("profile locale sync timeout — продолжаем без сети");
}

QCoro::Task<LaunchResult> runLaunchSequence(LaunchSteps steps)
{
    LaunchResult result;
    try {
        if (steps.initializeBackend)
            co_await steps.initializeBackend();
        if (steps.initializeLocale)
            co_await steps.initializeLocale();
    } catch (...) {
        result.error = std::current_exception();
    }
    if (result.error)
        co_return result;

    try {
        if (steps.ensurePushReady)
            co_await steps.ensurePushReady();
    } catch (const std::exception &e) {
        qCWarning(lcFcm).noquote() << QStringLiteral("start failed (app continues): ") + errorText(e)
                                          + QLatin1Char('\n') + QStringLiteral("(no stack trace available)");
    } catch (...) {
        qCWarning(lcFcm).noquote() << QStringLiteral(
            "start failed (app continues): Unknown error\n(no stack trace available)");
    }

    try {
        co_await syncLocaleFromProfileIfSignedIn(steps);
    } catch (...) {
        // A failed profile read or language sync leaves the stored language in place.
    }
    co_return result;
}

namespace {
QCoro::Task<void> initializeLocale(std::shared_ptr<locale::AppLocaleController> controller)
{
    controller->initialize();
    co_return;
}
} // namespace

std::optional<QString> storedSessionUserId()
{
    if (!supabase::supabaseClient())
        return std::nullopt;
    const auto user = supabase::supabaseClient()->currentUser();
    if (!user || user->id.isEmpty())
        return std::nullopt;
    return user->id;
}

LaunchSteps applicationLaunchSteps(AppServices &services)
{
    LaunchSteps steps;
    steps.initializeBackend = [&services] { return SupabaseConfig::initialize(services); };
    steps.initializeLocale = [locale = services.container().read(locale::appLocaleControllerProvider)] {
        return initializeLocale(locale);
    };
    steps.ensurePushReady = [fcm = services.container().read(push::fcmServiceProvider)] {
        return fcm->ensureReadyAndSync();
    };
    steps.signedInUserId = [] { return storedSessionUserId(); };
    steps.syncLocaleFromProfile = [](QString userId) {
        return profile::syncLocaleFromProfileAtLaunch(std::move(userId));
    };
    return steps;
}

void prepareRouter(AppServices &services, const QString &platformRoute)
{
    // The router lives as long as the process; its environment asks the application's locale
    // controller of the moment and follows the changes of each root's controller.
    static FunctionRouterEnvironment *environment = [] {
        const auto locale = [] { return appContainer().read(locale::appLocaleControllerProvider); };
        auto *env = new FunctionRouterEnvironment(
            [locale] { return locale()->isInitialized(); }, [locale] { return locale()->onboardingDone(); },
            [] { return storedSessionUserId().has_value(); },
            [locale] { return l10n::lookupAppLocalizations(locale()->shownLanguageCode()).homeTileCabinet(); }, qApp);
        return env;
    }();
    // The sign-in state of this root's client redirects too; the notifier goes with the client.
    if (supabase::SupabaseClient *client = services.client(); client && !client->findChild<AuthRouterNotifier *>()) {
        auto *authNotifier = new AuthRouterNotifier(*client, client);
        QObject::connect(authNotifier, &AuthRouterNotifier::changed, environment,
                         &FunctionRouterEnvironment::notifyChanged);
    }
    QObject::connect(&services.locale(), &locale::AppLocaleController::changed, environment,
                     &FunctionRouterEnvironment::notifyChanged, Qt::UniqueConnection);
    // A router left from an earlier root (tests) redirects for this one's answers.
    environment->notifyChanged();
    VertaRouter::setEnvironment(environment);
    VertaRouter::setPlatformRoute(platformRoute);
}

bool showRootView(QQmlApplicationEngine &engine, AppServices &services, const LaunchResult &result)
{
    prepareQmlEngine(engine);
    installQmlNetworkDiskCache(engine);
    if (result.error) {
        engine.setInitialProperties({{QStringLiteral("errorText"), launchErrorText(result.error)}});
        engine.load(QUrl(QStringLiteral("qrc:/Verta/qml/StartupErrorApp.qml")));
    } else {
        prepareRouter(services, QString());
        engine.load(QUrl(QStringLiteral("qrc:/Verta/qml/VertaApp.qml")));
        // The application's window comes back where it was, on a screen there is.
        if (auto *root = qobject_cast<QWindow *>(engine.rootObjects().value(0)))
            (new window::WindowGeometryKeeper(root, services.preferences()))->restoreAndShow();
    }
    return !engine.rootObjects().isEmpty();
}

namespace {

// For the start-up layout (bench/startup_order.sh): the offsets in the program's file of its
// pages that are resident now, one hexadecimal number a line, written to `path`.
void writeResidentProgramPages(const QString &path)
{
#if defined(Q_OS_LINUX)
    QFile maps(QStringLiteral("/proc/self/maps"));
    QFile pagemap(QStringLiteral("/proc/self/pagemap"));
    QFile out(path);
    if (!maps.open(QIODevice::ReadOnly) || !pagemap.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return;
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    constexpr quint64 page = 4096;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        // "start-end perms offset device inode path"
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[5] != program)
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        const quint64 start = range.value(0).toULongLong(nullptr, 16);
        const quint64 end = range.value(1).toULongLong(nullptr, 16);
        const quint64 offset = fields[2].toULongLong(nullptr, 16);
        for (quint64 address = start; address < end; address += page) {
            quint64 entry = 0;
            if (!pagemap.seek(qint64(address / page * sizeof entry))
                || pagemap.read(reinterpret_cast<char *>(&entry), sizeof entry) != qint64(sizeof entry))
                break;
            if (entry >> 63) // present
                out.write(QByteArray::number(offset + (address - start), 16) + '\n');
        }
    }
#else
    Q_UNUSED(path)
#endif
}

// For the start-up benchmark: with VERTA_BENCH_T0 (ns since the epoch, taken by the runner just
// before it started the process) set, report the time to the root view's first frame (and, with
// VERTA_BENCH_RESIDENT set, write the resident pages of the program to that file) and end the
// process there, on the thread that swapped it: the work the first frame starts (the release check,
// the feeds) is not start-up, and a queued report would wait behind it.
void reportFirstFrameForBenchmark(QQmlApplicationEngine &engine)
{
    const qint64 t0 = qgetenv("VERTA_BENCH_T0").toLongLong();
    auto *window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (t0 <= 0 || !window)
        return;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, qApp,
        [t0] {
            const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
            std::printf("first-frame-ms=%.1f\n", double(now - t0) / 1e6);
            std::fflush(stdout);
            if (const QString resident = qEnvironmentVariable("VERTA_BENCH_RESIDENT"); !resident.isEmpty())
                writeResidentProgramPages(resident);
            std::_Exit(0);
        },
        Qt::DirectConnection);
}

} // namespace

namespace {
// A second start without a link, or with one, brings the window forward.
void raiseOnActivationRequest(QQmlApplicationEngine &engine, deeplink::SingleInstanceGuard *guard)
{
    auto *window = qobject_cast<QWindow *>(engine.rootObjects().value(0));
    if (!guard || !window)
        return;
    QObject::connect(guard, &deeplink::SingleInstanceGuard::activationRequested, window, [window] {
        window->show();
        window->raise();
        window->requestActivate();
    });
}

// The link scheme is registered for the user (a desktop file and the user's list of handlers, or
// the user's part of the registry) once the window has drawn its first frame: nothing before it
// needs the registration, and writing it is the slowest file work of a start.
void registerSchemeAfterFirstFrame(QQmlApplicationEngine &engine)
{
    const auto registerScheme = [] {
        const deeplink::SchemeRegistration registration = deeplink::registerUrlScheme(
            QString::fromLatin1(deeplink::applicationScheme), QCoreApplication::applicationFilePath());
        if (!registration.ok)
            qCWarning(lcDeeplink).noquote() << QStringLiteral("scheme registration failed: ") + registration.error;
    };
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window) {
        registerScheme();
        return;
    }
    QObject::connect(
        window, &QQuickWindow::frameSwapped, qApp, [registerScheme] { QTimer::singleShot(0, qApp, registerScheme); },
        Qt::SingleShotConnection);
}
} // namespace

int runApplication(int argc, char *argv[])
{
    // 0. The diagnostics: each area's lines behind its bracketed prefix, from the first one on.
    verta::log::installHandler();
    // 1. The toolkit. On Windows the local notifications are the tray's messages, and the tray
    // belongs to the widget application.
#if defined(Q_OS_WIN)
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    QGuiApplication::setApplicationName(QStringLiteral("Verta"));
    QGuiApplication::setOrganizationName(QStringLiteral("Brakmoor"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("com.example.verta"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    // One running instance: a second start hands its link (or just the wish to be shown) to the
    // first and ends.
    const std::shared_ptr<deeplink::DeepLinkSource> links = deeplink::DeepLinkSource::forApplication();
    const deeplink::InstanceStart instance = deeplink::startSingleInstance(app.arguments(), *links);
    if (instance.exitCode)
        return *instance.exitCode;

    // The long-lived services, for the whole run.
    AppServices::Options options;
    options.links = links;
    AppServices services(std::move(options));

    // 2. The background push handler, before any configuration is read.
    services.pushMessaging().setBackgroundMessageHandler([deps = services.fcm().deps()](push::PushMessage message) {
        return push::firebaseMessagingBackgroundHandler(deps, std::move(message));
    });

    // The toolkit's own texts and the default locale follow the interface language.
    ToolkitLanguage toolkitLanguage(services.locale());
    QQmlApplicationEngine engine;
    QObject::connect(&toolkitLanguage, &ToolkitLanguage::applied, &engine, &QQmlEngine::retranslate);
    int exitCode = -1;
    // 3-6 run on the event loop; no view exists before the sequence is done.
    QTimer::singleShot(0, &app, [&] {
        runLaunchSequence(applicationLaunchSteps(services)).then([&](LaunchResult result) {
            if (!showRootView(engine, services, result)) {
                exitCode = 1;
                QCoreApplication::exit(1);
                return;
            }
            reportFirstFrameForBenchmark(engine);
            raiseOnActivationRequest(engine, instance.guard.get());
            registerSchemeAfterFirstFrame(engine);
        });
    });
    const int rc = app.exec();
    // The offline lists and the preferences still being written are written before the process ends.
    cache::DirectusListCache::waitForPendingWrites();
    prefs::PreferenceStore::waitForWrites();
    return exitCode >= 0 ? exitCode : rc;
}

} // namespace verta::app
