/*
 * Reads the content server's address out of the build settings into a value object whose absent
 * state means not configured.
 */
#include "core/config/directus_config.h"

#include "platform/appinfo/build_settings_provider.h"

#include "config/build_settings.h"

namespace verta::config {

DirectusConfig DirectusConfig::fromEnvironment()
{
    return fromSettings(appinfo::buildSettings());
}

DirectusConfig DirectusConfig::fromSettings(const BuildSettings &settings)
{
    return DirectusConfig(_emptyToNull(settings.directusUrl));
}

std::optional<QString> DirectusConfig::_emptyToNull(const QString &value)
{
    // Trimming comes first so that a setting of two spaces yields nullopt, not a blank URL.
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace verta::config
