/*
 * Forwards both QML properties to VertaRouter, so the first read of the router may be what builds
 * it.
 */
#include "app/router/app_navigation_qml.h"

#include "app/router/verta_router.h"

namespace verta::app {

AppNavigation::AppNavigation(QObject *parent)
    : QObject(parent)
{
}

router::Router *AppNavigation::router() const
{
    return VertaRouter::router();
}

router::RootNavigator *AppNavigation::rootNavigator() const
{
    return VertaRouter::rootNavigatorKey();
}

} // namespace verta::app
