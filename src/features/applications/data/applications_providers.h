#pragma once

#include "platform/state/provider_container.h"

#include <QString>

namespace verta::config {
struct BuildSettings;
}

namespace verta::applications {

// The applications API's base URL: the trimmed APPLICATIONS_API_BASE_URL without its trailing
// "/" when that is set (only slashes give ""), else the portal's base URL + "/api/applications/v1".
QString resolveApplicationsApiBaseUrl(const config::BuildSettings &settings);
QString resolveApplicationsApiBaseUrl();

// resolveApplicationsApiBaseUrl() of the settings in effect. Plain; every screen that loads or
// sends makes its own client on it.
extern const state::Provider<QString> applicationsApiBaseUrlProvider;

} // namespace verta::applications
