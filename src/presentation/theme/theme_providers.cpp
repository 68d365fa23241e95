/*
 * Defines how the theme manager and the QML tokens are built, the tokens receiving the manager
 * that appThemeManagerProvider gives, so both work on the same active theme.
 */
#include "presentation/theme/theme_providers.h"

#include "presentation/theme/app_theme_manager.h"
#include "presentation/theme/theme_singleton.h"

namespace verta::theme {

const state::Provider<std::shared_ptr<AppThemeManager>> appThemeManagerProvider{
    QStringLiteral("appThemeManagerProvider"), [](state::Ref) { return std::make_shared<AppThemeManager>(); }};

const state::Provider<std::shared_ptr<ThemeTokens>> themeTokensProvider{
    QStringLiteral("themeTokensProvider"),
    [](state::Ref ref) { return std::make_shared<ThemeTokens>(ref.read(appThemeManagerProvider)); }};

} // namespace verta::theme
