/*
 * Resolves the portal's base URL from build settings, with a fallback when the first one is blank.
 */
#include "core/config/brakmoor_portal_config.h"

#include "platform/appinfo/build_settings_provider.h"

#include "config/build_settings.h"

namespace verta::config {

QString BrakmoorPortalConfig::baseUrl()
{
    return baseUrl(appinfo::buildSettings());
}

QString BrakmoorPortalConfig::baseUrl(const BuildSettings &settings)
{
    QString url = settings.brakmoorWebBaseUrl.trimmed();
    if (url.isEmpty())
        url = settings.portalOrigin.trimmed();
    // With both settings blank, url is empty, endsWith is false and empty text is returned.
    if (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace verta::config
