#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"

namespace verta::app {

// QML's way to the process-wide router: `AppNavigation.router` for the root view and for screens
// that navigate, `AppNavigation.rootNavigator` for dialogs and snack bars.
class AppNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(verta::router::Router *router READ router CONSTANT)
    Q_PROPERTY(verta::router::RootNavigator *rootNavigator READ rootNavigator CONSTANT)

public:
    explicit AppNavigation(QObject *parent = nullptr);
    router::Router *router() const;
    router::RootNavigator *rootNavigator() const;
};

} // namespace verta::app
