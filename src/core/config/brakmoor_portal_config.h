#pragma once

#include <QString>

namespace verta::config {

struct BuildSettings;

// The base URL of the community portal's site API.
class BrakmoorPortalConfig {
public:
    // From the build-time settings in effect.
    static QString baseUrl();
    // The trimmed BRAKMOOR_WEB_BASE_URL, or the built-in portal origin when that is blank; one
    // trailing "/" (only one) is removed.
    static QString baseUrl(const BuildSettings &settings);
};

} // namespace verta::config
