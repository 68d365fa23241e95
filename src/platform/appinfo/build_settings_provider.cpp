#include "platform/appinfo/build_settings_provider.h"

#include "platform/state/app_container.h"

namespace verta::appinfo {

const state::Provider<config::BuildSettings> buildSettingsProvider{
    QStringLiteral("buildSettingsProvider"), [](state::Ref) { return config::BuildSettings::compiled(); }};

config::BuildSettings buildSettings()
{
    return app::appContainer().read(buildSettingsProvider);
}

} // namespace verta::appinfo
