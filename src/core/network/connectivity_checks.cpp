/*
 * Judges whether the device is online in two stages: what a connectivity source reports, then
 * whether the content server answers a HEAD request. isLikelyOnline() runs them in that order and
 * skips the request when there is no network. The overloads without parameters fill in the
 * container's source and configuration; the others take them from the caller.
 */
#include "core/network/connectivity_checks.h"

#include "core/core_logging.h"
#include "core/network/network_providers.h"
#include "platform/state/app_container.h"
#include "platform/errors/errors.h"
#include "platform/http/http_client.h"

#include <QPointer>

namespace verta::network {

bool reportHasNetwork(const ConnectivityReport &report)
{
    if (report.isEmpty())
        return true;
    // One real kind is enough: [none, wifi] has a network, [none] has not.
    for (ConnectionKind kind : report)
        if (kind != ConnectionKind::None)
            return true;
    return false;
}

bool isConnectivityOffline(const std::optional<ConnectivityReport> &report)
{
    return report.has_value() && !report->isEmpty() && !reportHasNetwork(*report);
}

QCoro::Task<bool> hasNetworkInterface()
{
    return hasNetworkInterface(connectivitySource());
}

// The caller keeps the source alive until the task ends, since the source's own pending task may
// still use it.
QCoro::Task<bool> hasNetworkInterface(ConnectivitySource &source)
{
    QCoro::Task<ConnectivityReport> pending = source.checkConnectivity();
    const ConnectivityReport report = co_await std::move(pending);
    co_return reportHasNetwork(report);
}

QCoro::Task<bool> isDirectusReachable()
{
    return isDirectusReachable(app::appContainer().read(directusConfigProvider));
}

QCoro::Task<bool> isDirectusReachable(config::DirectusConfig config, ReachabilityProbe probe)
{
    const QString url = config.baseUrl().value_or(QString()).trimmed();
    if (url.isEmpty())
        co_return true; // an unconfigured content server does not make the device count as offline

    http::ClientOptions options;
    options.timeouts = http::Timeouts{probe.connect, probe.receive, std::chrono::milliseconds(0)};
    // An answer such as 404 still proves that the server is there, so it has to arrive as a
    // response and not as an exception.
    options.statusPolicy = http::StatusPolicy::Below500;
    const http::HttpClient client(options, probe.manager);
    // The first answer is the verdict: the content server redirects its root to its admin
    // pages, whose health says nothing about the items.
    http::Request firstAnswerOnly;
    firstAnswerOnly.followRedirects = false;
    QCoro::Task<http::Response> pending = client.head(url, std::move(firstAnswerOnly));
    try {
        const http::Response response = co_await std::move(pending);
        qCInfo(lcConnectivity).noquote() << QStringLiteral("directus HEAD ") + url + QStringLiteral(" → ")
                                                + QString::number(response.status);
        // A 302 or 404 gives true and a 503 false; a status of 0 is no answer at all.
        co_return response.status > 0 && response.status < 500;
    } catch (const std::exception &e) {
        qCWarning(lcConnectivity).noquote()
            << QStringLiteral("directus unreachable ") + url + QStringLiteral(": ") + errorText(e);
    } catch (...) {
        qCWarning(lcConnectivity).noquote()
            << QStringLiteral("directus unreachable ") + url + QStringLiteral(": Unknown error");
    }
    // Both handlers end here: a failed probe is a verdict of false, so the caller needs no
    // handling of transport errors.
    co_return false;
}

QCoro::Task<bool> isLikelyOnline()
{
    return isLikelyOnline(connectivitySource(), app::appContainer().read(directusConfigProvider));
}

// The configuration and the probe are taken by value because they are used after the first
// suspension, when a temporary of the caller would be gone.
QCoro::Task<bool> isLikelyOnline(ConnectivitySource &source, config::DirectusConfig config, ReachabilityProbe probe)
{
    QCoro::Task<bool> interface = hasNetworkInterface(source);
    const bool hasNetwork = co_await std::move(interface);
    if (!hasNetwork)
        co_return false;
    QCoro::Task<bool> reachable = isDirectusReachable(std::move(config), probe);
    const bool result = co_await std::move(reachable);
    co_return result;
}

} // namespace verta::network
