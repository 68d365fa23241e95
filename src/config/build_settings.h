#pragma once

#include <QString>
#include <QStringList>

class QProcessEnvironment;

namespace verta::config {

// Values fixed when the application was built (CMake cache variables); the service addresses and
// the anonymous key can be overridden when the program starts (withRunTimeOverrides()).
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

    // `base` with each service address and the anonymous key replaced by its run-time override,
    // the environment variable named "VERTA_" and the setting's name (VERTA_SUPABASE_URL,
    // VERTA_SUPABASE_ANON_KEY, VERTA_DIRECTUS_URL, VERTA_BRAKMOOR_WEB_BASE_URL,
    // VERTA_ECOSYSTEM_API_BASE_URL), trimmed, when it is set and not blank. The values go through
    // the same checks as the compiled ones where they are read. `applied`, when given, receives
    // the names of the settings replaced.
    static BuildSettings withRunTimeOverrides(BuildSettings base, const QProcessEnvironment &environment,
                                              QStringList *applied = nullptr);
};

} // namespace verta::config
