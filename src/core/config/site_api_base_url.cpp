#include "core/config/site_api_base_url.h"

#include "config/build_settings.h"

#include <QUrl>

namespace verta::config {

QString siteApiBaseUrlFrom(const BuildSettings &settings)
{
    QString base = settings.brakmoorWebBaseUrl.trimmed();
    if (!base.isEmpty()) {
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        return base;
    }

    const QString fallback = settings.siteApiFallbackUrl.trimmed();
    if (fallback.isEmpty())
        return QString();
    const QUrl url(fallback, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return QString();

    // Rebuilt from its parts so that an IPv6 host keeps its brackets and nothing but the origin
    // survives (no user info, path, query or fragment).
    QUrl origin;
    origin.setScheme(url.scheme());
    origin.setHost(url.host());
    if (url.port() != -1)
        origin.setPort(url.port());
    return origin.toString(QUrl::FullyEncoded);
}

} // namespace verta::config
