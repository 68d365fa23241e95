#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace verta::app_update {

// Whether a release package may be downloaded from `packageUrl`: an https address, or one of the
// portal's own origin (scheme, host and port of `portalBaseUrl`). Anything else (plain http
// elsewhere, file:, ftp:, no host) is refused.
bool isAllowedPackageUrl(const QString &packageUrl, const QString &portalBaseUrl);

// The lower-case hex SHA-256 of a file; empty when it cannot be read.
QString sha256OfFile(const QString &path);

// Where an archive entry lands below `folder`, or none when its name is absolute, names a drive,
// holds a backslash-free ".." that climbs out of `folder`, is empty, or otherwise resolves outside
// `folder`. Backslashes count as separators, as they do where the package is installed.
std::optional<QString> packageEntryTarget(const QString &folder, const QString &entryName);

// Unpacks the ZIP file at `zipPath` into `folder` (created when missing). Every entry is checked
// before anything is written: an entry outside the folder (packageEntryTarget), a symbolic link, or
// an encrypted entry refuses the whole archive. While writing, a file whose checksum does not
// match its entry fails the unpacking. Throws verta::AppException naming the fault; `folder` may
// then hold part of the package, which the caller discards.
void extractPackage(const QString &zipPath, const QString &folder);

} // namespace verta::app_update
