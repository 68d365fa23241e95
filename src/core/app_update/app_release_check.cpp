/*
 * Looks for the latest release by reading the portal's manifests one after another until one
 * parses. Failures do not reach the caller: each read turns a bad status, an empty body or an
 * exception into no result, which moves the search on to the next address.
 */
#include "core/app_update/app_release_check.h"

namespace verta::app_update {

namespace {

http::ClientOptions clientOptions(const AppReleaseCheck::Timeouts &timeouts)
{
    http::ClientOptions options;
    // Statuses such as 404 come back as ordinary responses under this policy and are turned away
    // by the check for 200 in fetchManifestUrl.
    options.statusPolicy = http::StatusPolicy::Below500;
    options.timeouts.connect = timeouts.connect;
    options.timeouts.receive = timeouts.receive;
    return options;
}

} // namespace

AppReleaseCheck::AppReleaseCheck(QString portalBaseUrl, Timeouts timeouts, QNetworkAccessManager *manager)
    : m_base(portalBaseUrl.trimmed()), m_timeouts(timeouts), m_client(clientOptions(timeouts), manager)
{
    // The paths below begin with a slash, so trailing ones are cut from the base. A base made only
    // of slashes becomes empty, and fetchManifestUrl then gives none without sending a request.
    while (m_base.endsWith(QLatin1Char('/')))
        m_base.chop(1);
}

QStringList AppReleaseCheck::manifestUrls() const
{
    return {m_base + QStringLiteral("/api/public/app-release?platform=windows"),
            m_base + QStringLiteral("/download/app-release-windows.json"),
            m_base + QStringLiteral("/download/app-release.json")};
}

QCoro::Task<std::optional<AppReleaseInfo>> AppReleaseCheck::fetchLatest() const
{
    const QStringList urls = manifestUrls();
    for (const QString &url : urls) {
        QCoro::Task<std::optional<AppReleaseInfo>> reading =
            fetchManifestUrl(url, url.contains(QLatin1String("windows")));
        std::optional<AppReleaseInfo> release = co_await std::move(reading);
        // The first usable manifest wins even if a later one names a higher version; the later
        // ones are not requested.
        if (release)
            co_return release;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<AppReleaseInfo>> AppReleaseCheck::fetchManifestUrl(QString url, bool windowsManifest) const
{
    if (m_base.isEmpty())
        co_return std::nullopt;
    http::Request request;
    request.path = url;
    // Asks caches on the way to check with the server before answering from a stored copy.
    request.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache")});
    try {
        QCoro::Task<http::Response> sending = m_client.send(std::move(request));
        const http::Response response = co_await std::move(sending);
        if (response.status != 200 || response.body.isEmpty())
            co_return std::nullopt;
        co_return parseReleaseManifest(response.body, windowsManifest);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace verta::app_update
