#pragma once

#include <QString>

namespace verta::deeplink {

// The outcome of registering the application as the handler of its link scheme.
struct SchemeRegistration {
    bool ok = false;      // the registration is in place
    bool changed = false; // something had to be written for it
    QString error;        // why it is not in place
};

// Makes `executablePath` (absolute) the handler of links of `scheme` for the current user, so the
// system starts it with the link as its argument. Linux: a desktop entry "<scheme>.desktop" under
// $XDG_DATA_HOME/applications (default ~/.local/share/applications) and the default handler of
// x-scheme-handler/<scheme> in $XDG_CONFIG_HOME/mimeapps.list (default ~/.config). Windows:
// HKEY_CURRENT_USER\Software\Classes\<scheme>. Files and values that already hold the right
// content are not written again.
SchemeRegistration registerUrlScheme(const QString &scheme, const QString &executablePath,
                                     const QString &displayName = QStringLiteral("Verta"));

// A scheme as URLs allow it: a letter, then letters, digits, "+", "-" or ".".
bool isValidScheme(const QString &scheme);

// The pieces of the Linux registration.
namespace xdg {
// The executable as one quoted argument of a desktop entry's Exec key, with the escapes of the
// quoting rules and of the key file's string values applied.
QString quotedExecArgument(const QString &executablePath);
// The whole desktop entry.
QString desktopEntry(const QString &scheme, const QString &executablePath, const QString &displayName);
// `existing` (the content of a mimeapps.list, possibly empty) with `desktopId` as the default
// application of x-scheme-handler/<scheme>; everything else is kept as it was.
QString withDefaultHandler(const QString &existing, const QString &scheme, const QString &desktopId);
} // namespace xdg

} // namespace verta::deeplink
