#include <QtTest>

#include "platform/securestorage/secure_store.h"
#include "app/app_services.h"
#include "app/launch.h"
#include "app/router/verta_router.h"
#include "config/build_settings.h"
#include "platform/appinfo/build_settings_provider.h"
#include "core/locale/app_locale_controller.h"
#include "platform/prefs/preference_store.h"
#include "platform/router/navigation_router.h"
#include "platform/supabase/supabase_client.h"
#include "test_registry.h"
#include "test_support.h"
#include "in_memory_secure_store.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>

using namespace verta;

namespace {
// The compiled settings with a back end that nobody answers at: the launch gets past its
// configuration step and the root view comes up signed out.
config::BuildSettings unreachableBackEnd()
{
    config::BuildSettings s = config::BuildSettings::compiled();
    s.supabaseUrl = QStringLiteral("http://127.0.0.1:9/supabase");
    s.supabaseAnonKey = QStringLiteral("anon");
    return s;
}
} // namespace

// The whole launch of a fresh installation whose preference file is damaged: the application
// starts (the file reads as empty), shows the language onboarding, and after the choice the
// signed-out member lands on the sign-in page.
class TstRootViewScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void corruptedPreferencesStartAtTheOnboardingThenSignIn()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"app_locale_code_v1\": \"ru\", trailing garbage");
        }
        const auto store = std::make_shared<prefs::PreferenceStore>(path);
        app::AppServices::Options options;
        options.secureStore = std::make_shared<securestorage::InMemorySecureStore>();
        options.preferences = store;
        options.systemLocale = [] { return QLocale(QLocale::German); };
        options.overrides.push_back(appinfo::buildSettingsProvider.overrideWithValue(unreachableBackEnd()));
        app::AppServices services(std::move(options));

        const app::LaunchResult result = QCoro::waitFor(app::runLaunchSequence(app::applicationLaunchSteps(services)));
        QVERIFY2(!result.error, qPrintable(app::launchErrorText(result.error)));
        QVERIFY(services.locale().isInitialized());
        QVERIFY(!services.locale().onboardingDone());

        QQmlApplicationEngine engine;
        QVERIFY(app::showRootView(engine, services, result));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QVERIFY(window);
        QCOMPARE(window->objectName(), QStringLiteral("vertaAppWindow"));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->title(), QStringLiteral("Verta"));

        // The four layers wrap the router's output, outermost first.
        const char *chain[] = {"fcmLifecycleSync", "hubNotificationsListener", "appReleasePrompt",
                               "voiceCallIncomingOverlay", "routerOutput"};
        QObject *outer = window;
        for (const char *name : chain) {
            QObject *layer = outer->findChild<QObject *>(QString::fromLatin1(name));
            QVERIFY2(layer, name);
            outer = layer;
        }

        router::Router *r = app::VertaRouter::router();
        QTRY_COMPARE(r->location(), QStringLiteral("/locale-setup"));
        // German system: the onboarding speaks English.
        QTRY_VERIFY(window->findChild<QObject *>(QStringLiteral("localeOnboardingTitle")));
        QCOMPARE(window->findChild<QObject *>(QStringLiteral("localeOnboardingTitle"))->property("text").toString(),
                 QStringLiteral("Choose interface language"));
        // The controls' locale is the shown language's.
        QCOMPARE(window->property("locale").value<QLocale>().language(), QLocale::English);

        services.locale().completeOnboardingWithLocale(QStringLiteral("kk"));
        QTRY_COMPARE(r->location(), QStringLiteral("/auth"));
        QCOMPARE(window->property("locale").value<QLocale>().language(), QLocale::Kazakh);
        QCOMPARE(store->getString(QStringLiteral("app_locale_code_v1")).value_or(QString()), QStringLiteral("kk"));

        const QString shots =
            qEnvironmentVariable("VERTA_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        window->grabWindow().save(shots + QStringLiteral("/root-view-auth.png"));
    }

    // The application's window on the desktop: the first run opens it at its desktop size,
    // centred, with its minimum; closed elsewhere and smaller, it comes back so; kept on a screen
    // that is gone, it comes back maximised on the primary screen.
    void windowOpensAtItsDesktopSizeAndComesBackWhereItWas()
    {
        QTemporaryDir dir;
        const auto store = std::make_shared<prefs::PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        app::AppServices::Options options;
        options.secureStore = std::make_shared<securestorage::InMemorySecureStore>();
        options.preferences = store;
        options.overrides.push_back(appinfo::buildSettingsProvider.overrideWithValue(unreachableBackEnd()));
        app::AppServices services(std::move(options));
        const app::LaunchResult result = QCoro::waitFor(app::runLaunchSequence(app::applicationLaunchSteps(services)));
        QVERIFY2(!result.error, qPrintable(app::launchErrorText(result.error)));
        // Closing the only window would end the test's application.
        const auto restore = qScopeGuard([quitOnClose = QGuiApplication::quitOnLastWindowClosed()] {
            QGuiApplication::setQuitOnLastWindowClosed(quitOnClose);
        });
        QGuiApplication::setQuitOnLastWindowClosed(false);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QString key = QStringLiteral("window_geometry");

        {
            QQmlApplicationEngine engine;
            QVERIFY(app::showRootView(engine, services, result));
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
            QVERIFY(window);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QCOMPARE(window->size(), QSize(1120, 760));
            QCOMPARE(window->minimumSize(), QSize(400, 600));
            QCOMPARE(window->geometry().center().x() - screen.center().x(), 0);
            QVERIFY(qAbs(window->geometry().center().y() - screen.center().y()) <= 1);
            QCOMPARE(window->visibility(), QWindow::Windowed);

            window->setGeometry(QRect(30, 40, 900, 650));
            QTRY_COMPARE(window->geometry(), QRect(30, 40, 900, 650));
            window->close();
            QCOMPARE(store->getString(key).value_or(QString()),
                     QStringLiteral("{\"height\":650,\"maximized\":false,\"width\":900,\"x\":30,\"y\":40}"));
        }
        {
            QQmlApplicationEngine engine;
            QVERIFY(app::showRootView(engine, services, result));
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
            QVERIFY(window && QTest::qWaitForWindowExposed(window));
            QCOMPARE(window->geometry(), QRect(30, 40, 900, 650));
            window->close();
        }
        // Maximised on a screen to the right of this one, which is no longer there.
        store->setString(key, QStringLiteral("{\"height\":700,\"maximized\":true,\"width\":1000,\"x\":%1,\"y\":100}")
                                  .arg(screen.right() + 200));
        {
            QQmlApplicationEngine engine;
            QVERIFY(app::showRootView(engine, services, result));
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
            QVERIFY(window && QTest::qWaitForWindowExposed(window));
            QVERIFY(window->windowStates() & Qt::WindowMaximized);
            QVERIFY2(screen.contains(window->geometry().center()), "the window is not on the primary screen");
            QVERIFY(window->width() <= screen.width() && window->height() <= screen.height());
        }
    }
};

VERTA_TEST_CLASS(TstRootViewScreen)
#include "tst_root_view.moc"
