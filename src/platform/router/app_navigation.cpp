#include "platform/router/app_navigation.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace verta::router {

AppNavigation::AppNavigation(QObject *parent) : QObject(parent) {}

RootNavigator *AppNavigation::processRootNavigator()
{
    static RootNavigator *const navigator = [] {
        auto *n = new RootNavigator(QStringLiteral("root"));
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
