/*
 * Picks the address for the e-mail sign-in link from the build settings, falling back to a fixed
 * callback.
 */
#include "core/config/auth_redirect_config.h"

#include "platform/appinfo/build_settings_provider.h"

#include "config/build_settings.h"

namespace verta::config {

QString AuthRedirectConfig::defaultCallback()
{
    return QStringLiteral("com.example.verta://login-callback/");
}

QString AuthRedirectConfig::emailRedirectToForPlatform()
{
    return emailRedirectToForPlatform(appinfo::buildSettings());
}

QString AuthRedirectConfig::emailRedirectToForPlatform(const BuildSettings &settings)
{
    // Trimming comes before the test, so a setting of spaces alone also gives the default
    // callback.
    const QString url = settings.authEmailRedirectUrl.trimmed();
    return url.isEmpty() ? defaultCallback() : url;
}

} // namespace verta::config
