#pragma once

#include <QUrl>
#include <functional>

namespace verta::launcher {

// The schemes a link from content (a Markdown body, an attachment) may be opened with:
// http, https and mailto.
bool isExternallyOpenableScheme(const QString &scheme);

// Hands `url` to the desktop's default application for its scheme (the browser, the mail
// program). Returns false when the desktop refused it.
bool openExternalUrl(const QUrl &url);

// Tests see the addresses that would be opened: while set, `opener` is called instead of the
// desktop and its answer returned (an empty function returns to the desktop).
void setUrlOpenerForTesting(std::function<bool(const QUrl &)> opener);

} // namespace verta::launcher
