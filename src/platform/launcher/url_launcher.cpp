/*
 * open() applies no scheme filter of its own and passes on whatever address it gets, so a caller
 * that opens links from content must ask isExternallyOpenableScheme first.
 */
#include "platform/launcher/url_launcher.h"

#include <QDesktopServices>

namespace verta::launcher {

bool isExternallyOpenableScheme(const QString &scheme)
{
    const QString s = scheme.toLower();
    return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("mailto");
}

bool DesktopUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

const state::Provider<std::shared_ptr<UrlOpener>> urlOpenerProvider{
    QStringLiteral("urlOpenerProvider"),
    [](state::Ref) -> std::shared_ptr<UrlOpener> { return std::make_shared<DesktopUrlOpener>(); }};

} // namespace verta::launcher
