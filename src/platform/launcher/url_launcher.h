#pragma once

#include "platform/state/provider_container.h"

#include <QUrl>
#include <memory>

namespace verta::launcher {

// The schemes a link from content (a Markdown body, an attachment) may be opened with:
// http, https and mailto.
bool isExternallyOpenableScheme(const QString &scheme);

// Hands addresses to the desktop's default application for their scheme (the browser, the mail
// program). Tests give their own through urlOpenerProvider.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the address was refused.
    virtual bool open(const QUrl &url) = 0;
};

// The desktop's opener (QDesktopServices).
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override;
};

// The application's opener; without an override, the desktop's.
extern const state::Provider<std::shared_ptr<UrlOpener>> urlOpenerProvider;

} // namespace verta::launcher
