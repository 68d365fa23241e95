#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"

namespace verta::router {

// The process-wide router and root navigator, for code outside any screen and for QML:
// `AppNavigation.router` for the root view and for screens that navigate,
// `AppNavigation.rootNavigator` for dialogs and snack bars.
//
// The root navigator, labelled "root", is made at first use and lives until the process ends
// (owned by C++). The router is the application's: the application names where it comes from
// once at start (setRouterSource), before QML first asks; until then `router` is null.
class AppNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(verta::router::Router *router READ router CONSTANT)
    Q_PROPERTY(verta::router::RootNavigator *rootNavigator READ rootNavigator CONSTANT)

public:
    explicit AppNavigation(QObject *parent = nullptr);
    Router *router() const { return processRouter(); }
    RootNavigator *rootNavigator() const { return processRootNavigator(); }

    static RootNavigator *processRootNavigator();
    static Router *processRouter();
    static void setRouterSource(std::function<Router *()> source);
};

} // namespace verta::router
