/*
 * Turns a screen name into the URL of its QML component by probing the configured folders. The
 * public lookups go through ownUrl, whose empty URL means a malformed name or no matching file;
 * each then falls back to the placeholder, the plain shell view or false. Nothing is cached, so
 * setLayout takes effect at the next lookup.
 */
#include "platform/router/screen_registry.h"

#include <QFile>
#include <QQmlEngine>
#include <QRegularExpression>

namespace verta::router {

namespace {

bool isScreenName(const QString &name)
{
    // The name becomes part of a path: "News_2" passes, while "../News" and "2News" do not.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch();
}

QUrl resourceUrl(const QString &folder, const QString &name)
{
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".qml");
    if (!QFile::exists(path))
        return {};
    // QFile takes ":/Folder/Feed.qml", but the QML engine needs the URL form
    // "qrc:/Folder/Feed.qml".
    return QUrl(QStringLiteral("qrc") + path);
}

} // namespace

ScreenRegistry::ScreenRegistry(QObject *parent) : QObject(parent) {}

QUrl ScreenRegistry::ownUrl(const QString &screen) const
{
    if (!isScreenName(screen))
        return {};
    for (const QString &folder : std::as_const(m_screenFolders)) {
        const QUrl url = resourceUrl(folder, screen);
        if (!url.isEmpty())
            return url;
    }
    return {};
}

QUrl ScreenRegistry::screenUrl(const QString &screen) const
{
    const QUrl url = ownUrl(screen);
    return url.isEmpty() ? placeholderUrl() : url;
}

QUrl ScreenRegistry::shellUrl(const QString &screen) const
{
    const QUrl url = ownUrl(screen);
    return url.isEmpty() ? m_shellView : url;
}

bool ScreenRegistry::hasScreen(const QString &screen) const
{
    return !ownUrl(screen).isEmpty();
}

QUrl ScreenRegistry::placeholderUrl() const
{
    return m_placeholder;
}

void ScreenRegistry::setLayout(QStringList screenFolders, QUrl shellView, QUrl placeholder)
{
    m_screenFolders = std::move(screenFolders);
    m_shellView = std::move(shellView);
    m_placeholder = std::move(placeholder);
}

ScreenRegistry *ScreenRegistry::of(QQmlEngine &engine)
{
    return engine.singletonInstance<ScreenRegistry *>(qmlTypeId("Verta.Platform", 1, 0, "ScreenRegistry"));
}

} // namespace verta::router
