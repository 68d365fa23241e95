#pragma once

#include "platform/state/provider_container.h"

#include <memory>

namespace verta::theme {

class AppThemeManager;
class ThemeTokens;

// The application's theme manager: the active theme and the member's choice, in the container's
// preference store.
extern const state::Provider<std::shared_ptr<AppThemeManager>> appThemeManagerProvider;
// The tokens QML draws with (the singleton `Theme`), following appThemeManagerProvider.
extern const state::Provider<std::shared_ptr<ThemeTokens>> themeTokensProvider;

} // namespace verta::theme
