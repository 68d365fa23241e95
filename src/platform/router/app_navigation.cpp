/*
 * Connects QML and the objects it makes with the router and the root navigator; the router is
 * looked up through the object's own engine, while the navigator is one for the whole process.
 */
#include "platform/router/app_navigation.h"

#include <QJSEngine>
#include <QQmlEngine>

#include "platform/router/router_page.h"
#include "platform/router/router_page_stack.h"

namespace verta::router {

AppNavigation::AppNavigation(QObject *parent) : QObject(parent) {}

bool AppNavigation::back(RouterPage *page) const
{
    // The page gets the first chance to close; the router pops only when it did not, so one call
    // never removes two pages.
    if (page && page->close())
        return true;
    Router *const current = router();
    return current && current->pop();
}

RootNavigator *AppNavigation::processRootNavigator()
{
    static RootNavigator *const navigator = [] {
        auto *n = new RootNavigator(QStringLiteral("root"));
        // The navigator has no parent and is shared by every engine, so no engine's garbage
        // collector may own it.
        QJSEngine::setObjectOwnership(n, QJSEngine::CppOwnership);
        return n;
    }();
    return navigator;
}

AppNavigation *AppNavigation::of(QQmlEngine &engine)
{
    return engine.singletonInstance<AppNavigation *>(qmlTypeId("Verta.Platform", 1, 0, "AppNavigation"));
}

Router *AppNavigation::routerOf(const QObject *object)
{
    QQmlEngine *engine = object ? qmlEngine(object) : nullptr;
    AppNavigation *navigation = engine ? of(*engine) : nullptr;
    return navigation ? navigation->router() : nullptr;
}

} // namespace verta::router
