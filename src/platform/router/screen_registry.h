#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace verta::router {

// Finds the QML component of a screen by its name: "<folder>/<Name>.qml" in the first of the
// screen folders that has it; a screen that has no component yet is shown by the placeholder
// screen, which names it and lists its arguments. The application names the folders (each
// feature's screens, then the router's own components), its plain shell view and the placeholder
// once at start, before the first screen is shown (setLayout); until then every screen is
// unknown.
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

    // `screenFolders` are resource folders (":/Verta/News/presentation"), tried in order.
    static void setLayout(QStringList screenFolders, QUrl shellView, QUrl placeholder);

private:
    static QUrl ownUrl(const QString &screen);
};

} // namespace verta::router
