/*
 * Checks the application's navigation as a whole: which screen and arguments a location leads to,
 * where onboarding and sign-in state redirect it, and whether locations made by the path builders
 * are read back unchanged. Most tests build a real router over a settable environment, navigate
 * with go or push, and then read the location, the current page and the navigator's stack. Several
 * of them change the environment after the router exists, because a change makes the router apply
 * its redirects again to the page being shown. Expected values are mostly kept in data tables, so
 * a new route or rule usually means a new row rather than a new test body.
 */
#include <QtTest>
#include <QQmlEngine>

#include "app/qml_registration.h"
#include "app/router/router_environment.h"
#include "app/router/verta_router.h"
#include "core/constants/app_routes.h"
#include "platform/router/route_location.h"
#include "platform/router/screen_registry.h"
#include "router_test_helpers.h"
#include "test_registry.h"

using namespace verta;
using namespace verta::app;
using verta::router::Router;
using verta::router::RouterPage;
using verta::testing::argsText;
using verta::testing::stackText;
using verta::testing::watch;

namespace {

// The environment of a member who finished the onboarding, signed in or out.
struct Fixture {
    // Declared before the router, which is given its address: members are destroyed in reverse
    // order, so the router is gone before the environment it refers to.
    SettableRouterEnvironment env;
    std::unique_ptr<Router> router;

    // The defaults describe a user whose settings are loaded and whose onboarding is finished.
    // Fixture(true) therefore starts on "/home", Fixture(false) on "/auth", and Fixture(false,
    // false) on "/locale-setup".
    explicit Fixture(bool signedIn, bool onboardingDone = true, bool initialized = true,
                     const QString &platformRoute = QString())
    {
        // The three flags are set before the router is created, so its first location already
        // obeys them. Set afterwards they would be changes the router reacts to, which the
        // redirect tests exercise on purpose.
        env.setLocaleInitialized(initialized);
        env.setOnboardingDone(onboardingDone);
        env.setSignedIn(signedIn);
        router = VertaRouter::create(&env, platformRoute);
    }
    RouterPage *page() const { return router->currentPage(); }
};

// Fills the arguments position in rows that must also pass the shown location, the parameter after
// it.
QVariantMap noArgs()
{
    return {};
}

} // namespace

// The fixtures build their routers without the engine; it serves the final check of each row, that
// the screen name has a document registered.
class TstVertaRoutes : public QObject {
    Q_OBJECT

    QQmlEngine m_engine; // with the application's screen folders

private Q_SLOTS:
    // Runs once before the first row. table() looks the screen registry up through this engine, so
    // the preparation has to come first.
    void initTestCase() { prepareQmlEngine(m_engine); }

    // Each row holds the sign-in state, the location asked for, an optional extra value, and what
    // is expected: the location shown, the screen and its arguments.
    void table_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QVariant>("extra");
        QTest::addColumn<QString>("shownLocation");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QVariantMap>("args");

        const QVariant none;
        // An invalid QVariant marks a parameter that stays in the argument map although the
        // location gives no value for it. The email of "/otp" and "/auth/check-email" differs:
        // when missing it is an empty string.
        const QVariant null; // an argument that is none
        // An empty shown location means that no redirect is expected and the location must be kept
        // exactly as written, query and capitals included: "/News/77" stays "/News/77". Rows that
        // expect a redirect name its target, as "/auth" does with "/home".
        auto row = [&](const char *name, bool in, const QString &location, const QString &screen,
                       const QVariantMap &args = {}, const QString &shown = QString(),
                       const QVariant &extra = QVariant()) {
            // QTest checks each streamed value against its column, so the order and types here
            // must follow the addColumn calls above.
            QTest::newRow(name) << in << location << extra << (shown.isEmpty() ? location : shown) << screen << args;
        };

        row("home", true, "/home", "HomeScreen");
        row("locale setup after onboarding", true, "/locale-setup", "HomeScreen", noArgs(), "/home");
        row("auth when signed in", true, "/auth", "HomeScreen", noArgs(), "/home");
        row("otp when signed in", true, "/otp?email=a@b.kz", "HomeScreen", noArgs(), "/home");
        row("check-email when signed in", true, "/auth/check-email", "HomeScreen", noArgs(), "/home");
        // The redirect compares paths without regard to case; otherwise a signed-in user could
        // open the sign-in page by writing it in capitals.
        row("auth pages in capitals when signed in", true, "/AUTH", "HomeScreen", noArgs(), "/home");
        row("auth", false, "/auth", "EmailAuthScreen");
        // Query values arrive decoded: "%40" in the location is "@" in the argument.
        row("check-email", false, "/auth/check-email?email=m%40x.kz", "EmailLinkPendingScreen", {{"email", "m@x.kz"}});
        row("check-email without email", false, "/auth/check-email", "EmailLinkPendingScreen", {{"email", ""}});
        row("otp", false, "/otp?email=a%40b.kz", "OtpScreen", {{"email", "a@b.kz"}});
        row("otp without email", false, "/otp", "OtpScreen", {{"email", ""}});
        row("signed out to auth", false, "/news", "EmailAuthScreen", noArgs(), "/auth");
        row("signed out home to auth", false, "/home", "EmailAuthScreen", noArgs(), "/auth");
        // The redirect is applied before an unmatched location becomes an error page, so a
        // signed-out user sees the sign-in page here. The row "unknown" below asks for a similar
        // location signed in and gets RouterErrorScreen.
        row("signed out unknown to auth", false, "/nowhere", "EmailAuthScreen", noArgs(), "/auth");
        // Registration is open without signing in. The title is percent-encoded UTF-8: "%D0%93" is
        // "Г", "%20" a blank, and "%C2%AB" and "%C2%BB" the quotation marks.
        row("registration signed out", false,
            "/registration?directusEventId=42&eventTitle=%D0%93%D0%BE%D0%BD%D0%BA%D0%B0%20%C2%AB%D0%92%D0%B5%D1%81%D0%BD%D0%B0%C2%BB"
            "&eventSlug=spring-race&raceType=enduro",
            "EventRegistrationScreen",
            {{"directusEventId", "42"},
             {"eventTitle", "Гонка «Весна»"},
             {"eventSlug", "spring-race"},
             {"raceType", "enduro"}});
        // Without a query the four keys are still handed to the screen, each without a value.
        row("registration in capitals signed out", false, "/Registration", "EventRegistrationScreen",
            {{"directusEventId", null}, {"eventTitle", null}, {"eventSlug", null}, {"raceType", null}});
        row("registration signed in", true, "/registration?eventSlug=s", "EventRegistrationScreen",
            {{"directusEventId", null}, {"eventTitle", null}, {"eventSlug", "s"}, {"raceType", null}});
        row("my content events", true, "/cabinet/my-content?kind=events", "AuthorMyContentScreen",
            {{"kind", "events"}});
        row("my content news", true, "/cabinet/my-content?kind=news", "AuthorMyContentScreen", {{"kind", "news"}});
        // The value of kind is compared exactly, unlike the path: "EVENTS" is not "events" and
        // falls back to "news", as a missing kind does.
        row("my content other kind", true, "/cabinet/my-content?kind=EVENTS", "AuthorMyContentScreen",
            {{"kind", "news"}});
        row("my content without kind", true, "/cabinet/my-content", "AuthorMyContentScreen", {{"kind", "news"}});
        row("cabinet with portal", true, "/cabinet/enduro-club", "CabinetScreen", {{"portal", "enduro-club"}});
        // The path is split into segments before they are decoded, so "a%2Fb" is one segment and
        // the portal is "a/b". Decoding first would give two segments and a different route.
        row("cabinet with encoded portal", true, "/cabinet/a%2Fb", "CabinetScreen", {{"portal", "a/b"}});
        row("cabinet", true, "/cabinet", "CabinetScreen", {{"portal", null}});
        row("pick event", true, "/applications/pick-event", "EventApplicationPickerScreen");
        row("settings", true, "/settings", "SettingsScreen");
        row("events", true, "/events", "EventsListScreen");
        row("event", true, "/events/ev-1", "DirectusEventDetailScreen", {{"eventId", "ev-1"}});
        row("event application", true, "/events/ev-1/application", "ElectronicApplicationScreen",
            {{"eventId", "ev-1"}});
        row("news", true, "/news", "NewsListScreen");
        row("news in capitals", true, "/NEWS", "NewsListScreen");
        // Fixed segments match without regard to case, so "News" finds the same route as "news".
        row("news item", true, "/News/77", "NewsDetailScreen", {{"newsId", "77"}});
        row("chat", true, "/chat", "ChatHubScreen");
        // The channel id is optional: this path without one opens the same screen with no
        // channelId, and branch is false rather than absent.
        row("general chat", true, "/chat/channel", "ChatChannelScreen",
            {{"channelId", null}, {"title", null}, {"branch", false}});
        row("channel as branch", true, "/chat/channel/c1?title=%D0%A2%D0%B5%D0%BC%D0%B0&branch=1", "ChatChannelScreen",
            {{"channelId", "c1"}, {"title", "Тема"}, {"branch", true}});
        // The flag is on for "branch=1" in the row above; "branch=true" here and a missing
        // parameter in the next row both give false.
        row("channel with other branch value", true, "/chat/channel/c1?branch=true", "ChatChannelScreen",
            {{"channelId", "c1"}, {"title", null}, {"branch", false}});
        row("channel without query", true, "/chat/channel/c1", "ChatChannelScreen",
            {{"channelId", "c1"}, {"title", null}, {"branch", false}});
        row("direct chat", true, "/chat/direct/d9?title=Anna", "DirectChatScreen",
            {{"channelId", "d9"}, {"title", "Anna"}});
        row("direct chat without title", true, "/chat/direct/d9", "DirectChatScreen",
            {{"channelId", "d9"}, {"title", null}});
        row("voice contacts", true, "/voice/contacts", "VoiceContactsScreen");
        row("shop", true, "/shop", "ShopHubScreen");
        row("offers", true, "/shop/offers", "ShopCatalogScreen", {{"kind", "offers"}});
        // With no extra value the screen still gets an item, a map holding just the id from the
        // path.
        row("offers item without extra", true, "/shop/offers/o-5", "ShopItemDetailScreen",
            {{"item", QVariantMap{{"id", "o-5"}}}});
        // A map given as extra becomes the item as it is. The id is the number 5 from the map, not
        // "o-5" from the path; the two are not merged.
        row("offers item with a map extra", true, "/shop/offers/o-5", "ShopItemDetailScreen",
            {{"item", QVariantMap{{"id", 5}, {"title", "Шлем"}}}}, QString(),
            QVariantMap{{"id", 5}, {"title", "Шлем"}});
        // A QVariantHash is accepted as well and reaches the screen as a QVariantMap with the same
        // entries.
        QVariantHash hash{{"id", "h1"}, {"price", 100}};
        row("offers item with a hash extra", true, "/shop/offers/o-5", "ShopItemDetailScreen",
            {{"item", QVariantMap{{"id", "h1"}, {"price", 100}}}}, QString(), hash);
        // An extra that is neither a map nor a hash, such as this text or the list in the next
        // row, is ignored, and the item is built from the path id again.
        row("offers item with a text extra", true, "/shop/offers/o-5", "ShopItemDetailScreen",
            {{"item", QVariantMap{{"id", "o-5"}}}}, QString(), QVariant(QStringLiteral("not a map")));
        row("offers item with a list extra", true, "/shop/offers/o-5", "ShopItemDetailScreen",
            {{"item", QVariantMap{{"id", "o-5"}}}}, QString(), QVariantList{1, 2});
        row("rental", true, "/shop/rental", "ShopCatalogScreen", {{"kind", "rental"}});
        row("rental item", true, "/shop/rental/r1", "ShopItemDetailScreen", {{"item", QVariantMap{{"id", "r1"}}}});
        row("flea", true, "/shop/flea", "ShopFleaScreen");
        row("flea compose", true, "/shop/flea/compose", "ShopFleaComposeScreen");
        row("meetings", true, "/meetings", "MeetingsRoomsScreen");
        row("meeting booking", true, "/meetings/booking/b-1", "MeetingBookingScreen", {{"bookingId", "b-1"}});
        row("about", true, "/about", "AboutAppScreen");
        row("my registrations", true, "/my-registrations", "MyRegistrationsScreen");
        row("profile", true, "/profile", "ProfileViewScreen");
        row("profile edit", true, "/profile/edit", "ProfileEditScreen");
        row("publishing", true, "/publishing", "PublishingHubScreen");
        row("social queue", true, "/publishing/social-queue", "SocialPublishQueueScreen");
        row("compose event with id", true, "/publishing/compose/event?id=12", "PublishingComposeEventScreen",
            {{"id", "12"}});
        row("compose event without id", true, "/publishing/compose/event", "PublishingComposeEventScreen",
            {{"id", null}});
        row("compose news", true, "/publishing/compose/news?id=7", "PublishingComposeNewsScreen", {{"id", "7"}});
        // A kind without an editor of its own, here "video", opens the news editor instead of the
        // error page.
        row("compose other kind", true, "/publishing/compose/video", "PublishingComposeNewsScreen", {{"id", null}});
        row("admin", true, "/admin", "AdminHubScreen");
        row("admin registrations", true, "/admin/portal-registrations", "AdminPortalRegistrationsScreen");
        row("admin content events", true, "/admin/content/events", "AdminContentListScreen", {{"entity", "events"}});
        row("admin content news", true, "/admin/content/news", "AdminContentListScreen", {{"entity", "news"}});
        row("admin edit", true, "/admin/content/news/edit/n5", "AdminEditContentScreen",
            {{"entity", "news"}, {"id", "n5"}});
        row("admin assign role", true, "/admin/assign-role", "AdminAssignRoleScreen");
        row("admin author requests", true, "/admin/author-requests", "AdminAuthorRequestsScreen");
        row("admin user roles", true, "/admin/user-roles", "AdminUserRolesScreen");
        row("admin feedback", true, "/admin/feedback", "AdminFeedbackScreen");
        row("feedback", true, "/feedback", "FeedbackScreen");
        row("social", true, "/social", "SocialLinksScreen");
        // The error page receives the location that failed, the message to show and the path that
        // leads home.
        row("unknown", true, "/no/such/page", "RouterErrorScreen",
            {{"location", "/no/such/page"}, {"message", "Страница не найдена"}, {"home", "/home"}});
        // An existing parent is not enough: "/admin" matches, but the rest of the path does not,
        // so the whole location is an error.
        row("admin sub-page that does not exist", true, "/admin/nothing", "RouterErrorScreen",
            {{"location", "/admin/nothing"}, {"message", "Страница не найдена"}, {"home", "/home"}});
        Q_UNUSED(none);
    }
    void table()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, location);
        QFETCH(QVariant, extra);
        QFETCH(QString, shownLocation);
        QFETCH(QString, screen);
        QFETCH(QVariantMap, args);

        // Through go (the stack replaced) and through push (a page on top of home).
        Fixture viaGo(signedIn);
        viaGo.router->go(location, extra);
        QCOMPARE(viaGo.router->location(), shownLocation);
        QCOMPARE(viaGo.page()->screen(), screen);
        // Both sides are turned into text, which QCOMPARE can print when they differ.
        QCOMPARE(argsText(viaGo.page()->arguments()), argsText(args));

        // A second fixture gives push an untouched starting stack; reusing the first would put the
        // page on top of what go left there.
        Fixture viaPush(signedIn);
        viaPush.router->push(location, extra);
        QCOMPARE(viaPush.router->location(), shownLocation);
        QCOMPARE(viaPush.page()->screen(), screen);
        QCOMPARE(argsText(viaPush.page()->arguments()), argsText(args));

        // The page shows its own document, not the placeholder of a screen not built.
        QVERIFY2(router::ScreenRegistry::of(m_engine)->hasScreen(screen), qPrintable(screen));
    }

    // Shows how go and push build the stack. A push adds one page to what is there, while go
    // replaces the stack and adds a page for each matched parent: "/events/e1/application" becomes
    // the event list, the event and the application, in that order.
    void homeLivesInTheShellAndEveryOtherPageAboveIt()
    {
        Fixture f(true);
        QCOMPARE(stackText(f.router->rootNavigator()->pages()), QStringLiteral("AppShellScreen[HomeScreen]"));
        f.router->push(QStringLiteral("/news"));
        f.router->push(AppRoutes::newsDetailPath(QStringLiteral("5")));
        QCOMPARE(stackText(f.router->rootNavigator()->pages()),
                 QStringLiteral("AppShellScreen[HomeScreen],NewsListScreen,NewsDetailScreen"));
        f.router->go(QStringLiteral("/events/e1/application"));
        QCOMPARE(stackText(f.router->rootNavigator()->pages()),
                 QStringLiteral("EventsListScreen,DirectusEventDetailScreen,ElectronicApplicationScreen"));
        // "/admin/portal-registrations" is its own entry, not a page above "/admin".
        f.router->go(QStringLiteral("/admin/portal-registrations"));
        QCOMPARE(stackText(f.router->rootNavigator()->pages()), QStringLiteral("AdminPortalRegistrationsScreen"));
    }

    void cabinetPageHasTheLocalisedTitleAndABackArrow()
    {
        Fixture f(true);
        f.env.setCabinetTitle(QStringLiteral("Personal account"));
        f.router->push(QStringLiteral("/cabinet"));
        // A QPointer turns null when its object is deleted. Comparing it with the current page
        // later therefore proves that the page was kept, even if a new page were to get the same
        // address.
        QPointer<RouterPage> page = f.page();
        QVERIFY(page->appBar());
        QCOMPARE(page->title(), QStringLiteral("Personal account"));
        // A language change notifies; the page shown takes the new title in place.
        f.env.setCabinetTitle(QStringLiteral("Жеке кабинет"));
        f.env.notifyChanged();
        QCOMPARE(f.page(), page.data());
        QCOMPARE(page->title(), QStringLiteral("Жеке кабинет"));
        // The page was pushed, so closing it uncovers home and the location follows.
        QVERIFY(page->close());
        QCOMPARE(f.router->location(), QStringLiteral("/home"));
    }

    // Covers the title used before any language has set one, and the same title on a cabinet page
    // with a portal in its path.
    void cabinetTitleWithoutLanguageIsRussian()
    {
        Fixture f(true);
        QCOMPARE(f.env.cabinetTitle(), QStringLiteral("Личный кабинет"));
        f.router->go(QStringLiteral("/cabinet/p1"));
        QCOMPARE(f.page()->title(), QStringLiteral("Личный кабинет"));
        f.router->go(QStringLiteral("/news"));
        // The app bar belongs to the cabinet page; after moving on to news the current page has
        // none.
        QVERIFY(!f.page()->appBar());
    }

    // The extra value travels beside the location, not inside it, so it could be lost whenever the
    // router works out its pages anew.
    void shopItemExtraSurvivesARedirectAndARefresh()
    {
        Fixture f(false);
        const QVariantMap row{{"id", "o-1"}, {"title", "Комплект"}};
        f.router->go(QStringLiteral("/shop/offers/o-1"), row);
        QCOMPARE(f.router->location(), QStringLiteral("/auth"));
        f.env.setSignedIn(true);
        // Signing in leads home, not back to the shop item asked for earlier: the refused location
        // is not taken up again.
        QCOMPARE(f.router->location(), QStringLiteral("/home"));
        f.router->push(QStringLiteral("/shop/offers/o-1"), row);
        // The notification refreshes the stack. If the extra were dropped there, the item would
        // shrink to the id from the path and lose its title.
        f.env.notifyChanged();
        QCOMPARE(argsText(f.page()->arguments()), argsText({{"item", row}}));
    }
};

// The rules act as a sequence: nothing is redirected until the locale settings are loaded, then
// unfinished onboarding wins over everything else, and after that the sign-in state decides.
class TstVertaRedirect : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Signed-in and signed-out users are mixed on purpose, as are known, open and unknown paths:
    // none of them may get past unfinished onboarding.
    void beforeOnboarding_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("location");
        QTest::newRow("home") << false << "/home";
        QTest::newRow("deep link to news") << true << "/news/5";
        QTest::newRow("auth") << false << "/auth";
        QTest::newRow("registration") << false << "/registration?eventSlug=x";
        QTest::newRow("cabinet signed in") << true << "/cabinet";
        QTest::newRow("unknown") << true << "/nowhere";
        QTest::newRow("locale setup itself") << false << "/locale-setup";
        QTest::newRow("locale setup with query") << true << "/locale-setup?from=link";
    }
    void beforeOnboarding()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, location);
        Fixture f(signedIn, false);
        f.router->go(location);
        // The last row asks for the setup page with a query of its own, so the beginning of the
        // location is compared, not the whole.
        QVERIFY(f.router->location().startsWith(QStringLiteral("/locale-setup")));
        QCOMPARE(f.page()->screen(), QStringLiteral("LocaleOnboardingScreen"));
    }

    // The user here is signed out and not onboarded, yet stays on "/home" and can open "/news"
    // while loading is unfinished. Redirecting on settings not yet loaded could send a user to the
    // wrong page.
    void noRedirectBeforeTheLocaleControllerHasLoaded()
    {
        Fixture f(false, false, false);
        QCOMPARE(f.router->location(), QStringLiteral("/home"));
        f.router->go(QStringLiteral("/news"));
        QCOMPARE(f.page()->screen(), QStringLiteral("NewsListScreen"));
        // Loaded: the waiting redirect runs on the current page.
        f.env.setLocaleInitialized(true);
        QCOMPARE(f.router->location(), QStringLiteral("/locale-setup"));
    }

    void redirectRules_data()
    {
        QTest::addColumn<bool>("initialized");
        QTest::addColumn<bool>("onboarded");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("target"); // empty: stays
        QTest::newRow("not loaded") << false << false << false << "/news"
                                    << "";
        QTest::newRow("onboarding pending") << true << false << true << "/home"
                                            << "/locale-setup";
        QTest::newRow("onboarding pending, setup") << true << false << false << "/locale-setup"
                                                   << "";
        QTest::newRow("onboarded, setup") << true << true << false << "/locale-setup"
                                          << "/home";
        QTest::newRow("onboarded, setup signed in") << true << true << true << "/locale-setup"
                                                    << "/home";
        QTest::newRow("signed out, auth") << true << true << false << "/auth"
                                          << "";
        QTest::newRow("signed out, otp") << true << true << false << "/otp"
                                         << "";
        QTest::newRow("signed out, check-email") << true << true << false << "/auth/check-email"
                                                 << "";
        QTest::newRow("signed out, registration") << true << true << false << "/registration"
                                                  << "";
        // The exemption for registration covers that path alone, not what lies below it:
        // "/registration/x" needs a signed-in user.
        QTest::newRow("signed out, registration child") << true << true << false << "/registration/x"
                                                        << "/auth";
        QTest::newRow("signed out, home") << true << true << false << "/home"
                                          << "/auth";
        QTest::newRow("signed in, auth") << true << true << true << "/auth"
                                         << "/home";
        QTest::newRow("signed in, otp") << true << true << true << "/Otp"
                                        << "/home";
        QTest::newRow("signed in, check-email") << true << true << true << "/auth/check-email"
                                                << "/home";
        QTest::newRow("signed in, news") << true << true << true << "/news"
                                         << "";
        QTest::newRow("signed in, registration") << true << true << true << "/registration"
                                                 << "";
    }
    // Asks the rule itself, without a router, so each row is a single step. "/locale-setup" gives
    // "/home" even for a signed-out user; following that on to "/auth" is the router's part,
    // checked in the next test.
    void redirectRules()
    {
        QFETCH(bool, initialized);
        QFETCH(bool, onboarded);
        QFETCH(bool, signedIn);
        QFETCH(QString, path);
        QFETCH(QString, target);
        SettableRouterEnvironment env;
        env.setLocaleInitialized(initialized);
        env.setOnboardingDone(onboarded);
        env.setSignedIn(signedIn);
        // A missing result means that the path may stay; it is turned into the empty string the
        // target column uses for that.
        QCOMPARE(VertaRouter::redirect(env, path).value_or(QString()), target);
    }

    // The list of redirects holds the targets in order and leaves out the starting location. From
    // "/locale-setup" a finished onboarding leads to "/home", and being signed out leads from
    // there to "/auth".
    void chainFromLocaleSetupThroughHomeToAuth()
    {
        Fixture f(false);
        const router::Resolution resolution = f.router->resolve(QStringLiteral("/locale-setup"));
        QCOMPARE(resolution.redirects, (QStringList{"/home", "/auth"}));
        QVERIFY(resolution.ok());
        f.router->go(QStringLiteral("/locale-setup"));
        QCOMPARE(f.router->location(), QStringLiteral("/auth"));
        QCOMPARE(f.page()->screen(), QStringLiteral("EmailAuthScreen"));
    }

    // Walks through a first start in order. Each change of the environment moves the router by
    // itself; the test navigates just once, to the code page.
    void freshInstallationThroughOnboardingAndSignIn()
    {
        Fixture f(false, false);
        QCOMPARE(f.router->location(), QStringLiteral("/locale-setup"));
        f.env.setOnboardingDone(true); // the controller notifies
        // Finishing the onboarding passes through "/home" to "/auth" in one go, since the user is
        // not signed in yet.
        QCOMPARE(f.router->location(), QStringLiteral("/auth"));
        f.router->push(QStringLiteral("/otp?email=m%40x.kz"));
        QCOMPARE(f.page()->screen(), QStringLiteral("OtpScreen"));
        f.env.setSignedIn(true);
        QCOMPARE(f.router->location(), QStringLiteral("/home"));
        // The redirect after sign-in replaces the whole stack; neither the sign-in page nor the
        // code page is left below home to go back to.
        QCOMPARE(stackText(f.router->rootNavigator()->pages()), QStringLiteral("AppShellScreen[HomeScreen]"));
    }

    void signingOutAnywhereGoesToAuthAtOnce()
    {
        Fixture f(true);
        // push returns something to wait on until its page is finished. A second page is then
        // pushed above, so signing out has to release a caller whose page is not the top one.
        auto pending = watch(f.router->push(QStringLiteral("/admin/content/news")));
        f.router->push(AppRoutes::adminContentEditPath(QStringLiteral("news"), QStringLiteral("3")));
        f.env.setSignedIn(false);
        QCOMPARE(f.router->location(), QStringLiteral("/auth"));
        QCOMPARE(stackText(f.router->rootNavigator()->pages()), QStringLiteral("EmailAuthScreen"));
        // The release may arrive through the event loop, so this check keeps processing events
        // until it holds or times out.
        QTRY_VERIFY(pending.done()); // the waiting caller is released, without a result
        QVERIFY(!pending.result().isValid());
    }

    // A notification that changes no flag, and setting a flag to the value it already has, must
    // leave the page object and the stack alone; a rebuilt page would lose its state.
    void otherSignInEventsKeepThePage()
    {
        Fixture f(true);
        f.router->push(QStringLiteral("/news/5"));
        QPointer<RouterPage> page = f.page();
        f.env.notifyChanged(); // a token refresh
        f.env.setSignedIn(true);
        QCOMPARE(f.page(), page.data());
        QCOMPARE(f.router->location(), QStringLiteral("/news/5"));
        QCOMPARE(stackText(f.router->rootNavigator()->pages()),
                 QStringLiteral("AppShellScreen[HomeScreen],NewsDetailScreen"));
    }

    // An empty route and "/" both mean home. Anything else in the table is kept as the first
    // location, query included.
    void initialLocation_data()
    {
        QTest::addColumn<QString>("platformRoute");
        QTest::addColumn<QString>("initial");
        QTest::newRow("empty") << ""
                               << "/home";
        QTest::newRow("root") << "/"
                              << "/home";
        QTest::newRow("deep link") << "/news/5"
                                   << "/news/5";
        QTest::newRow("deep link with query") << "/chat/channel/c?branch=1"
                                              << "/chat/channel/c?branch=1";
    }
    void initialLocation()
    {
        QFETCH(QString, platformRoute);
        QFETCH(QString, initial);
        QCOMPARE(VertaRouter::initialLocation(platformRoute), initial);
        Fixture signedIn(true, true, true, platformRoute);
        QCOMPARE(signedIn.router->location(), initial);
        // With a signed-out user the redirect also applies to the first location, so these rows
        // start on "/auth" wherever the platform route points.
        Fixture signedOut(false, true, true, platformRoute);
        QCOMPARE(signedOut.router->location(), QStringLiteral("/auth"));
    }
};

// Builders and route table have to agree on encoding: first the built text is compared, then ids
// are sent through the router to their screens.
class TstAppRoutes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void builders_data()
    {
        QTest::addColumn<QString>("built");
        QTest::addColumn<QString>("expected");
        QTest::newRow("event") << AppRoutes::eventDetailPath("e1") << "/events/e1";
        QTest::newRow("event application") << AppRoutes::eventApplicationPath("e1") << "/events/e1/application";
        QTest::newRow("news") << AppRoutes::newsDetailPath("17") << "/news/17";
        QTest::newRow("channel") << AppRoutes::chatChannelPath("c-1") << "/chat/channel/c-1";
        QTest::newRow("booking") << AppRoutes::meetingBookingPath("b_2") << "/meetings/booking/b_2";
        QTest::newRow("compose event") << AppRoutes::publishingComposePath("event") << "/publishing/compose/event";
        QTest::newRow("compose news") << AppRoutes::publishingComposePath("news") << "/publishing/compose/news";
        QTest::newRow("compose uri with id")
            << AppRoutes::publishingComposeUri("event", "12") << "/publishing/compose/event?id=12";
        // An empty id leaves the whole query out, so the screen sees no id instead of an empty
        // one.
        QTest::newRow("compose uri without id")
            << AppRoutes::publishingComposeUri("news", "") << "/publishing/compose/news";
        // "&" becomes "%26", "=" becomes "%3D" and the blank "%20"; left as they are, "&" would
        // end the id early.
        QTest::newRow("compose uri encodes the id")
            << AppRoutes::publishingComposeUri("news", "a&b=c d") << "/publishing/compose/news?id=a%26b%3Dc%20d";
        QTest::newRow("admin edit") << AppRoutes::adminContentEditPath("events", "9") << "/admin/content/events/edit/9";
        QTest::newRow("id with slash is one segment") << AppRoutes::newsDetailPath("a/b") << "/news/a%2Fb";
        // Unencoded, "?" would start a query and "#" a fragment, and the id would be cut down to
        // "x".
        QTest::newRow("id with query marks") << AppRoutes::eventDetailPath("x?y#z") << "/events/x%3Fy%23z";
    }
    void builders()
    {
        QFETCH(QString, built);
        QFETCH(QString, expected);
        QCOMPARE(built, expected);
    }

    // Every builder's id reaches its screen unchanged through the matcher, whatever it holds.
    void idsReachTheirScreensIntact_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("plain") << "42";
        QTest::newRow("slash") << "2024/05";
        QTest::newRow("question mark") << "what?";
        QTest::newRow("hash") << "#7";
        // A percent sign must itself be encoded, or decoding would take it for the start of an
        // escape.
        QTest::newRow("percent") << "100%";
        // In query strings a plus is often read as a blank, so this row guards the id passed to
        // the compose locations in particular.
        QTest::newRow("plus and ampersand") << "a+b&c=d";
        QTest::newRow("Cyrillic") << "Ралли «Степь»";
        QTest::newRow("Kazakh") << "Қазақ әңғі";
        QTest::newRow("blank inside") << "two words";
        QTest::newRow("all together") << "a/б?в#г%д";
    }
    void idsReachTheirScreensIntact()
    {
        QFETCH(QString, id);
        struct Case {
            QString location;
            QString screen;
            QString argument;
        };
        // The ids travel both as path segments and, for the compose locations, in the query, which
        // have different special characters. The cabinet and rental locations are put together
        // here, so they encode the segment themselves.
        const QList<Case> cases{
            {AppRoutes::eventDetailPath(id), "DirectusEventDetailScreen", "eventId"},
            {AppRoutes::eventApplicationPath(id), "ElectronicApplicationScreen", "eventId"},
            {AppRoutes::newsDetailPath(id), "NewsDetailScreen", "newsId"},
            {AppRoutes::chatChannelPath(id), "ChatChannelScreen", "channelId"},
            {AppRoutes::meetingBookingPath(id), "MeetingBookingScreen", "bookingId"},
            {AppRoutes::publishingComposeUri("event", id), "PublishingComposeEventScreen", "id"},
            {AppRoutes::publishingComposeUri("news", id), "PublishingComposeNewsScreen", "id"},
            {AppRoutes::adminContentEditPath("events", id), "AdminEditContentScreen", "id"},
            {QStringLiteral("/cabinet/") + router::encodeSegment(id), "CabinetScreen", "portal"},
            {QStringLiteral("/shop/rental/") + router::encodeSegment(id), "ShopItemDetailScreen", "item"},
        };
        // One router serves all cases. The stack grows with each push, and the checks read just
        // the page on top.
        Fixture f(true);
        for (const Case &c : cases) {
            f.router->push(c.location);
            // The location stays encoded as it was pushed; decoding happens for the arguments
            // alone.
            QCOMPARE(f.router->location(), c.location);
            QCOMPARE(f.page()->screen(), c.screen);
            // The shop screen receives a map instead of a plain id, so the id is taken out of it
            // before the comparison.
            QVariant value = f.page()->arguments().value(c.argument);
            if (c.argument == QLatin1String("item"))
                value = value.toMap().value(QStringLiteral("id"));
            QCOMPARE(value.toString(), id);
        }
        // The entity of the admin editor survives the same way.
        f.router->push(AppRoutes::adminContentEditPath(id, QStringLiteral("1")));
        QCOMPARE(f.page()->arguments().value(QStringLiteral("entity")).toString(), id);
        // A channel branch link: the id in the path, the title in the query.
        f.router->push(AppRoutes::chatChannelPath(id) + QStringLiteral("?title=") + router::encodeQueryComponent(id)
                       + QStringLiteral("&branch=1"));
        QCOMPARE(argsText(f.page()->arguments()), argsText({{"channelId", id}, {"title", id}, {"branch", true}}));
    }

    // "Event" is not "event", so it gets the news editor like other unknown kinds, although fixed
    // path segments ignore case.
    void composeKindIsMatchedExactly()
    {
        Fixture f(true);
        f.router->go(AppRoutes::publishingComposePath(QStringLiteral("Event")));
        QCOMPARE(f.page()->screen(), QStringLiteral("PublishingComposeNewsScreen"));
        f.router->go(AppRoutes::publishingComposeUri(QStringLiteral("event"), QStringLiteral("31")));
        QCOMPARE(f.page()->screen(), QStringLiteral("PublishingComposeEventScreen"));
        QCOMPARE(f.page()->arguments().value(QStringLiteral("id")).toString(), QStringLiteral("31"));
    }
};

// The test classes carry Q_OBJECT inside a .cpp, so the moc output has to be included after their
// definitions; without it their meta-objects would be missing at link time.
VERTA_TEST_CLASS(TstVertaRoutes)
VERTA_TEST_CLASS(TstVertaRedirect)
VERTA_TEST_CLASS(TstAppRoutes)
#include "tst_verta_router.moc"
