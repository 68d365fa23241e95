#pragma once

#include <QString>
#include <memory>

#include "core/config/directus_config.h"
#include "core/network/connectivity.h"
#include "core/network/connectivity_source.h"
#include "core/network/directus_client.h"
#include "platform/state/provider_container.h"

namespace verta::network {

// The content-server configuration of the container's build settings, read once; readers take
// it when they are made.
extern const state::Provider<config::DirectusConfig> directusConfigProvider;
// The one content-server client of the application, made from directusConfigProvider.
extern const state::Provider<std::shared_ptr<DirectusClient>> directusClientProvider;
// The site API's base URL, or empty text when none can be formed.
extern const state::Provider<QString> siteApiBaseUrlProvider;
// The connectivity source the composition root hands down (app::AppServices::Options) or a test
// sets; none: the platform's (systemConnectivitySourceProvider). Read through connectivitySource()
// or the store (connectivityProvider).
extern const state::StateProvider<std::shared_ptr<ConnectivitySource>> connectivitySourceProvider;
// The platform's source of the container, made at first use.
extern const state::Provider<std::shared_ptr<ConnectivitySource>> systemConnectivitySourceProvider;
// The connectivity store, following the source in effect: the container's connectivitySourceProvider
// or, for a container without one, the application container's store (one connection per process).
// Screens take it once and follow its offline property.
extern const state::Provider<std::shared_ptr<Connectivity>> connectivityProvider;
// The store's reports as a stream, starting with the current one, for the lists that still listen
// to them; disposed when nothing watches it.
extern const state::StreamProvider<ConnectivityReport> connectivityListProvider;

} // namespace verta::network
