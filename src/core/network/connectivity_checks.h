#pragma once

#include "core/config/directus_config.h"
#include "core/network/connectivity_source.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace verta::network {

// A report counts as having a network when it is empty (the platform cannot tell) or names any
// kind other than none.
bool reportHasNetwork(const ConnectivityReport &report);

// True only when a report is present, is not empty, and every kind in it is none.
bool isConnectivityOffline(const std::optional<ConnectivityReport> &report);

// Asks the connectivity source (by default the process-wide one) for its current report.
QCoro::Task<bool> hasNetworkInterface();
QCoro::Task<bool> hasNetworkInterface(ConnectivitySource &source);

// The HEAD probe of the content server: a fresh HTTP client per probe, HEAD to the base URL
// itself, every answer below 500 counts as reachable; a redirect is such an answer and is not
// followed. Without a configured content server the
// device counts as reachable and nothing is sent.
struct ReachabilityProbe {
    std::chrono::milliseconds connect{std::chrono::seconds(4)};
    std::chrono::milliseconds receive{std::chrono::seconds(4)};
    QNetworkAccessManager *manager = nullptr; // the shared one when null
};
QCoro::Task<bool> isDirectusReachable(); // the application container's directusConfigProvider
QCoro::Task<bool> isDirectusReachable(config::DirectusConfig config, ReachabilityProbe probe = {});

// hasNetworkInterface() and then, only when that is true, isDirectusReachable().
QCoro::Task<bool> isLikelyOnline();
QCoro::Task<bool> isLikelyOnline(ConnectivitySource &source, config::DirectusConfig config,
                                 ReachabilityProbe probe = {});

} // namespace verta::network
