#pragma once

#include <QString>

namespace verta::config {

// Values fixed when the application was built (CMake cache variables).
// Nothing here is read from files or the environment at run time.
struct BuildSettings {
    QString portalOrigin;
    QString supabaseUrl;
    QString supabaseAnonKey;
    QString directusUrl;
    QString brakmoorWebBaseUrl;
    QString ecosystemApiBaseUrl;
    QString updateManifestUrl;
    QString applicationsApiBaseUrl;
    QString authEmailRedirectUrl;
    QString siteApiFallbackUrl;
    QString appVersion;  // the version name ("1.0.0")
    QString buildNumber; // the build number ("1")

    // The values compiled into this build. The settings in effect are the application container's
    // (appinfo::buildSettingsProvider): these, unless the container was given others.
    static const BuildSettings &compiled();
};

} // namespace verta::config
