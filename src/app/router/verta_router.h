#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/router/navigation_router.h"
#include "platform/router/route_table.h"

class QObject;

namespace verta::router {
class RootNavigator;
}

namespace verta::app {

class RouterEnvironment;

// The application's router: its route table, the redirect to the language onboarding, to the
// sign-in pages or to home, the refresh of that redirect whenever the environment notifies, and
// the process-wide router with its root navigator.
class VertaRouter {
public:
    static constexpr int redirectLimit = 5;

    // "/home" for the platform's default route ("/" or an empty path); any other route unchanged.
    static QString initialLocation(const QString &platformRoute);

    // Where a navigation to `path` (the location's path, without query) goes instead, or none to
    // stay.
    static std::optional<QString> redirect(const RouterEnvironment &environment, const QString &path);

    // The route table, in the order its entries are tried. Pages take their titles from
    // `environment` (which must outlive the table; none: the default titles).
    static std::vector<router::Route> routes(const RouterEnvironment *environment = nullptr);

    // A router over the table with the redirect on `environment` (which must outlive it); the
    // redirect runs again whenever `environment` notifies. It starts at
    // initialLocation(platformRoute).
    static std::unique_ptr<router::Router> create(RouterEnvironment *environment,
                                                  const QString &platformRoute = QString(),
                                                  router::RootNavigator *navigator = nullptr);

    // The process-wide router. The environment and the platform's route are set before its first
    // use; it is created on first use and lives until the process ends.
    static void setEnvironment(RouterEnvironment *environment);
    static void setPlatformRoute(const QString &route);
    static router::Router *router();
    // The root navigator, labelled "root" (AppNavigation's): it shows dialogs, snack bars and
    // full-screen pages from outside any screen. It has a context once a view renders the router.
    static router::RootNavigator *rootNavigatorKey();
};

} // namespace verta::app
