#pragma once

#include <QString>

namespace verta::appinfo {

// The installed application's version information: the version name and the build number, both
// fixed when the application was built.
struct AppVersionInfo {
    QString versionName; // "1.0.0"
    QString buildNumber; // "1"

    // The information of this build (the build-time settings in effect).
    static AppVersionInfo current();

    // "<version name>+<build number>".
    QString label() const { return versionName + QLatin1Char('+') + buildNumber; }
};

} // namespace verta::appinfo
