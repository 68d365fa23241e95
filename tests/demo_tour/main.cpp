// The demonstration run without a display: a demo member signs in on the sign-in screen, the home
// screen, the news feed, the member's profile and its form, the shop (hub, special offers, flea
// market), the feedback screen, the messenger hub with its settings sheet, the general chat (a
// message sent there) and the member list with a search and the call settings are shown, a second
// demo member rings and the incoming-call screen is shown (and declined), the settings are opened
// from the home screen and the
// theme is switched there, the about screen is shown; a demo author composes and publishes a news
// item; the event catalogue, an event and its application form are shown; the publishing hub, the
// social queue and the event composer (a new event and an edit) are shown; a demo administrator
// opens the administration hub and its news list; then the back end goes away and the feed is
// shown again from the offline copy.
// Prints where each screenshot went; exits non-zero when a step did not come up.

#include "app_window_fixture.h"

#include "await_task.h"
#include "calls_module.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "platform/log/log.h"
#include "platform/router/navigation_router.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/supabase_client.h"
#include "standin_server.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <cstdio>
#include <utility>

using verta::testing::AppWindowFixture;

namespace {

bool fail(const char *step, const AppWindowFixture &app)
{
    std::fprintf(stderr, "[demo] %s: %s\n", step, qPrintable(app.error()));
    return false;
}

// Shows `location` and waits until the screen `screen` has settled and `ready` (an item inside
// it, e.g. the first card) is shown.
bool show(AppWindowFixture &app, const QString &location, const QString &screen, const QString &ready)
{
    app.router()->go(location);
    if (!app.settledScreen(screen))
        return false;
    QElapsedTimer clock;
    clock.start();
    while (!app.item(ready) && clock.elapsed() < 15000)
        QTest::qWait(100);
    QTest::qWait(800); // images and the last layout pass
    return app.item(ready) != nullptr;
}

bool shot(AppWindowFixture &app, const char *name)
{
    const QString path = app.saveScreenshot(QString::fromLatin1(name));
    if (path.isEmpty())
        return false;
    std::printf("[demo] screenshot: %s\n", qPrintable(path));
    return true;
}

// Алексей, signed in on a client of his own, places a voice call to Мария.
bool ringFromSecondMember(AppWindowFixture &app)
{
    // Calls are placed only with a media server to name; the page is declined, so none runs.
    QString why;
    const auto media = standin::MediaRoomSettings::fromFile(QStringLiteral(VERTA_DEMO_MEDIA_ROOM), &why);
    if (!media) {
        std::fprintf(stderr, "[demo] media room settings: %s\n", qPrintable(why));
        return false;
    }
    standin::CallsModule::of(app.server())->setMediaRoom(*media);
    verta::supabase::SupabaseClient alexey(app.server()->supabaseUrl(), QStringLiteral("test-anon-key"),
                                           verta::supabase::ClientOptions{},
                                           std::make_shared<verta::supabase::MemorySessionStorage>());
    try {
        const auto answer = verta::testing::await(alexey.auth().signInWithPassword(
            QStringLiteral("alexey.smirnov@example.com"), QStringLiteral("demo12345")));
        if (!answer.session)
            return false;
        const verta::voice_calls::VoiceCallsApiClient api(app.server()->baseUrl());
        verta::testing::await(
            api.startCall(answer.session->accessToken, QStringLiteral("5e0c1a00-0000-4000-8000-000000000002"), false));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "[demo] the call was not placed: %s\n", e.what());
        return false;
    }
    return true;
}

bool tour(AppWindowFixture &app, const QString &email)
{
    if (!app.start(QStringLiteral("ru")))
        return fail("launch", app);
    // Signed in on the sign-in screen as a person does: typed by keys, pressed by the mouse.
    if (!app.settledScreen(QStringLiteral("emailAuthScreen")) || !app.type(QStringLiteral("emailField"), email)
        || !app.type(QStringLiteral("passwordField"), QStringLiteral("demo12345")))
        return fail("sign-in screen", app);
    shot(app, "demo-sign-in");
    if (!app.click(QStringLiteral("mainButton")))
        return fail("sign-in", app);
    QElapsedTimer clock;
    clock.start();
    while (app.router()->location() != QStringLiteral("/home") && clock.elapsed() < 15000)
        QTest::qWait(100);
    if (app.router()->location() != QStringLiteral("/home"))
        return fail("sign-in", app);
    std::printf("[demo] signed in as %s\n", qPrintable(email));
    if (!show(app, QStringLiteral("/home"), QStringLiteral("homeScreen"), QStringLiteral("homeTile_news")))
        return fail("home screen", app);
    shot(app, "demo-home");
    if (!show(app, QStringLiteral("/news"), QStringLiteral("newsListScreen"), QStringLiteral("newsCard_8")))
        return fail("news feed", app);
    shot(app, "demo-news");

    // The member's profile, then its form, reached by the view's button.
    if (!show(app, QStringLiteral("/profile"), QStringLiteral("profileViewScreen"),
              QStringLiteral("profileViewRow_lastName")))
        return fail("profile", app);
    shot(app, "demo-profile");
    if (!app.click(QStringLiteral("profileViewEditButton")) || !app.settledScreen(QStringLiteral("profileEditScreen")))
        return fail("profile form", app);
    clock.restart();
    while (!app.item(QStringLiteral("profileField_lastName")) && clock.elapsed() < 15000)
        QTest::qWait(100);
    QTest::qWait(500);
    if (!app.item(QStringLiteral("profileField_lastName")))
        return fail("profile form", app);
    shot(app, "demo-profile-edit");

    // The settings from the home screen's tile: the theme is switched there, live, by the mouse.
    app.router()->go(QStringLiteral("/home"));
    if (!app.settledScreen(QStringLiteral("homeScreen")) || !app.click(QStringLiteral("homeTile_settings"))
        || !app.settledScreen(QStringLiteral("settingsScreen")))
        return fail("settings", app);
    shot(app, "demo-settings");
    if (!app.click(QStringLiteral("settingsRowTheme")))
        return fail("theme section", app);
    for (const char *theme : {"ostrevan", "nerrowin"}) {
        if (!app.click(QStringLiteral("settingsTheme_") + QLatin1String(theme)))
            return fail("theme", app);
        QTest::qWait(600); // the 200 ms switch and the snack bar
        shot(app, theme == QByteArray("ostrevan") ? "demo-settings-theme-ostrevan" : "demo-settings-theme-nerrowin");
        std::printf("[demo] theme switched to %s\n", theme);
    }
    if (!app.click(QStringLiteral("settingsTheme_brakmoor")) || !app.click(QStringLiteral("settingsRowTheme"))
        || !app.click(QStringLiteral("settingsRowAbout")) || !app.settledScreen(QStringLiteral("aboutAppScreen")))
        return fail("about screen", app);
    QTest::qWait(300);
    shot(app, "demo-about");

    // The shop from its home tile, pressed by the mouse: the hub, the special offers and the flea
    // market; then the feedback screen with the member's earlier messages and the reply.
    if (!show(app, QStringLiteral("/home"), QStringLiteral("homeScreen"), QStringLiteral("homeTile_shop"))
        || !app.click(QStringLiteral("homeTile_shop")) || !app.settledScreen(QStringLiteral("shopHubScreen")))
        return fail("shop", app);
    shot(app, "demo-shop");
    if (!show(app, QStringLiteral("/shop/offers"), QStringLiteral("shopCatalogScreen"), QStringLiteral("shopCard_0")))
        return fail("special offers", app);
    shot(app, "demo-shop-offers");
    if (!show(app, QStringLiteral("/shop/flea"), QStringLiteral("shopFleaScreen"), QStringLiteral("shopFleaCard_0")))
        return fail("flea market", app);
    shot(app, "demo-shop-flea");
    if (!show(app, QStringLiteral("/feedback"), QStringLiteral("feedbackScreen"), QStringLiteral("feedbackItem_0")))
        return fail("feedback", app);
    shot(app, "demo-feedback");

    // The messenger hub: the meeting invitation, the service buttons with their badges, the
    // general chat and her chats; its settings sheet (the Lirrel settings) from the app bar.
    if (!show(app, QStringLiteral("/chat"), QStringLiteral("chatHubScreen"), QStringLiteral("chatHubChannel_0")))
        return fail("messenger hub", app);
    clock.restart();
    while (!app.item(QStringLiteral("chatHubInvite_0")) && clock.elapsed() < 10000)
        QTest::qWait(100);
    shot(app, "demo-chat-hub");
    if (!app.click(QStringLiteral("chatHubSettings")))
        return fail("messenger settings", app);
    clock.restart();
    while (!app.item(QStringLiteral("lirrelSettingsFullName")) && clock.elapsed() < 10000)
        QTest::qWait(100);
    QTest::qWait(400);
    if (!app.item(QStringLiteral("lirrelSettingsFullName")))
        return fail("messenger settings", app);
    shot(app, "demo-chat-hub-settings");
    app.keyClick(Qt::Key_Escape);
    QTest::qWait(300);

    // The general chat with its demo messages; a message typed by keys and sent with Enter.
    if (!show(app, QStringLiteral("/chat/channel"), QStringLiteral("chatChannelScreen"),
              QStringLiteral("bubble_7b000000-0000-4000-8000-000000000017")))
        return fail("general chat", app);
    shot(app, "demo-chat");
    if (!app.type(QStringLiteral("chatMessageInput"), QStringLiteral("До встречи в субботу!")))
        return fail("chat input", app);
    app.keyClick(Qt::Key_Return);
    QTest::qWait(1500);
    shot(app, "demo-chat-sent");
    std::printf("[demo] a message was sent in the general chat\n");

    // The member list: everybody the member may find, who of them she may call; a search typed
    // by keys; the call settings sheet from the app bar (closed again without saving).
    if (!show(app, QStringLiteral("/voice/contacts"), QStringLiteral("voiceContactsScreen"),
              QStringLiteral("voiceContactRow_0")))
        return fail("contacts", app);
    shot(app, "demo-contacts");
    if (!app.type(QStringLiteral("voiceContactsSearch"), QStringLiteral("ова")))
        return fail("contacts search", app);
    app.keyClick(Qt::Key_Return);
    QTest::qWait(300);
    clock.restart();
    while ((!app.item(QStringLiteral("voiceContactRow_0")) || app.item(QStringLiteral("voiceContactRow_2")))
           && clock.elapsed() < 15000)
        QTest::qWait(100);
    if (!app.item(QStringLiteral("voiceContactRow_0")))
        return fail("contacts search", app);
    shot(app, "demo-contacts-search");
    if (!app.click(QStringLiteral("voiceContactsSettings")))
        return fail("call settings", app);
    clock.restart();
    while (!app.item(QStringLiteral("voiceCallSettingsSave")) && clock.elapsed() < 15000)
        QTest::qWait(100);
    QTest::qWait(400);
    if (!app.item(QStringLiteral("voiceCallSettingsSave")))
        return fail("call settings", app);
    shot(app, "demo-contacts-call-settings");
    app.keyClick(Qt::Key_Escape);
    QTest::qWait(300);

    // The meeting rooms: Алексей's booking of «Штаб» invites her to a seat; the card's "Принять"
    // opens the booking with its window, the invitation and the seats (not answered here).
    if (!show(app, QStringLiteral("/meetings"), QStringLiteral("meetingsRoomsScreen"),
              QStringLiteral("meetingsRoom_0Action")))
        return fail("meeting rooms", app);
    shot(app, "demo-meeting-rooms");
    if (!app.click(QStringLiteral("meetingsRoom_0Action"))
        || !app.settledScreen(QStringLiteral("meetingBookingScreen")))
        return fail("meeting booking", app);
    clock.restart();
    while (!app.item(QStringLiteral("meetingSeat_1")) && clock.elapsed() < 15000)
        QTest::qWait(100);
    QTest::qWait(400);
    if (!app.item(QStringLiteral("meetingSeat_1")))
        return fail("meeting booking", app);
    shot(app, "demo-meeting-booking");
    std::printf("[demo] the rooms list and the booking that invites her were shown\n");

    // A second demo member rings her from his own device through the calls API; her window
    // notices the ringing call by its realtime feed and shows the incoming-call page, which she
    // declines by the mouse.
    if (!ringFromSecondMember(app))
        return fail("incoming call", app);
    if (!app.settledScreen(QStringLiteral("incomingCallScreen")))
        return fail("incoming call screen", app);
    clock.restart();
    while (app.textOf(QStringLiteral("incomingCallCaller")) == QStringLiteral("Входящий звонок")
           && clock.elapsed() < 10000)
        QTest::qWait(100);
    QTest::qWait(600);
    shot(app, "demo-incoming-call");
    std::printf("[demo] alexey.smirnov@example.com rang; the incoming-call screen was shown\n");
    if (!app.click(QStringLiteral("incomingCallDecline")))
        return fail("incoming call decline", app);
    clock.restart();
    while (app.item(QStringLiteral("incomingCallScreen")) && clock.elapsed() < 10000)
        QTest::qWait(100);
    QTest::qWait(300);

    // The event catalogue, one event with its gallery and participants, and its application form
    // prefilled from the profile and completed by keys (not sent).
    if (!show(app, QStringLiteral("/events"), QStringLiteral("eventsListScreen"), QStringLiteral("eventsCardList")))
        return fail("event catalogue", app);
    shot(app, "demo-events");
    if (!show(app, QStringLiteral("/events/1"), QStringLiteral("eventDetailScreen"),
              QStringLiteral("eventGalleryImage_0")))
        return fail("event", app);
    shot(app, "demo-event");
    if (!app.click(QStringLiteral("eventDetailApply"))
        || !app.settledScreen(QStringLiteral("electronicApplicationScreen")))
        return fail("application form", app);
    clock.restart();
    while (!app.item(QStringLiteral("applicationField_applicant_name")) && clock.elapsed() < 15000)
        QTest::qWait(100);
    if (!app.type(QStringLiteral("applicationField_scoring_group"), QStringLiteral("ТР-1"))
        || !app.type(QStringLiteral("applicationField_crew_size"), QStringLiteral("2")))
        return fail("application fields", app);
    QTest::qWait(500);
    shot(app, "demo-event-application");

    // The member's cabinet: the menu, the application data, the profile card and the confirmed
    // portals opened by the mouse.
    if (!show(app, QStringLiteral("/cabinet"), QStringLiteral("cabinetScreen"), QStringLiteral("cabinetPortalsHeader"))
        || !app.click(QStringLiteral("cabinetPortalsHeader")))
        return fail("cabinet", app);
    QTest::qWait(300);
    for (int i = 0; i < 4; ++i) { // down to the portal's card
        app.wheel(app.item(QStringLiteral("cabinetList")), 3);
        QTest::qWait(250);
    }
    QTest::qWait(800);
    shot(app, "demo-cabinet");

    // The news composer, as the demo author: the feed's publish button opens it; a title, an
    // excerpt, every category and a body typed by keys, and the save puts the item in the feed.
    app.signOut();
    if (!app.signIn(QStringLiteral("ekaterina.popova@example.com")))
        return fail("author sign-in", app);
    if (!show(app, QStringLiteral("/news"), QStringLiteral("newsListScreen"), QStringLiteral("publishingActionButton"))
        || !app.click(QStringLiteral("publishingActionButton"))
        || !app.settledScreen(QStringLiteral("composeNewsScreen"))
        || !app.type(QStringLiteral("composeTitle"), QStringLiteral("Финиш сезона"))
        || !app.type(QStringLiteral("composeExcerpt"), QStringLiteral("Итоги последнего этапа"))
        || !app.click(QStringLiteral("composeAllCategories")) || !app.click(QStringLiteral("composeBody")))
        return fail("news composer", app);
    app.typeText(QStringLiteral("Гонка прошла отлично."));
    if (!app.click(QStringLiteral("composeStatusPublished")))
        return fail("news composer", app);
    QTest::qWait(300);
    shot(app, "demo-compose-news");
    if (!app.click(QStringLiteral("composeSave")) || !app.settledScreen(QStringLiteral("newsListScreen")))
        return fail("news save", app);
    std::printf("[demo] the author saved the news item \"Финиш сезона\"\n");

    // The publishing hub, the author's social queue with a job in every state, the event composer
    // for a new event (typed, dates picked in the calendar) and for demo event 1 with its logo,
    // gallery and both contact addresses.
    if (!show(app, QStringLiteral("/publishing"), QStringLiteral("publishingHubScreen"),
              QStringLiteral("publishingHubQueue")))
        return fail("publishing hub", app);
    shot(app, "demo-publishing-hub");
    if (!app.click(QStringLiteral("publishingHubQueue")) || !app.settledScreen(QStringLiteral("socialQueueScreen")))
        return fail("social queue", app);
    clock.restart();
    while (!app.item(QStringLiteral("socialJob_5")) && clock.elapsed() < 15000)
        QTest::qWait(100);
    shot(app, "demo-social-queue");
    if (!show(app, QStringLiteral("/publishing"), QStringLiteral("publishingHubScreen"),
              QStringLiteral("publishingHubEvent"))
        || !app.click(QStringLiteral("publishingHubEvent")) || !app.settledScreen(QStringLiteral("composeEventScreen"))
        || !app.type(QStringLiteral("composeEventTitle"), QStringLiteral("Осенний спринт"))
        || !app.type(QStringLiteral("composeEventLocation"), QStringLiteral("Каскелен, трасса «Бастау»"))
        || !app.type(QStringLiteral("composeEventDescription"),
                     QStringLiteral("Заезд на **40 км** по грунту, старт в 10:00.")))
        return fail("event composer", app);
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 20);
    for (const auto &[row, day] : {std::pair{QStringLiteral("composeEventDateFrom"), first},
                                   std::pair{QStringLiteral("composeEventDateTo"), first.addDays(1)}}) {
        const QString cell = QStringLiteral("composerDay_") + day.toString(Qt::ISODate);
        if (!app.click(row))
            return fail("event dates", app);
        clock.restart();
        while (!app.item(cell) && clock.elapsed() < 5000)
            QTest::qWait(50);
        if (!app.click(cell))
            return fail("event dates", app);
        QTest::qWait(400);
    }
    QTest::qWait(300);
    shot(app, "demo-compose-event");
    if (!show(app, QStringLiteral("/publishing/compose/event?id=1"), QStringLiteral("composeEventScreen"),
              QStringLiteral("composeEventEmail_1")))
        return fail("event composer edit", app);
    shot(app, "demo-compose-event-edit");
    app.wheel(app.item(QStringLiteral("composeEventForm")), 6);
    QTest::qWait(1200);
    shot(app, "demo-compose-event-edit-gallery");

    // The administration, as the demo administrator: the hub from the home screen's tile, then the
    // news list from the hub's tile, both pressed by the mouse.
    app.signOut();
    if (!app.signIn(QStringLiteral("alexey.smirnov@example.com")))
        return fail("administrator sign-in", app);
    if (!show(app, QStringLiteral("/home"), QStringLiteral("homeScreen"), QStringLiteral("homeTile_admin"))
        || !app.click(QStringLiteral("homeTile_admin")) || !app.settledScreen(QStringLiteral("adminHubScreen")))
        return fail("administration hub", app);
    clock.restart();
    while (!app.item(QStringLiteral("adminTileButton_news")) && clock.elapsed() < 15000)
        QTest::qWait(100);
    app.clearSnackBars(); // the author's earlier notice
    QTest::qWait(500);
    shot(app, "demo-admin-hub");
    if (!app.click(QStringLiteral("adminTileButton_news"))
        || !app.settledScreen(QStringLiteral("adminContentListScreen")))
        return fail("administration news list", app);
    clock.restart();
    while ((app.item(QStringLiteral("adminContentLoading")) || !app.item(QStringLiteral("adminContentRows")))
           && clock.elapsed() < 15000)
        QTest::qWait(100);
    if (!app.item(QStringLiteral("adminContentRows")))
        return fail("administration news list", app);
    QTest::qWait(500);
    shot(app, "demo-admin-news");
    std::printf("[demo] the administrator opened the administration hub and the news list\n");

    // The back end goes away and the network with it: the feed comes from the offline copy.
    app.stopServer();
    app.connectivity().setReport({verta::network::ConnectionKind::None});
    app.router()->go(QStringLiteral("/home"));
    app.settledScreen(QStringLiteral("homeScreen"));
    if (!show(app, QStringLiteral("/news"), QStringLiteral("newsListScreen"), QStringLiteral("newsCard_8")))
        return fail("news feed offline", app);
    shot(app, "demo-news-offline");
    std::printf("[demo] the stand-in was stopped; the news feed was shown from the offline copy\n");
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication qapp(argc, argv);
    // The program's diagnostics read as the application's own, with their areas' prefixes.
    verta::log::installHandler();
    const QStringList args = qapp.arguments();
    const QString email = args.size() > 1 ? args.at(1) : QStringLiteral("maria.ivanova@example.com");
    AppWindowFixture app;
    const bool ok = tour(app, email);
    app.stop();
    return ok ? 0 : 1;
}
