/*
 * Lays environment values over a copy of the build settings, driven by a table that pairs each
 * name with the field it replaces; a setting outside the table cannot be overridden.
 */
#include "config/build_settings.h"

#include <QProcessEnvironment>

namespace verta::config {

BuildSettings BuildSettings::withRunTimeOverrides(BuildSettings base, const QProcessEnvironment &environment,
                                                  QStringList *applied)
{
    const std::pair<const char *, QString BuildSettings::*> overridable[] = {
        {"SUPABASE_URL", &BuildSettings::supabaseUrl},
        {"SUPABASE_ANON_KEY", &BuildSettings::supabaseAnonKey},
        {"DIRECTUS_URL", &BuildSettings::directusUrl},
        {"BRAKMOOR_WEB_BASE_URL", &BuildSettings::brakmoorWebBaseUrl},
        {"ECOSYSTEM_API_BASE_URL", &BuildSettings::ecosystemApiBaseUrl},
    };
    for (const auto &[name, field] : overridable) {
        // An unset variable reads as empty text, so unset and blank are treated alike: three
        // spaces trim to nothing and the base value stays.
        const QString value = environment.value(QStringLiteral("VERTA_") + QLatin1String(name)).trimmed();
        if (value.isEmpty())
            continue;
        base.*field = value;
        // Names are added without the "VERTA_" prefix, after anything the list already holds.
        if (applied)
            applied->append(QLatin1String(name));
    }
    return base;
}

} // namespace verta::config
