#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace verta::app_update {

// One published release of the desktop build, as a release manifest describes it. Immutable.
struct AppReleaseInfo {
    int versionCode = 0;  // build number of the release, at least 1
    QString versionName;  // shown to the member, never empty
    QString packageUrl;   // the ZIP package, trimmed, never empty
    QString notes;        // release notes, possibly empty
    int minSupported = 1; // an installed build below it must update
    QString sha256;       // lower-case hex digest of the package; empty when the manifest gives none

    bool operator==(const AppReleaseInfo &) const = default;
};

// Reads a release manifest body. `windowsManifest` is true for the manifests meant for the
// Windows build: their package URL must not name an ".apk"; the general manifest's must name a
// ".zip". The package URL is `packageUrl`, else `apkUrl`. None for a body that is not a JSON
// object, a missing package URL, a version code below 1, an empty version name, a `versionCode`
// or `minSupported` that is present but not a number, and a `sha256` that is present but not 64
// hexadecimal digits.
std::optional<AppReleaseInfo> parseReleaseManifest(const QByteArray &body, bool windowsManifest);

} // namespace verta::app_update
