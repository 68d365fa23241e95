#pragma once

#include <QString>
#include <memory>

#include "core/config/directus_config.h"
#include "core/network/connectivity_source.h"
#include "core/network/directus_client.h"
#include "platform/state/provider_container.h"

namespace verta::network {

// The content-server configuration of this build.
extern const state::Provider<config::DirectusConfig> directusConfigProvider;
// The one content-server client of the application, made from directusConfigProvider.
extern const state::Provider<std::shared_ptr<DirectusClient>> directusClientProvider;
// The site API's base URL, or empty text when none can be formed.
extern const state::Provider<QString> siteApiBaseUrlProvider;
// The connectivity source the composition root hands down (app::AppServices::Options) or a test
// sets; none: the platform's (systemConnectivitySourceProvider). Read through connectivitySource().
extern const state::StateProvider<std::shared_ptr<ConnectivitySource>> connectivitySourceProvider;
// The platform's source of the container, made at first use.
extern const state::Provider<std::shared_ptr<ConnectivitySource>> systemConnectivitySourceProvider;
// The platform's connectivity reports, starting with the source's current one; disposed when
// nothing watches it.
extern const state::StreamProvider<ConnectivityReport> connectivityListProvider;

} // namespace verta::network
