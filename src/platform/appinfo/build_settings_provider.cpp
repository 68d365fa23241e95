/*
 * Builds the settings from the compiled values and the process environment and offers them through
 * a provider and a plain function.
 */
#include "platform/appinfo/build_settings_provider.h"

#include "platform/state/app_container.h"

#include <QLoggingCategory>
#include <QProcessEnvironment>

namespace verta::appinfo {

namespace {
Q_LOGGING_CATEGORY(lcConfig, "verta.config")
} // namespace

const state::Provider<config::BuildSettings> buildSettingsProvider{
    QStringLiteral("buildSettingsProvider"), [](state::Ref) {
        // Receives the names of the overridden settings; when it stays empty, the loop below logs
        // nothing.
        QStringList applied;
        config::BuildSettings settings = config::BuildSettings::withRunTimeOverrides(
            config::BuildSettings::compiled(), QProcessEnvironment::systemEnvironment(), &applied);
        for (const QString &name : applied)
            qCInfo(lcConfig).noquote() << name + QStringLiteral(" from VERTA_") + name;
        return settings;
    }};

config::BuildSettings buildSettings()
{
    return app::appContainer().read(buildSettingsProvider);
}

} // namespace verta::appinfo
