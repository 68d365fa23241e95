#pragma once

#include "config/build_settings.h"
#include "platform/state/provider_container.h"

namespace verta::appinfo {

// The build-time settings in effect: the compiled ones (config::BuildSettings::compiled()) with
// their run-time overrides from the environment (withRunTimeOverrides(), each logged as
// "[config] <setting> from VERTA_<setting>"), unless the container was made with others (a test's
// stand-in addresses, for one).
extern const state::Provider<config::BuildSettings> buildSettingsProvider;

// The settings in effect in the application's container (app::appContainer()), for the readers
// that are not providers themselves.
config::BuildSettings buildSettings();

} // namespace verta::appinfo
