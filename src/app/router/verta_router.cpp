/*
 * Builds the route table, decides where a requested path may lead, and keeps the one router of the
 * process. Each route turns the matched state into a PageSpec that names a screen and its
 * arguments. create() joins the table, the redirect and the environment's change signal into a
 * router. setEnvironment() and setPlatformRoute() only store values that router() reads while
 * building on its first call, so both must run before it.
 */
#include "app/router/verta_router.h"

#include <QJSEngine>
#include <QVariantHash>

#include "app/router/router_environment.h"
#include "platform/log/platform_logging.h"
#include "platform/router/app_navigation.h"
#include "platform/router/root_navigator.h"

namespace verta::app {

using router::PageSpec;
using router::Route;
using router::RouteState;

namespace {

// The route table spells these paths out again, so a path changed here must be changed there too,
// or the redirect would lead to a location without a page.
const QString kHome = QStringLiteral("/home");
const QString kLocaleSetup = QStringLiteral("/locale-setup");
const QString kAuth = QStringLiteral("/auth");

PageSpec screen(const QString &name, QVariantMap arguments = {})
{
    PageSpec spec;
    spec.screen = name;
    spec.arguments = std::move(arguments);
    return spec;
}

// Makes a route whose page ignores the route state; the builder copies the name, so it stays valid
// after this call returns.
Route plain(const QString &pattern, const QString &name, std::vector<Route> children = {})
{
    return Route::page(
        pattern, [name](const RouteState &) { return screen(name); }, std::move(children));
}

// The cabinet page: an app bar titled by the localised cabinet title with a back arrow that pops
// the page, and the cabinet screen as its body.
PageSpec cabinetPage(const RouterEnvironment *environment, const QVariant &portal)
{
    PageSpec spec = screen(QStringLiteral("CabinetScreen"), {{QStringLiteral("portal"), portal}});
    spec.appBar = true;
    // Asked each time the page is built, not when the table is, so the title can follow the
    // language. The literal serves a table made without an environment.
    spec.title = environment ? environment->cabinetTitle() : QStringLiteral("Личный кабинет");
    return spec;
}

// The shop item: the navigation's extra value when it is a string-keyed map (the row the
// catalogue passes along), otherwise a map holding only the path's item id.
PageSpec shopItem(const RouteState &s)
{
    QVariantMap item;
    // The stored type decides, with no attempt at conversion. For /shop/offers/7 with a map as the
    // extra value, that map becomes the item as it stands.
    switch (s.extra.metaType().id()) {
    case QMetaType::QVariantMap: item = s.extra.toMap(); break;
    // Copied entry by entry, so the screen receives a QVariantMap whichever of the two containers
    // the caller passed.
    case QMetaType::QVariantHash: {
        const QVariantHash hash = s.extra.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            item.insert(it.key(), it.value());
        break;
    }
    // A missing extra value has the unknown type and ends here too: /shop/offers/7 opened from a
    // link gives an item holding only the id "7".
    default: item = {{QStringLiteral("id"), s.param(QStringLiteral("itemId"))}}; break;
    }
    return screen(QStringLiteral("ShopItemDetailScreen"), {{QStringLiteral("item"), item}});
}

// The pattern is relative, so one definition serves under both catalogues, as in /shop/offers/7
// and /shop/rental/7.
Route shopItemRoute()
{
    return Route::page(QStringLiteral(":itemId"), shopItem);
}

Route shopCatalog(const QString &pattern, const QString &kind)
{
    // The kind is captured by value because the builder runs long after this function's arguments
    // are gone.
    return Route::page(pattern,
                       [kind](const RouteState &) {
                           return screen(QStringLiteral("ShopCatalogScreen"), {{QStringLiteral("kind"), kind}});
                       },
                       {shopItemRoute()});
}

// What the setters leave for the first router() call. The environment is borrowed from the caller;
// the fallback is owned here and stays empty unless no environment was set.
struct ProcessRouter {
    RouterEnvironment *environment = nullptr;
    QString platformRoute;
    std::unique_ptr<SettableRouterEnvironment> fallbackEnvironment;
};

ProcessRouter &processRouter()
{
    // A function-local static is made on first use, so the setters do not depend on the
    // initialisation order of other globals.
    static ProcessRouter state;
    return state;
}

// The whole path must match: "/Auth" equals "/auth", but "/auth/check-email" does not, which is
// why the redirect names that page separately.
bool samePath(const QString &path, const QString &wanted)
{
    return path.compare(wanted, Qt::CaseInsensitive) == 0;
}

} // namespace

QString VertaRouter::initialLocation(const QString &platformRoute)
{
    // The table has no page for "/", so it is treated like an empty route and becomes /home; a
    // route such as "/news/5" is kept.
    if (platformRoute.isEmpty() || platformRoute == QStringLiteral("/"))
        return kHome;
    return platformRoute;
}

// An empty result lets the path stand. The checks run in a fixed order: preferences loaded,
// language chosen, signed in. On a first run /shop leads to /locale-setup; once the language is
// chosen that page leads to /home, and without a session /home leads to /auth, where the chain
// ends.
std::optional<QString> VertaRouter::redirect(const RouterEnvironment &environment, const QString &path)
{
    // Before the preferences are loaded, the answer about the language choice may not be the
    // stored one, so no path is moved. The later changed() signal makes the router ask again.
    if (!environment.localeInitialized())
        return std::nullopt;
    // Route patterns ignore letter case, so the pages named here are recognised the same way.
    const bool atLocaleSetup = samePath(path, kLocaleSetup);
    // Comes before the sign-in check, so signed-out users choose a language too. The setup page
    // itself must be let through, or it would redirect to itself.
    if (!environment.onboardingDone())
        return atLocaleSetup ? std::nullopt : std::optional<QString>(kLocaleSetup);
    // Once the choice is made the setup page is closed to everyone, signed in or not.
    if (atLocaleSetup)
        return kHome;
    const bool atAuthPage = samePath(path, kAuth) || samePath(path, QStringLiteral("/otp"))
                            || samePath(path, QStringLiteral("/auth/check-email"));
    if (!environment.signedIn()) {
        // Registration is open without a session but is not counted as an auth page, so a
        // signed-in member may stay on it, while /otp would send that member home.
        if (atAuthPage || samePath(path, QStringLiteral("/registration")))
            return std::nullopt;
        return kAuth;
    }
    // Only signed-in members get this far, and they have no use for the sign-in pages.
    if (atAuthPage)
        return kHome;
    return std::nullopt;
}

// The environment may be null, in which case the cabinet pages use the default title. Otherwise
// the builders keep the bare pointer, so it must outlive the table and the router made from it.
std::vector<Route> VertaRouter::routes(const RouterEnvironment *environment)
{
    std::vector<Route> table;

    table.push_back(plain(QStringLiteral("/locale-setup"), QStringLiteral("LocaleOnboardingScreen")));
    table.push_back(plain(QStringLiteral("/auth"), QStringLiteral("EmailAuthScreen")));
    table.push_back(Route::page(QStringLiteral("/auth/check-email"), [](const RouteState &s) {
        // A missing email becomes an empty string, so the screen receives a string in either case.
        return screen(QStringLiteral("EmailLinkPendingScreen"),
                      {{QStringLiteral("email"), s.queryValue(QStringLiteral("email")).value_or(QString())}});
    }));
    table.push_back(Route::page(QStringLiteral("/otp"), [](const RouteState &s) {
        return screen(QStringLiteral("OtpScreen"),
                      {{QStringLiteral("email"), s.queryValue(QStringLiteral("email")).value_or(QString())}});
    }));
    // Home is the only page placed inside the shell; the other top-level routes stand outside it.
    table.push_back(Route::shell(QStringLiteral("AppShellScreen"), QStringLiteral("home"),
                                 {plain(QStringLiteral("/home"), QStringLiteral("HomeScreen"))}));
    // Listed ahead of /cabinet/:portal, whose parameter could also take "my-content" as its value.
    table.push_back(Route::page(QStringLiteral("/cabinet/my-content"), [](const RouteState &s) {
        // Only the exact value "events" selects events; a missing or different kind shows news.
        const bool events = s.queryValue(QStringLiteral("kind")) == QStringLiteral("events");
        return screen(QStringLiteral("AuthorMyContentScreen"),
                      {{QStringLiteral("kind"), events ? QStringLiteral("events") : QStringLiteral("news")}});
    }));
    table.push_back(Route::page(QStringLiteral("/cabinet/:portal"), [environment](const RouteState &s) {
        const QString portal = s.param(QStringLiteral("portal"));
        // An empty portal is turned into a null value, the same argument that plain /cabinet
        // passes.
        return cabinetPage(environment, portal.isEmpty() ? QVariant() : QVariant(portal));
    }));
    table.push_back(Route::page(QStringLiteral("/cabinet"),
                                [environment](const RouteState &) { return cabinetPage(environment, QVariant()); }));
    table.push_back(plain(QStringLiteral("/applications/pick-event"), QStringLiteral("EventApplicationPickerScreen")));
    table.push_back(plain(QStringLiteral("/settings"), QStringLiteral("SettingsScreen")));
    table.push_back(
        plain(QStringLiteral("/events"), QStringLiteral("EventsListScreen"),
              {Route::page(QStringLiteral(":eventId"),
                           [](const RouteState &s) {
                               return screen(QStringLiteral("DirectusEventDetailScreen"),
                                             {{QStringLiteral("eventId"), s.param(QStringLiteral("eventId"))}});
                           },
                           {Route::page(QStringLiteral("application"), [](const RouteState &s) {
                               // The id comes from the parent's pattern: /events/42/application
                               // gives the form the eventId "42".
                               return screen(QStringLiteral("ElectronicApplicationScreen"),
                                             {{QStringLiteral("eventId"), s.param(QStringLiteral("eventId"))}});
                           })})}));
    table.push_back(plain(QStringLiteral("/news"), QStringLiteral("NewsListScreen"),
                          {Route::page(QStringLiteral(":newsId"), [](const RouteState &s) {
                              return screen(QStringLiteral("NewsDetailScreen"),
                                            {{QStringLiteral("newsId"), s.param(QStringLiteral("newsId"))}});
                          })}));
    table.push_back(plain(
        QStringLiteral("/chat"), QStringLiteral("ChatHubScreen"),
        {Route::page(QStringLiteral("channel"),
                     [](const RouteState &) {
                         // Without an id in the path the screen still gets all three arguments,
                         // with null for the channel and the title.
                         return screen(QStringLiteral("ChatChannelScreen"), {{QStringLiteral("channelId"), QVariant()},
                                                                             {QStringLiteral("title"), QVariant()},
                                                                             {QStringLiteral("branch"), false}});
                     }),
         Route::page(QStringLiteral("channel/:channelId"),
                     [](const RouteState &s) {
                         // For /chat/channel/9?title=Ski&branch=1 the arguments are "9", "Ski" and
                         // true. Only "1" sets the branch flag; "branch=true" leaves it false.
                         return screen(QStringLiteral("ChatChannelScreen"),
                                       {{QStringLiteral("channelId"), s.param(QStringLiteral("channelId"))},
                                        {QStringLiteral("title"), s.queryOrNull(QStringLiteral("title"))},
                                        {QStringLiteral("branch"),
                                         s.queryValue(QStringLiteral("branch")) == QStringLiteral("1")}});
                     }),
         Route::page(QStringLiteral("direct/:channelId"), [](const RouteState &s) {
             return screen(QStringLiteral("DirectChatScreen"),
                           {{QStringLiteral("channelId"), s.param(QStringLiteral("channelId"))},
                            {QStringLiteral("title"), s.queryOrNull(QStringLiteral("title"))}});
         })}));
    table.push_back(plain(QStringLiteral("/voice/contacts"), QStringLiteral("VoiceContactsScreen")));
    // Offers and rental share the catalogue screen and its item page; flea has a screen of its own
    // with a compose page below it.
    table.push_back(plain(QStringLiteral("/shop"), QStringLiteral("ShopHubScreen"),
                          {shopCatalog(QStringLiteral("offers"), QStringLiteral("offers")),
                           shopCatalog(QStringLiteral("rental"), QStringLiteral("rental")),
                           plain(QStringLiteral("flea"), QStringLiteral("ShopFleaScreen"),
                                 {plain(QStringLiteral("compose"), QStringLiteral("ShopFleaComposeScreen"))})}));
    table.push_back(plain(QStringLiteral("/meetings"), QStringLiteral("MeetingsRoomsScreen"),
                          {Route::page(QStringLiteral("booking/:bookingId"), [](const RouteState &s) {
                              return screen(QStringLiteral("MeetingBookingScreen"),
                                            {{QStringLiteral("bookingId"), s.param(QStringLiteral("bookingId"))}});
                          })}));
    table.push_back(plain(QStringLiteral("/about"), QStringLiteral("AboutAppScreen")));
    table.push_back(Route::page(QStringLiteral("/registration"), [](const RouteState &s) {
        // The event's details arrive in the query, since the path has no parameters.
        return screen(QStringLiteral("EventRegistrationScreen"),
                      {{QStringLiteral("directusEventId"), s.queryOrNull(QStringLiteral("directusEventId"))},
                       {QStringLiteral("eventTitle"), s.queryOrNull(QStringLiteral("eventTitle"))},
                       {QStringLiteral("eventSlug"), s.queryOrNull(QStringLiteral("eventSlug"))},
                       {QStringLiteral("raceType"), s.queryOrNull(QStringLiteral("raceType"))}});
    }));
    table.push_back(plain(QStringLiteral("/my-registrations"), QStringLiteral("MyRegistrationsScreen")));
    table.push_back(plain(QStringLiteral("/profile"), QStringLiteral("ProfileViewScreen")));
    table.push_back(plain(QStringLiteral("/profile/edit"), QStringLiteral("ProfileEditScreen")));
    table.push_back(plain(QStringLiteral("/publishing"), QStringLiteral("PublishingHubScreen"),
                          {plain(QStringLiteral("social-queue"), QStringLiteral("SocialPublishQueueScreen")),
                           Route::page(QStringLiteral("compose/:kind"), [](const RouteState &s) {
                               // The singular "event" is expected here, unlike the "events" of
                               // /cabinet/my-content; any other kind opens the news form.
                               const bool event = s.param(QStringLiteral("kind")) == QStringLiteral("event");
                               return screen(event ? QStringLiteral("PublishingComposeEventScreen")
                                                   : QStringLiteral("PublishingComposeNewsScreen"),
                                             {{QStringLiteral("id"), s.queryOrNull(QStringLiteral("id"))}});
                           })}));
    // The pages under /admin are separate top-level routes and not children of the hub, unlike
    // those of /publishing.
    table.push_back(plain(QStringLiteral("/admin"), QStringLiteral("AdminHubScreen")));
    table.push_back(
        plain(QStringLiteral("/admin/portal-registrations"), QStringLiteral("AdminPortalRegistrationsScreen")));
    table.push_back(Route::page(QStringLiteral("/admin/content/:entity/edit/:id"), [](const RouteState &s) {
        // The entity has "news" as its fallback value, while the id has none.
        return screen(QStringLiteral("AdminEditContentScreen"),
                      {{QStringLiteral("entity"), s.param(QStringLiteral("entity"), QStringLiteral("news"))},
                       {QStringLiteral("id"), s.param(QStringLiteral("id"))}});
    }));
    table.push_back(Route::page(QStringLiteral("/admin/content/:entity"), [](const RouteState &s) {
        return screen(QStringLiteral("AdminContentListScreen"),
                      {{QStringLiteral("entity"), s.param(QStringLiteral("entity"), QStringLiteral("news"))}});
    }));
    table.push_back(plain(QStringLiteral("/admin/assign-role"), QStringLiteral("AdminAssignRoleScreen")));
    table.push_back(plain(QStringLiteral("/admin/author-requests"), QStringLiteral("AdminAuthorRequestsScreen")));
    table.push_back(plain(QStringLiteral("/admin/user-roles"), QStringLiteral("AdminUserRolesScreen")));
    table.push_back(plain(QStringLiteral("/feedback"), QStringLiteral("FeedbackScreen")));
    table.push_back(plain(QStringLiteral("/social"), QStringLiteral("SocialLinksScreen")));
    table.push_back(plain(QStringLiteral("/admin/feedback"), QStringLiteral("AdminFeedbackScreen")));
    return table;
}

// The environment must not be null, as the redirect dereferences it, and it must outlive the
// router. The caller owns the router returned.
std::unique_ptr<router::Router> VertaRouter::create(RouterEnvironment *environment, const QString &platformRoute,
                                                    router::RootNavigator *navigator)
{
    router::RouterOptions options;
    options.redirectLimit = redirectLimit;
    options.initialLocation = initialLocation(platformRoute);
    options.homeLocation = kHome;
    options.redirect = [environment](const router::RouteRequest &request) {
        return redirect(*environment, request.path);
    };
    auto result = std::make_unique<router::Router>(routes(environment), std::move(options), navigator);
    // Each change runs the redirect again for the current location, so signing out while on
    // /profile leads to /auth. Qt drops the connection when either object is destroyed.
    QObject::connect(environment, &RouterEnvironment::changed, result.get(), &router::Router::refresh);
    return result;
}

void VertaRouter::setEnvironment(RouterEnvironment *environment)
{
    // The pointer is borrowed: the environment has to live as long as the process's router, which
    // keeps using it for redirects and titles.
    processRouter().environment = environment;
}

void VertaRouter::setPlatformRoute(const QString &route)
{
    // Kept as given; initialLocation() interprets it when the router is built.
    processRouter().platformRoute = route;
}

router::RootNavigator *VertaRouter::rootNavigatorKey()
{
    // router() passes this same navigator to create(), so dialogs and pages share one root.
    return router::AppNavigation::processRootNavigator();
}

router::Router *VertaRouter::router()
{
    // The initialiser runs once, on the first call, and later calls return the same pointer.
    static router::Router *const instance = [] {
        ProcessRouter &state = processRouter();
        RouterEnvironment *environment = state.environment;
        if (!environment) {
            qCInfo(lcRouter).noquote() << QStringLiteral(
                "окружение маршрутизатора не задано: перенаправления отключены");
            // A new fallback reports that the locale is not initialised, so redirect() stops at
            // its first check and leaves every path alone.
            state.fallbackEnvironment = std::make_unique<SettableRouterEnvironment>();
            environment = state.fallbackEnvironment.get();
        }
        // Ownership is released on purpose of the static pointer: nothing here deletes the router,
        // so it lasts until the process ends.
        router::Router *r = create(environment, state.platformRoute, rootNavigatorKey()).release();
        // QML may claim a parentless object it is handed and garbage-collect it; explicit C++
        // ownership rules that out.
        QJSEngine::setObjectOwnership(r, QJSEngine::CppOwnership);
        return r;
    }();
    return instance;
}

} // namespace verta::app
