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

struct Layout {
    QStringList screenFolders;
    QUrl shellView;
    QUrl placeholder;
};

Layout &layout()
{
    static Layout l;
    return l;
}

QUrl resourceUrl(const QString &folder, const QString &name)
{
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".qml");
    if (!QFile::exists(path))
        return {};
    return QUrl(QStringLiteral("qrc") + path);
}

} // namespace

ScreenRegistry::ScreenRegistry(QObject *parent) : QObject(parent) {}

QUrl ScreenRegistry::ownUrl(const QString &screen)
{
    if (!isScreenName(screen))
        return {};
    for (const QString &folder : std::as_const(layout().screenFolders)) {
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
    return url.isEmpty() ? layout().shellView : url;
}

bool ScreenRegistry::hasScreen(const QString &screen) const
{
    return !ownUrl(screen).isEmpty();
}

QUrl ScreenRegistry::placeholderUrl()
{
    return layout().placeholder;
}

void ScreenRegistry::setLayout(QStringList screenFolders, QUrl shellView, QUrl placeholder)
{
    layout() = Layout{std::move(screenFolders), std::move(shellView), std::move(placeholder)};
}

} // namespace verta::router
