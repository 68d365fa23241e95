/*
 * Launches the application with one required setting blank and checks both halves of the outcome:
 * the launch sequence ends in an error with no client created, and the window built from that
 * result tells the user what to set. Two data rows feed one test body, which overrides the build
 * settings, runs the launch steps to their end and hands the same result to showRootView. The
 * services are declared before the engine, so the window is destroyed before what it was built
 * from.
 */
#include <QtTest>

#include "platform/securestorage/secure_store.h"
#include "app/app_services.h"
#include "app/launch.h"
#include "config/build_settings.h"
#include "platform/appinfo/build_settings_provider.h"
#include "platform/prefs/preference_store.h"
#include "platform/supabase/supabase_client.h"
#include "test_registry.h"
#include "test_support.h"
#include "in_memory_secure_store.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

using namespace verta;

namespace {

// A missing object yields "<missing name>" rather than an empty string, so the comparison fails
// and prints which name was not found.
QString textOf(QObject *root, const char *name)
{
    QObject *item = root->findChild<QObject *>(QString::fromLatin1(name));
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

} // namespace

// The launch with a blank required setting: the launch error view takes the application's place.
class TstStartupErrorScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY(m_dir.isValid()); }

    // Each row blanks one setting and keeps the other filled, so the expected message can come
    // from the blank one alone.
    void blankSupabaseUrlShowsTheLaunchErrorView_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");
        // Three spaces rather than an empty string: a value made of blanks has to count as not
        // set.
        QTest::newRow("blank url") << QStringLiteral("   ") << QStringLiteral("anon")
                                   << QStringLiteral(
                                          "Не задан SUPABASE_URL. Передайте значение через -DSUPABASE_URL=...");
        QTest::newRow("blank key")
            << QStringLiteral("https://host/supabase") << QString()
            << QStringLiteral("Не задан SUPABASE_ANON_KEY. Передайте значение через -DSUPABASE_ANON_KEY=...");
    }
    void blankSupabaseUrlShowsTheLaunchErrorView()
    {
        QFETCH(QString, url);
        QFETCH(QString, key);
        QFETCH(QString, message);
        // Starting from the compiled settings leaves the fields other than these two at the
        // build's own values.
        config::BuildSettings s = config::BuildSettings::compiled();
        s.supabaseUrl = url;
        s.supabaseAnonKey = key;
        app::AppServices::Options options;
        options.secureStore = std::make_shared<securestorage::InMemorySecureStore>();
        options.preferences = std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QStringLiteral("prefs.json")));
        // The override has to be in the options before they are moved into the services on the
        // next line.
        options.overrides.push_back(appinfo::buildSettingsProvider.overrideWithValue(s));
        app::AppServices services(std::move(options));
        testing::LogCapture log;
        // waitFor spins an event loop until the coroutine ends, so the checks below see a finished
        // launch.
        const app::LaunchResult result = QCoro::waitFor(app::runLaunchSequence(app::applicationLaunchSteps(services)));
        QVERIFY(result.error);
        // Nothing after the guarded steps ran: no push service, no profile read.
        QVERIFY(!log.contains(QStringLiteral("[fcm]")));
        QVERIFY(!log.contains(QStringLiteral("[supabase] profile")));
        QVERIFY(!services.client());

        QQmlApplicationEngine engine;
        QVERIFY(app::showRootView(engine, services, result));
        // value(0) gives null for an empty list, so a window that was not created fails the next
        // check instead of crashing.
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        QVERIFY(window);
        QCOMPARE(window->objectName(), QStringLiteral("startupErrorWindow"));
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QCOMPARE(window->title(), QStringLiteral("ПО VERTA"));
        QCOMPARE(textOf(window, "startupErrorAppBarTitle"), QStringLiteral("ПО VERTA"));
        QCOMPARE(textOf(window, "startupErrorHeading"), QStringLiteral("Нужно настроить запуск приложения"));
        QCOMPARE(textOf(window, "startupErrorMessage"), message);
        QCOMPARE(textOf(window, "startupErrorRunHint"), QStringLiteral("Для Web-проверки запустите:"));
        const QString instructions = textOf(window, "startupErrorInstructions");
        QVERIFY(instructions.contains(QStringLiteral("-DSUPABASE_URL=")));
        QVERIFY(instructions.contains(QStringLiteral("-DSUPABASE_ANON_KEY=")));
        QVERIFY(instructions.contains(QStringLiteral("-DDIRECTUS_URL=")));
        QCOMPARE(textOf(window, "startupErrorKeyNote"),
                 QStringLiteral("SUPABASE_ANON_KEY является публичным ключом и защищается RLS. "
                                "DIRECTUS_STATIC_TOKEN в клиент не передаётся."));
        // The message is shown as plain text, not as markup.
        QObject *messageItem = window->findChild<QObject *>(QStringLiteral("startupErrorMessage"));
        // The pointer cannot be null here: the comparison of this item's text above would already
        // have ended the test.
        QCOMPARE(messageItem->property("textFormat").toInt(), int(Qt::PlainText));
        // The view has no buttons.
        QVERIFY(window->findChildren<QQuickItem *>().size() > 0);
        // Asked by class name, which needs no private Qt header; a failure prints the class that
        // was found.
        for (QQuickItem *item : window->contentItem()->findChildren<QQuickItem *>())
            QVERIFY2(!item->inherits("QQuickAbstractButton"), item->metaObject()->className());

        const QString dir = qEnvironmentVariable("VERTA_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        // The row's tag goes into the file name with its spaces replaced: "blank url" gives
        // startup-error-blank-url.png. The directory part is left as it is.
        window->grabWindow().save(
            dir + QStringLiteral("/startup-error-%1.png").arg(QTest::currentDataTag()).replace(' ', '-'));
    }

private:
    QTemporaryDir m_dir;
};

VERTA_TEST_CLASS(TstStartupErrorScreen)
#include "tst_startup_error.moc"
