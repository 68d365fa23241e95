#include "platform/router/screen_registry.h"

#include <QFile>
#include <QRegularExpression>

namespace verta::router {

namespace {

bool isScreenName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    return pattern.match(name).hasMatch();
}

QUrl resourceUrl(const QString &folder, const QString &name)
{
    const QString path = QStringLiteral("/Verta/qml/") + folder + QLatin1Char('/') + name + QStringLiteral(".qml");
    if (!QFile::exists(QLatin1Char(':') + path))
        return {};
    return QUrl(QStringLiteral("qrc:") + path);
}

} // namespace

ScreenRegistry::ScreenRegistry(QObject *parent)
    : QObject(parent)
{
}

QUrl ScreenRegistry::ownUrl(const QString &screen)
{
    if (!isScreenName(screen))
        return {};
    QUrl url = resourceUrl(QStringLiteral("screens"), screen);
    if (url.isEmpty())
        url = resourceUrl(QStringLiteral("router"), screen);
    return url;
}

QUrl ScreenRegistry::screenUrl(const QString &screen) const
{
    const QUrl url = ownUrl(screen);
    return url.isEmpty() ? placeholderUrl() : url;
}

QUrl ScreenRegistry::shellUrl(const QString &screen) const
{
    const QUrl url = ownUrl(screen);
    return url.isEmpty() ? QUrl(QStringLiteral("qrc:/Verta/qml/router/RouterShellView.qml")) : url;
}

bool ScreenRegistry::hasScreen(const QString &screen) const
{
    return !ownUrl(screen).isEmpty();
}

QUrl ScreenRegistry::placeholderUrl()
{
    return QUrl(QStringLiteral("qrc:/Verta/qml/screens/PlaceholderScreen.qml"));
}

} // namespace verta::router
