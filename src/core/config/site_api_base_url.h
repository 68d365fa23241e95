#pragma once

#include <QString>

namespace verta::config {

struct BuildSettings;

// The site API's base URL, or empty text when none can be formed:
// - the trimmed BRAKMOOR_WEB_BASE_URL without any trailing "/" when it is not blank;
// - else the origin (scheme, host and an explicitly named port) of the trimmed site-API fallback
//   URL, when that parses and has a scheme and a host;
// - else empty text.
QString siteApiBaseUrlFrom(const BuildSettings &settings);

} // namespace verta::config
