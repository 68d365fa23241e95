#include "platform/launcher/url_launcher.h"

#include <QDesktopServices>

namespace verta::launcher {

namespace {
std::function<bool(const QUrl &)> &testOpener()
{
    static std::function<bool(const QUrl &)> opener;
    return opener;
}
} // namespace

bool isExternallyOpenableScheme(const QString &scheme)
{
    const QString s = scheme.toLower();
    return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("mailto");
}

bool openExternalUrl(const QUrl &url)
{
    if (const auto &opener = testOpener())
        return opener(url);
    return QDesktopServices::openUrl(url);
}

void setUrlOpenerForTesting(std::function<bool(const QUrl &)> opener)
{
    testOpener() = std::move(opener);
}

} // namespace verta::launcher
