#include "platform/router/app_navigation.h"

#include <QJSEngine>

namespace verta::router {

namespace {
std::function<Router *()> &routerSource()
{
    static std::function<Router *()> source;
    return source;
}
} // namespace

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

Router *AppNavigation::processRouter()
{
    const std::function<Router *()> &source = routerSource();
    return source ? source() : nullptr;
}

void AppNavigation::setRouterSource(std::function<Router *()> source)
{
    routerSource() = std::move(source);
}

} // namespace verta::router
