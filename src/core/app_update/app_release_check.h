#pragma once

#include "core/app_update/app_release_info.h"
#include "platform/http/http_client.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace verta::app_update {

// The time-outs of one manifest read.
struct ReleaseCheckTimeouts {
    std::chrono::milliseconds connect{std::chrono::seconds(10)};
    std::chrono::milliseconds receive{std::chrono::seconds(15)};
};

// Reads the portal's release manifests without a token: "/api/public/app-release?platform=windows",
// then "/download/app-release-windows.json", then "/download/app-release.json", each below the
// portal's base URL, and gives the first release found. A manifest that cannot be read or used
// (a status other than 200, a 5xx, a transport failure or time-out, an unusable body) is passed
// over silently. Each read has its own connect and receive time-outs.
class AppReleaseCheck {
public:
    using Timeouts = ReleaseCheckTimeouts;

    explicit AppReleaseCheck(QString portalBaseUrl, Timeouts timeouts = {}, QNetworkAccessManager *manager = nullptr);

    // The manifest addresses in the order they are tried.
    QStringList manifestUrls() const;

    // The first usable release, or none. Never fails.
    QCoro::Task<std::optional<AppReleaseInfo>> fetchLatest() const;
    // One manifest; `windowsManifest` selects the package rule (parseReleaseManifest). Never fails.
    QCoro::Task<std::optional<AppReleaseInfo>> fetchManifestUrl(QString url, bool windowsManifest) const;

private:
    QString m_base;
    Timeouts m_timeouts;
    http::HttpClient m_client;
};

} // namespace verta::app_update
