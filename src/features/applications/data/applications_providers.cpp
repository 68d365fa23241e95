/*
 * Decides which base URL the applications API is reached on, preferring an explicit setting over
 * the portal's address.
 */
#include "features/applications/data/applications_providers.h"

#include "platform/appinfo/build_settings_provider.h"

#include "config/build_settings.h"
#include "core/config/brakmoor_portal_config.h"

namespace verta::applications {

QString resolveApplicationsApiBaseUrl(const config::BuildSettings &settings)
{
    QString url = settings.applicationsApiBaseUrl.trimmed();
    if (!url.isEmpty()) {
        // Strips every trailing slash, so "///" becomes "". That empty text is returned as it is,
        // because the choice against the portal's address was made before stripping.
        while (url.endsWith(QLatin1Char('/')))
            url.chop(1);
        return url;
    }
    return config::BrakmoorPortalConfig::baseUrl(settings) + QStringLiteral("/api/applications/v1");
}

QString resolveApplicationsApiBaseUrl()
{
    return resolveApplicationsApiBaseUrl(appinfo::buildSettings());
}

const state::Provider<QString> applicationsApiBaseUrlProvider{
    QStringLiteral("applicationsApiBaseUrlProvider"), [](state::Ref) { return resolveApplicationsApiBaseUrl(); }};

} // namespace verta::applications
