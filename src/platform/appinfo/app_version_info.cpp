#include "platform/appinfo/app_version_info.h"

#include "config/build_settings.h"

namespace verta::appinfo {

AppVersionInfo AppVersionInfo::current()
{
    const config::BuildSettings &settings = config::BuildSettings::current();
    return AppVersionInfo{settings.appVersion, settings.buildNumber};
}

} // namespace verta::appinfo
