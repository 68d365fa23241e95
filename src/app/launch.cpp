#include "app/launch.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include "app/qml_registration.h"

namespace verta::app {

int runApplication(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    prepareQmlEngine(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Verta/qml/VertaApp.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    return app.exec();
}

} // namespace verta::app
