#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

namespace verta::router {

// Finds the QML component of a screen by its name: "<folder>/<Name>.qml" in the first of the
// screen folders that has it; a screen that has no component yet is shown by the placeholder
// screen, which names it and lists its arguments. The application names the folders (each
// feature's screens, then the router's own components), its plain shell view and the placeholder
// on each engine's registry (of(engine)) before the engine shows the first screen (setLayout);
// until then every screen is unknown.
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

    QUrl placeholderUrl() const;

    // `screenFolders` are resource folders (":/Verta/Screens/News"), tried in order.
    void setLayout(QStringList screenFolders, QUrl shellView, QUrl placeholder);

    // The registry QML finds in `engine` (made there at the first ask, owned by the engine).
    static ScreenRegistry *of(QQmlEngine &engine);

private:
    QUrl ownUrl(const QString &screen) const;

    QStringList m_screenFolders;
    QUrl m_shellView;
    QUrl m_placeholder;
};

} // namespace verta::router
