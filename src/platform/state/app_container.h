#pragma once

#include "platform/state/provider_container.h"

#include <vector>

namespace verta::app {

// The application-wide state container: made at first use, it lives until the process ends.
// Screens and controllers outside a provider reach the providers through it. It sits with the
// container itself so that every layer above can reach it; the namespace is the application's.
state::ProviderContainer &appContainer();

// Tests start over with a fresh container, optionally with overrides. The old container and
// everything it held are disposed.
void resetAppContainerForTesting(std::vector<state::Override> overrides = {});

} // namespace verta::app
