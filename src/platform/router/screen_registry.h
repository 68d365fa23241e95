#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace verta::router {

// Finds the QML component of a screen by its name: "qrc:/Verta/qml/screens/<Name>.qml", then the
// router's own components ("qrc:/Verta/qml/router/<Name>.qml"); a screen that has no component
// yet is shown by the placeholder screen, which names it and lists its arguments.
class ScreenRegistry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ScreenRegistry(QObject *parent = nullptr);

    // The component for `screen`, or the placeholder's.
    Q_INVOKABLE QUrl screenUrl(const QString &screen) const;
    // The component for a shell page: the named shell view, or the router's plain shell view
    // (which shows the branch unchanged).
    Q_INVOKABLE QUrl shellUrl(const QString &screen) const;
    // Whether `screen` has a component of its own.
    Q_INVOKABLE bool hasScreen(const QString &screen) const;

    static QUrl placeholderUrl();

private:
    static QUrl ownUrl(const QString &screen);
};

} // namespace verta::router
