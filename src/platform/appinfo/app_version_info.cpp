/*
 * Fills the version information from the settings in effect, so a run-time override of either
 * value shows here too.
 */
#include "platform/appinfo/app_version_info.h"

#include "platform/appinfo/build_settings_provider.h"

#include "config/build_settings.h"

namespace verta::appinfo {

AppVersionInfo AppVersionInfo::current()
{
    const config::BuildSettings settings = appinfo::buildSettings();
    return AppVersionInfo{settings.appVersion, settings.buildNumber};
}

} // namespace verta::appinfo
