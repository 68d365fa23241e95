#pragma once

#include "platform/state/app_container.h"
#include "presentation/theme/theme_providers.h"
#include "presentation/theme/theme_singleton.h"

namespace verta::testing {

// The tokens the QML singleton `Theme` of the application's container draws with.
inline theme::ThemeTokens *themeTokens()
{
    return app::appContainer().read(theme::themeTokensProvider).get();
}

} // namespace verta::testing
