/*
 * Walks the settings, update and about screens of one running application and checks each action
 * at both ends: what the window shows, and what was stored or sent to the local server. The
 * application starts once and stays signed in as one member; init removes faults, dialogs, snack
 * bars and a foreign language before each test, but leaves the theme, account, manifest and
 * release shelf to the tests that change them. Values read through providers are cached, so a test
 * that changes their source behind the application's back must also invalidate the provider.
 */
#include <QtTest>

#include "features/profile/data/profile_providers.h"

#include "app/app_services.h"
#include "theme_tokens.h"
#include "core/auth/auth_controller.h"
#include "core/auth/offline_credentials_store.h"
#include "core/locale/app_locale_controller.h"
#include "features/profile/data/profile_providers.h"
#include "platform/prefs/preference_store.h"
#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"
#include "platform/router/router_page_stack.h"
#include "platform/state/app_container.h"
#include "presentation/theme/theme_singleton.h"
#include "release_module.h"
#include "rest_module.h"
#include "screens/settings/controllers/about_app_screen_state.h"
#include "site_api_module.h"
#include "standin_server.h"

#include "app_window_fixture.h"
#include "await_task.h"
#include "test_registry.h"

#include <QJsonObject>
#include <algorithm>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

using namespace verta;
using namespace verta::testing;

namespace {

// The member the tests take to be signed in; a test that switches the account signs this one in
// again when it ends.
const QString kMember = QStringLiteral("maria.ivanova@example.com");

// Builds a one-file archive to act as a release package and returns its bytes. The content is only
// a short text, enough for downloading and unpacking.
QByteArray package()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.zip"));
    QuaZip zip(path);
    zip.open(QuaZip::mdCreate);
    QuaZipFile file(&zip);
    file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("verta.exe")));
    file.write("MZ release 2");
    file.close();
    // Closing writes the archive's directory, so the file on disk is not a complete zip before
    // this. The entry has to be closed first.
    zip.close();
    QFile bytes(path);
    bytes.open(QIODevice::ReadOnly);
    // The bytes must be in memory before returning, because the temporary folder is deleted with
    // its object.
    return bytes.readAll();
}

} // namespace

// The settings, about and update screens in the running application, signed in against the
// stand-in, driven by mouse and keys.
class TstSettingsScreens : public QObject {
    Q_OBJECT

    QTemporaryDir m_temp; // the updater's temporary folder
    // Declared after the temporary folder and so destroyed before it; the application never
    // outlives the folder it was told to use.
    AppWindowFixture m_app;
    QString m_manifestUrl; // the build's release manifest for the about screen; empty: none

    router::Router *router() const { return m_app.router(); }
    void click(const QString &name) { QVERIFY2(m_app.click(name), qPrintable(m_app.error())); }
    standin::ReleaseModule *shelf() const { return standin::ReleaseModule::of(*m_app.server()); }
    // The cast is unchecked: whatever is registered under /api must be a SiteApiModule.
    standin::SiteApiModule *site() const
    {
        return static_cast<standin::SiteApiModule *>(m_app.server()->moduleAt(QStringLiteral("/api")));
    }
    // Searches only inside the settings screen, as other pages can hold items of the same name,
    // such as appBarTitle. A missing item gives "<appBarTitle not shown>", so a failed comparison
    // says what was wrong where an empty string would not.
    QString settingsText(const QString &name) const
    {
        QQuickItem *found = AppWindowFixture::findVisible(m_app.item(QStringLiteral("settingsScreen")), name);
        return found ? found->property("text").toString() : QStringLiteral("<%1 not shown>").arg(name);
    }
    router::RootNavigator *navigator() const { return router()->rootNavigator(); }
    int dialogs() const { return navigator()->dialogs()->rowCount(); }

    // From home through its settings tile.
    void openSettings()
    {
        // Going home first makes the tile reachable whatever screen the previous test ended on.
        router()->go(QStringLiteral("/home"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("homeScreen")), qPrintable(m_app.error()));
        click(QStringLiteral("homeTile_settings"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("settingsScreen")), qPrintable(m_app.error()));
        QTRY_COMPARE(router()->location(), QStringLiteral("/settings"));
    }

    // Puts a release on the server. The installed build is 1, so publish(2, 1) offers an update
    // that may be put off, while publish(2, 5) makes it mandatory because 1 is below the minimum
    // of 5.
    void publish(int versionCode, int minSupported)
    {
        // The package is in place before the manifest that points to it, so the offer never leads
        // to a missing download.
        shelf()->setDownload(QStringLiteral("verta-2.zip"), package());
        shelf()->setApiManifest(
            QJsonDocument(QJsonObject{{QStringLiteral("versionCode"), versionCode},
                                      {QStringLiteral("versionName"), QStringLiteral("1.2")},
                                      {QStringLiteral("notes"), QStringLiteral("Новый экран настроек")},
                                      {QStringLiteral("minSupported"), minSupported},
                                      {QStringLiteral("packageUrl"),
                                       m_app.server()->baseUrl() + QStringLiteral("/download/verta-2.zip")}})
                .toJson());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // On Unix Qt takes its temporary folder from TMPDIR, so this has to be set before the
        // application starts.
        qputenv("TMPDIR", m_temp.path().toLocal8Bit());
        // The override is a function, not a fixed value: it reads the member again whenever the
        // provider is recomputed, so a test can set another address and invalidate the provider.
        QVERIFY2(m_app.start(QStringLiteral("ru"), {settings::aboutManifestUrlProvider.overrideWith(
                                                       [this](state::Ref) { return m_manifestUrl; })}),
                 qPrintable(m_app.error()));
        // The start ends on the sign-in page; signing in before it is reached would race with the
        // start-up navigation.
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/auth"), 15000);
        QVERIFY2(m_app.signIn(kMember), qPrintable(m_app.error()));
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/home"), 15000);
    }
    void cleanupTestCase() { m_app.stop(); }
    void init()
    {
        // Faults go first, so that a profile write following the language change below is not
        // refused by what the last test set. This also runs before every row of a data-driven
        // test.
        m_app.server()->clearFaults();
        navigator()->closeDialogs();
        if (m_app.services()->locale().locale() != QLatin1String("ru"))
            m_app.services()->locale().completeOnboardingWithLocale(QStringLiteral("ru"));
        m_app.clearSnackBars();
    }

    // The rows change the language live; the snack bar speaks the language of the tap.
    void languageRows()
    {
        openSettings();
        QVERIFY2(m_app.settledScreen(QStringLiteral("settingsScreen")), qPrintable(m_app.error()));
        QCOMPARE(settingsText(QStringLiteral("appBarTitle")), QStringLiteral("Настройки"));
        click(QStringLiteral("settingsRowLanguage"));
        QVERIFY(m_app.item(QStringLiteral("settingsLanguage_en")));
        // The current language does nothing.
        click(QStringLiteral("settingsLanguage_ru"));
        QTest::qWait(100); // a while in which nothing may be said
        // Choosing the language already in use must stay silent, unlike a real change, which is
        // confirmed by a snack bar.
        QCOMPARE(m_app.snackBar(), QString());

        // The count of writes below must start from zero, without those of the sign-in or earlier
        // tests.
        m_app.server()->clearRequests();
        click(QStringLiteral("settingsLanguage_en"));
        QTRY_COMPARE(m_app.services()->locale().locale(), QStringLiteral("en"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Язык сохранён: Английский"));
        // The screen's own write is the only one: the choice is written into the profile once (in
        // a while, no second write follows).
        QTest::qWait(200);
        const auto writes = m_app.server()->requests("PATCH", QStringLiteral("/supabase/rest/v1/profiles"));
        // Exactly one is expected: a second listener that also wrote the language into the profile
        // would make it two.
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.first().json().toObject().value(QStringLiteral("interface_locale")).toString(),
                 QStringLiteral("en"));
        // The open screen is translated in place, without being left and entered again.
        QTRY_COMPARE(settingsText(QStringLiteral("appBarTitle")), QStringLiteral("Settings"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("settingsScreen")), qPrintable(m_app.error()));
        m_app.saveScreenshot(QStringLiteral("settings-language-en"));

        m_app.clearSnackBars();
        click(QStringLiteral("settingsLanguage_ru"));
        // The same rule in the other direction: the window was English when Russian was tapped, so
        // the confirmation is in English.
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Language saved: Russian"));
        QTRY_COMPARE(settingsText(QStringLiteral("appBarTitle")), QStringLiteral("Настройки"));
        // The device's own copy of the choice, stored apart from the profile.
        QCOMPARE(m_app.preferences()->getString(QStringLiteral("app_locale_code_v1")), QStringLiteral("ru"));
    }

    // The theme rows switch the whole window over the 200 ms animation and store the choice.
    void themeRows()
    {
        openSettings();
        click(QStringLiteral("settingsRowTheme"));
        const auto *theme = testing::themeTokens();
        // The server's event list grows through the whole run, so the new event is recognised by
        // the count going up by one, for example from 3 to 4.
        const int eventsBefore = int(site()->analyticsEvents().size());
        click(QStringLiteral("settingsTheme_ostrevan"));
        // The start is awaited before the end; checking only for the end could succeed before the
        // animation had begun.
        QTRY_VERIFY(theme->animating());
        QTRY_VERIFY(!theme->animating());
        QCOMPARE(theme->themeId(), QStringLiteral("ostrevan"));
        // During the animation the colours are still on their way, so the exact value is compared
        // only after it has ended.
        QCOMPARE(theme->pageBackground(), QColor(QStringLiteral("#FFF8F0")));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Тема оформления: Ostrevan"));
        QCOMPARE(m_app.preferences()->getString(QStringLiteral("verta_app_theme_id")), QStringLiteral("ostrevan"));
        QTRY_COMPARE(int(site()->analyticsEvents().size()), eventsBefore + 1);
        // The last entry is this choice only because the count above has already grown.
        const QJsonObject event = site()->analyticsEvents().last().toObject();
        QCOMPARE(event.value(QStringLiteral("event_name")).toString(), QStringLiteral("theme_selected"));
        QCOMPARE(event.value(QStringLiteral("properties")).toObject().value(QStringLiteral("theme_id")).toString(),
                 QStringLiteral("ostrevan"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("settingsScreen")), qPrintable(m_app.error()));
        m_app.saveScreenshot(QStringLiteral("settings-theme-ostrevan"));

        click(QStringLiteral("settingsTheme_ildrasse"));
        QTRY_COMPARE(theme->themeId(), QStringLiteral("ildrasse"));
        QTRY_VERIFY(!theme->animating());
        m_app.saveScreenshot(QStringLiteral("settings-theme-ildrasse"));
        click(QStringLiteral("settingsTheme_brakmoor"));
        // The theme is not reset by init, so the tests that follow begin in this one.
        QTRY_COMPARE(theme->themeId(), QStringLiteral("brakmoor"));
    }

    // The news switches write the publishing preferences; the publishing switch follows the
    // member's rights; the saved sign-in row goes after its deletion.
    void switchesAndRows()
    {
        openSettings();
        click(QStringLiteral("settingsRowNews"));
        click(QStringLiteral("settingsNewsBanner"));
        // The first tap turns the banner off, so it was on before. The optional keeps a stored
        // false apart from a preference that was never written.
        QTRY_COMPARE(m_app.preferences()->getBool(QStringLiteral("news_reminder_banner_v1")),
                     std::optional<bool>(false));
        click(QStringLiteral("settingsNewsBanner"));
        QTRY_COMPARE(m_app.preferences()->getBool(QStringLiteral("news_reminder_banner_v1")),
                     std::optional<bool>(true));
        click(QStringLiteral("settingsRowPublishing"));
        QTRY_VERIFY(m_app.item(QStringLiteral("settingsPublishingMenuItems")));
        QVERIFY(m_app.item(QStringLiteral("settingsPublishingMenuItems"))->isEnabled());
        QTRY_COMPARE(
            AppWindowFixture::findVisible(m_app.item(QStringLiteral("settingsPublishingMenuItems")),
                                          QStringLiteral("subtitle"))
                ->property("text")
                .toString(),
            QStringLiteral("Выключите, если только читаете. После одобрения статуса автора выключить нельзя."));
        // An ordinary member gets no administration row at all, not a disabled one.
        QVERIFY(!m_app.item(QStringLiteral("settingsRowAdmin")));
        QVERIFY2(m_app.settledScreen(QStringLiteral("settingsScreen")), qPrintable(m_app.error()));
        m_app.saveScreenshot(QStringLiteral("settings-sections"));

        QVERIFY(!m_app.item(QStringLiteral("settingsRowClearSavedSignIn")));
        // Written straight into the secure store, as if an earlier sign-in had been saved.
        await(m_app.secureStore()->write(auth::OfflineCredentialsStore::emailKey, kMember));
        await(m_app.secureStore()->write(auth::OfflineCredentialsStore::passwordKey, QStringLiteral("demo12345")));
        // The provider has already answered that nothing is saved and would keep that answer;
        // invalidating it makes the row appear.
        app::appContainer().invalidate(auth::hasOfflineStoredCredentialsProvider);
        QTRY_VERIFY(m_app.item(QStringLiteral("settingsRowClearSavedSignIn")));
        click(QStringLiteral("settingsRowClearSavedSignIn"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Сохранённые учётные данные удалены."));
        // The row has to leave by itself: the application refreshes the answer after its own
        // deletion, without help from the test.
        QTRY_VERIFY(!m_app.item(QStringLiteral("settingsRowClearSavedSignIn")));
    }

    // The publishing switch follows the member's rights: an author or a portal administrator
    // sees it on and fixed with the reason, a member without a profile row may change it, a
    // failed profile read says so; only a portal administrator has the administration row, which
    // opens the administration hub.
    void publishingSwitchByRights_data()
    {
        // The subtitle column is the beginning of the expected text, not the whole. That lets the
        // failed-load row state only the fixed words and leave out the error that follows them.
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("profileFails");
        QTest::addColumn<bool>("toggleable");
        QTest::addColumn<bool>("adminRow");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("author") << "ekaterina.popova@example.com" << false << false << false
                                << "У вас статус автора — создание всегда доступно, отключить пункты нельзя.";
        QTest::newRow("author and administrator")
            << "alexey.smirnov@example.com" << false << false << true
            << "У вас статус автора и права администратора портала — создание всегда доступно.";
        QTest::newRow("administrator") << "olga.morozova@example.com" << false << false << true
                                       << "У вас права администратора портала (в т.ч. super_admin) — создание "
                                          "всегда доступно.";
        // No profile row and a failed read both leave the switch free, but their texts must
        // differ, so that an empty answer is not mistaken for a failure.
        QTest::newRow("no profile") << "sergey.volkov@example.com" << false << true << false
                                    << "Нет данных профиля: войдите в приложение или обратитесь к администратору.";
        QTest::newRow("failed load") << kMember << true << true << false << "Не удалось загрузить профиль: ";
    }
    void publishingSwitchByRights()
    {
        QFETCH(QString, email);
        QFETCH(bool, profileFails);
        QFETCH(bool, toggleable);
        QFETCH(bool, adminRow);
        QFETCH(QString, subtitle);
        // Runs on every way out, including the early return of a failed check, so the next row
        // begins with the usual member and a working server. The faults go first because the new
        // sign-in reads from that server.
        const auto back = qScopeGuard([this] {
            m_app.server()->clearFaults();
            m_app.signOut();
            QVERIFY(m_app.signIn(kMember));
        });
        m_app.signOut();
        QVERIFY2(m_app.signIn(email), qPrintable(m_app.error()));
        // The fault is set after the sign-in, which therefore still works. The profile may already
        // be cached by then, so it is invalidated to force a read that fails.
        if (profileFails) {
            standin::Fault down;
            // Limited to reads; a write to the same path would not be touched by this fault.
            down.method = "GET";
            down.pathPrefix = QStringLiteral("/supabase/rest/v1/profiles");
            down.status = 500;
            m_app.server()->setFault(down);
            app::appContainer().invalidate(profile::currentUserProfileProvider);
        }
        openSettings();
        click(QStringLiteral("settingsRowPublishing"));
        QTRY_VERIFY(m_app.item(QStringLiteral("settingsPublishingMenuItems")));
        QQuickItem *publishing = m_app.item(QStringLiteral("settingsPublishingMenuItems"));
        // The line is looked up again on each poll, since the subtitle changes while the profile
        // loads. An absent line counts as empty text and so simply keeps the wait going.
        const auto subtitleNow = [publishing] {
            QQuickItem *line = AppWindowFixture::findVisible(publishing, QStringLiteral("subtitle"));
            return line ? line->property("text").toString() : QString();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(subtitleNow().startsWith(subtitle), qPrintable(subtitleNow()), 10000);
        // The prefix alone would mean that the cause was lost; some text of the error must follow
        // it.
        if (profileFails)
            QVERIFY(subtitleNow().size() > subtitle.size());
        QCOMPARE(publishing->isEnabled(), toggleable);
        // A switch that cannot be changed must show on: these members may always publish, and a
        // fixed "off" would contradict the subtitle.
        if (!toggleable)
            QVERIFY(publishing->property("switchedOn").toBool());
        // The lookup gives null when the row is absent, so the comparison turns presence into the
        // expected flag and checks both cases in one line.
        QCOMPARE(m_app.item(QStringLiteral("settingsRowAdmin")) != nullptr, adminRow);
        QVERIFY2(m_app.checkLayout(QStringLiteral("settingsScreen")), qPrintable(m_app.error()));
        if (adminRow) {
            click(QStringLiteral("settingsRowAdmin"));
            QTRY_COMPARE(router()->location(), QStringLiteral("/admin"));
        }
    }

    // A language chosen while the profile cannot be written applies on the device and says that
    // the profile did not take it.
    void languageWithAFailedProfileWrite()
    {
        openSettings();
        click(QStringLiteral("settingsRowLanguage"));
        standin::Fault refused;
        refused.method = "PATCH";
        refused.pathPrefix = QStringLiteral("/supabase/rest/v1/profiles");
        refused.status = 500;
        // Set once the settings are open, so only the write caused by the tap meets it.
        m_app.server()->setFault(refused);
        click(QStringLiteral("settingsLanguage_kk"));
        // The language changes although the server answers 500: the local choice does not wait for
        // the profile.
        QTRY_COMPARE(m_app.services()->locale().locale(), QStringLiteral("kk"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Язык на этом устройстве уже применён. В профиль не записалось — "
                                                      "синхронизация между устройствами может быть недоступна."));
        // The stored choice is not taken back after the failed write. The application stays in
        // Kazakh here, and the next init returns it to Russian.
        QCOMPARE(m_app.preferences()->getString(QStringLiteral("app_locale_code_v1")), QStringLiteral("kk"));
    }

    // A profile that cannot be read is named in the publishing switch's subtitle through the
    // user-facing text: the service's name replaced, the white space collapsed.
    void publishingSwitchWithAFailedProfile()
    {
        standin::Fault f;
        f.method = "GET";
        f.pathPrefix = QStringLiteral("/supabase/rest/v1/profiles");
        f.status = 503;
        // The name and the three spaces are the two things to be cleaned: "Supabase   недоступен"
        // must reach the screen as "сервер БД недоступен".
        f.body = QByteArrayLiteral("{\"message\":\"Supabase   недоступен\"}");
        m_app.server()->setFault(f);
        openSettings();
        // Without this the screen could go on showing the profile read at sign-in and never meet
        // the fault.
        app::appContainer().invalidate(profile::currentUserProfileProvider);
        click(QStringLiteral("settingsRowPublishing"));
        QTRY_VERIFY(m_app.item(QStringLiteral("settingsPublishingMenuItems")));
        QTRY_COMPARE(AppWindowFixture::findVisible(m_app.item(QStringLiteral("settingsPublishingMenuItems")),
                                                   QStringLiteral("subtitle"))
                         ->property("text")
                         .toString(),
                     QStringLiteral("Не удалось загрузить профиль: сервер БД недоступен"));
        // The fault is removed before the provider is invalidated; in the other order the new read
        // could fail too and the next test would find a failed profile.
        m_app.server()->clearFaults();
        app::appContainer().invalidate(profile::currentUserProfileProvider);
    }

    // The release-check row offers a published release; "Позже", a forced offer again, a failed
    // install and the mandatory dialog.
    void updateDialog()
    {
        // A minimum of 1 does not exclude the installed build 1, so this release may be put off
        // and the dialog has its "Позже" button.
        publish(2, 1);
        openSettings();
        click(QStringLiteral("settingsRowReleaseCheck"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("appUpdateDialog")), qPrintable(m_app.error()));
        QCOMPARE(m_app.textOf(QStringLiteral("appUpdateVersion")), QStringLiteral("Версия 1.2 (сборка 2)"));
        QCOMPARE(m_app.textOf(QStringLiteral("appUpdateNotes")), QStringLiteral("Новый экран настроек"));
        QVERIFY(m_app.item(QStringLiteral("appUpdateWarning")));
        QVERIFY2(m_app.checkLayout(QStringLiteral("update dialog")), qPrintable(m_app.error()));
        m_app.saveScreenshot(QStringLiteral("update-dialog"));
        // The warning banner's text is readable on it in the light and the dark themes.
        for (const QString &id : {QStringLiteral("pallumet"), QStringLiteral("nerrowin"), QStringLiteral("brakmoor")}) {
            auto *tokens = testing::themeTokens();
            // Set through the theme manager because the dialog lies over the settings rows.
            tokens->manager()->setTheme(id);
            QTRY_COMPARE(tokens->themeId(), id);
            // The picture must not be taken while colours are still blending, or the contrast
            // would be that of a passing mixture.
            QTRY_VERIFY(!tokens->animating());
            QQuickItem *banner = m_app.item(QStringLiteral("appUpdateWarning"));
            const QImage shot = m_app.window()->grabWindow();
            // Samples the banner 6 units from its left edge at half height, where its background
            // shows beside the text. The grabbed image is in physical pixels, so the point is
            // scaled: (26, 300) becomes (52, 600) at a ratio of 2.
            const QPointF inside = banner->mapToScene(QPointF(6, banner->height() / 2)) * shot.devicePixelRatio();
            const QColor behindText = shot.pixelColor(inside.toPoint());
            const double contrast = theme::contrastRatio(tokens->onErrorContainer(), behindText);
            // 4.5 to 1 is the WCAG AA minimum for normal text. The message gives both colours and
            // the ratio, so a failure can be judged without opening the picture.
            QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                                     .arg(id, tokens->onErrorContainer().name(), behindText.name())
                                                     .arg(contrast)));
            const auto texts = banner->findChildren<QQuickItem *>();
            // The contrast was worked out from the theme's colour, so at least one item in the
            // banner must really be drawn in it; otherwise the figure would say nothing about the
            // visible text.
            QVERIFY(std::any_of(texts.begin(), texts.end(), [&](QQuickItem *text) {
                return text->property("color").value<QColor>() == tokens->onErrorContainer();
            }));
            m_app.saveScreenshot(QStringLiteral("update-dialog-") + id);
        }
        click(QStringLiteral("appUpdateLater"));
        // Putting the update off removes the dialog from the navigator's model, not just from
        // view.
        QTRY_COMPARE(dialogs(), 0);

        click(QStringLiteral("settingsRowReleaseCheck")); // forced: offered again
        QVERIFY2(m_app.settledScreen(QStringLiteral("appUpdateDialog")), qPrintable(m_app.error()));
        click(QStringLiteral("appUpdateInstall"));
        // Here the package is downloaded, checked and unpacked; the script runs only on Windows.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_app.textOf(QStringLiteral("appUpdateError")),
            QStringLiteral("Не удалось обновить. Проверьте интернет. Закройте антивирус, если блокирует загрузку."),
            15000);
        // One request shows that the package was fetched before the failure and that the failure
        // did not start a second download.
        QCOMPARE(m_app.server()->requests("GET", QStringLiteral("/download/verta-2.zip")).size(), 1);
        // After a failure the dialog is usable again: the update can still be put off, and the
        // install button is back to its normal label.
        QVERIFY(m_app.item(QStringLiteral("appUpdateLater")));
        QCOMPARE(m_app.labelOf(QStringLiteral("appUpdateInstall")), QStringLiteral("Обновить"));
        m_app.saveScreenshot(QStringLiteral("update-dialog-failed"));
        // Escape closes the dialog as long as the update is optional; the mandatory one below must
        // ignore the same key.
        m_app.keyClick(Qt::Key_Escape);
        QTRY_COMPARE(dialogs(), 0);

        publish(2, 5); // the installed build 1 is below the minimum
        click(QStringLiteral("settingsRowReleaseCheck"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("appUpdateDialog")), qPrintable(m_app.error()));
        // With 1 below the minimum of 5 there is no way to put the update off.
        QVERIFY(!m_app.item(QStringLiteral("appUpdateLater")));
        m_app.keyClick(Qt::Key_Escape);
        QTest::qWait(200); // a while in which the dialog may not close
        QCOMPARE(dialogs(), 1);
        // The user has no way past this dialog except to install, so the test closes it through
        // the navigator.
        navigator()->closeDialogs();
        QTRY_COMPARE(dialogs(), 0);
        // Takes the release off the shelf, so that later tests meet no offer, least of all the
        // mandatory one.
        shelf()->setApiManifest(std::nullopt);
    }

    // Relies on the manifest address being empty, as it is from the start: the row must then say
    // that none is set, with neither an error nor a comparison.
    void aboutScreen()
    {
        openSettings();
        click(QStringLiteral("settingsRowAbout"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("aboutAppScreen")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("aboutVersionRow")));
        QQuickItem *version =
            AppWindowFixture::findVisible(m_app.item(QStringLiteral("aboutVersionRow")), QStringLiteral("subtitle"));
        // The build number shown here is the 1 that the update test compares its releases with.
        QVERIFY(version->property("text").toString().contains(QStringLiteral("Сборка (versionCode): 1")));
        QQuickItem *manifest =
            AppWindowFixture::findVisible(m_app.item(QStringLiteral("aboutManifestRow")), QStringLiteral("subtitle"));
        QVERIFY(manifest->property("text").toString().startsWith(QStringLiteral("Не задан UPDATE_MANIFEST_URL.")));
        QVERIFY(!m_app.item(QStringLiteral("aboutManifestError")));
        QVERIFY(!m_app.item(QStringLiteral("aboutComparisonRow")));
        QVERIFY2(m_app.settledScreen(QStringLiteral("aboutAppScreen")), qPrintable(m_app.error()));
        m_app.saveScreenshot(QStringLiteral("about"));
        click(QStringLiteral("aboutBackArrow"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("settingsScreen")), qPrintable(m_app.error()));
    }

    // With a release manifest in the build: its JSON and the comparison when it is served; an
    // error answer, though it holds a JSON object, shows the load's error and nothing of it.
    void aboutScreenManifest_data()
    {
        QTest::addColumn<int>("status"); // 0: the manifest is served
        QTest::addColumn<QString>("error");
        // An empty error text goes with status 0, where the test looks for the comparison row and
        // does not read this column.
        QTest::newRow("served") << 0 << "";
        // The body of the error answer also carries a latest_version, so a client that parsed it
        // without looking at the status would show a comparison.
        QTest::newRow("404 with a JSON object")
            << 404 << "Ошибка загрузки манифеста: Сервер ответил ошибкой (HTTP 404). Повторите позже.";
        QTest::newRow("503") << 503 << "Ошибка загрузки манифеста: Сервер ответил ошибкой (HTTP 503). Повторите позже.";
    }
    void aboutScreenManifest()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        m_manifestUrl = m_app.server()->baseUrl() + QStringLiteral("/download/manifest.json");
        // The address was cached when the provider was last read; without this the screen would
        // still see the empty one.
        m_app.services()->container().invalidate(settings::aboutManifestUrlProvider);
        // The file is on the shelf for every row. In the failing rows the fault answers for the
        // same path, so the good file must not show through.
        shelf()->setDownload(QStringLiteral("manifest.json"), R"({"latest_version": "9.9", "notes": "Новое"})");
        if (status != 0) {
            standin::Fault answer;
            answer.pathPrefix = QStringLiteral("/download/manifest.json");
            answer.status = status;
            answer.body = R"({"errors": [{"message": "not here"}], "latest_version": "9.9"})";
            m_app.server()->setFault(answer);
        }
        openSettings();
        click(QStringLiteral("settingsRowAbout"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("aboutAppScreen")), qPrintable(m_app.error()));
        if (status == 0) {
            QTRY_VERIFY(m_app.item(QStringLiteral("aboutComparisonRow")));
            QVERIFY(!m_app.item(QStringLiteral("aboutManifestError")));
        } else {
            // The message names the status code but nothing from the body, such as its "not here".
            QTRY_COMPARE(m_app.textOf(QStringLiteral("aboutManifestError")), error);
            QTest::qWait(200); // a while in which no comparison may be shown
            QVERIFY(!m_app.item(QStringLiteral("aboutComparisonRow")));
        }
        QVERIFY2(m_app.checkLayout(QStringLiteral("aboutAppScreen")), qPrintable(m_app.error()));
        m_app.saveScreenshot(QStringLiteral("about_manifest_") + QString::number(status));
        click(QStringLiteral("aboutBackArrow"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("settingsScreen")), qPrintable(m_app.error()));
        // init does not touch the address or the shelf, so both are put back here. The provider is
        // invalidated after the address is cleared, so that its next read finds it empty.
        m_manifestUrl.clear();
        m_app.services()->container().invalidate(settings::aboutManifestUrlProvider);
        shelf()->setDownload(QStringLiteral("manifest.json"), std::nullopt);
    }

    // The composition root's wiring through the real services: a sign-in by the sign-in
    // controller reconciles the interface language with the profile (the device's choice is
    // written into it), once per member; its sign-out forgets that, so the next sign-in of the
    // same member reconciles again.
    void signInReconcilesTheLanguageAndSignOutForgetsIt()
    {
        // The real controller is used instead of the fixture's sign-in, because the link between
        // signing in and reconciling the language is what is being tested.
        const auto controller = m_app.services()->container().notifier(auth::authControllerProvider);
        // Counts only the profile writes that carry the given language. Other profile updates do
        // not disturb the numbers, and Kazakh and English can be counted apart without clearing
        // the record in between.
        const auto localeWrites = [this](const QString &code) {
            int n = 0;
            for (const auto &r : m_app.server()->requests("PATCH", QStringLiteral("/supabase/rest/v1/profiles")))
                if (r.json().toObject().value(QStringLiteral("interface_locale")).toString() == code)
                    ++n;
            return n;
        };
        // Restores the language while signed out and only then signs in, so that this last sign-in
        // takes Russian from the device.
        const auto back = qScopeGuard([this] {
            m_app.signOut();
            m_app.services()->locale().completeOnboardingWithLocale(QStringLiteral("ru"));
            QVERIFY(m_app.signIn(kMember));
        });
        m_app.signOut();
        // The profile holds Russian; this device has chosen Kazakh.
        standin::RestModule::of(m_app.server())
            ->updateRows(
                QStringLiteral("profiles"),
                [](const QJsonObject &row) { return row.value(QLatin1String("email")).toString() == kMember; },
                QJsonObject{{QStringLiteral("interface_locale"), QStringLiteral("ru")}});
        // Chosen while signed out, so it stays on the device only, and the next sign-in finds it
        // different from the profile's Russian.
        m_app.services()->locale().completeOnboardingWithLocale(QStringLiteral("kk"));
        // Cleared after the preparation, so that the counts cover only the sign-ins that follow.
        m_app.server()->clearRequests();
        await(controller->signIn(kMember, QStringLiteral("demo12345")));
        // The profile says ru and the device kk, so the device wins with a single write of kk.
        QTRY_COMPARE_WITH_TIMEOUT(localeWrites(QStringLiteral("kk")), 1, 10000);
        // Signed in again without a sign-out: the same member is not reconciled twice.
        await(controller->signIn(kMember, QStringLiteral("demo12345")));
        QTest::qWait(500); // a while in which a second write would be sent
        // The second sign-in must leave the count at 1.
        QCOMPARE(localeWrites(QStringLiteral("kk")), 1);

        // Signing out through the controller is what makes the application forget that this member
        // was already reconciled.
        await(controller->signOut());
        m_app.services()->locale().completeOnboardingWithLocale(QStringLiteral("en"));
        QCOMPARE(localeWrites(QStringLiteral("en")), 0); // signed out: nothing to write yet
        await(controller->signIn(kMember, QStringLiteral("demo12345")));
        // The same member is reconciled once more: the new choice, en, is written exactly once,
        // which could not happen if the first reconciliation were still remembered.
        QTRY_COMPARE_WITH_TIMEOUT(localeWrites(QStringLiteral("en")), 1, 10000);
    }
};

VERTA_TEST_CLASS(TstSettingsScreens)

#include "tst_settings_screens.moc"
