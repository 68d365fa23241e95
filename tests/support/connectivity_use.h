#pragma once

#include "core/network/connectivity_source.h"
#include "core/network/network_providers.h"
#include "platform/state/app_container.h"

#include <memory>

namespace verta::testing {

// Makes `source` (kept by the caller; none: the platform's) the connectivity source of
// `container` (none: the application's container of the moment).
inline void useConnectivity(network::ConnectivitySource *source, state::ProviderContainer *container = nullptr)
{
    state::ProviderContainer &c = container ? *container : app::appContainer();
    c.notifier(network::connectivitySourceProvider)
        ->set(std::shared_ptr<network::ConnectivitySource>(std::shared_ptr<void>(), source));
}

// The same as an override for a container of the test's own.
inline state::Override connectivityOverride(network::ConnectivitySource &source)
{
    return network::connectivitySourceProvider.overrideWithValue(
        std::shared_ptr<network::ConnectivitySource>(std::shared_ptr<void>(), &source));
}

} // namespace verta::testing
