#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQmlEngine;

#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"

namespace verta::router {

// The router and the root navigator, for QML and for the objects QML makes:
// `AppNavigation.router` for the root view and for screens that navigate,
// `AppNavigation.rootNavigator` for dialogs and snack bars, and `AppNavigation.back(page)` for a
// screen's back arrow.
//
// The root navigator, labelled "root", is made at first use and lives until the process ends
// (owned by C++). The router is the application's: the root view names where it comes from on
// its engine's navigation (of(engine)->setRouterSource) before QML first asks; until then
// `router` is null.
class AppNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(verta::router::Router *router READ router CONSTANT)
    Q_PROPERTY(verta::router::RootNavigator *rootNavigator READ rootNavigator CONSTANT)
    Q_MOC_INCLUDE("platform/router/router_page.h")
    Q_MOC_INCLUDE("platform/router/router_page_stack.h")

public:
    explicit AppNavigation(QObject *parent = nullptr);
    Router *router() const { return m_routerSource ? m_routerSource() : nullptr; }
    RootNavigator *rootNavigator() const { return processRootNavigator(); }
    void setRouterSource(std::function<Router *()> source) { m_routerSource = std::move(source); }

    // Leaves `page` without a result: closes it, or, when it is null or cannot be closed (already
    // gone, or the only page of its navigator, as the first page of the shell's branch), pops the
    // router's top page. Returns whether a page went.
    Q_INVOKABLE bool back(verta::router::RouterPage *page) const;

    static RootNavigator *processRootNavigator();
    // The navigation QML finds in `engine` (made there at the first ask, owned by the engine).
    static AppNavigation *of(QQmlEngine &engine);
    // The router of the engine that made `object` (a screen's state), or null outside QML.
    static Router *routerOf(const QObject *object);

private:
    std::function<Router *()> m_routerSource;
};

} // namespace verta::router
