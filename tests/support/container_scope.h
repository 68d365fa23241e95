#pragma once

#include "config/build_settings.h"
#include "platform/appinfo/build_settings_provider.h"
#include "platform/state/app_container.h"

#include <optional>
#include <vector>

namespace verta::testing {

// A test's own application container: while the scope lives, a container with the given
// overrides (a preference file of the test's, its build-time settings, fakes) is the
// application's container, so that objects QML creates and readers of the settings in effect find
// them. Scopes nest; reset() ends one early.
class ContainerScope {
public:
    explicit ContainerScope(std::vector<state::Override> overrides = {})
    {
        m_container.emplace(std::move(overrides));
        m_scope.emplace(*m_container);
    }
    ~ContainerScope() { reset(); }
    ContainerScope(const ContainerScope &) = delete;
    ContainerScope &operator=(const ContainerScope &) = delete;

    state::ProviderContainer &container() { return *m_container; }
    void reset()
    {
        m_scope.reset();
        m_container.reset();
    }

private:
    std::optional<state::ProviderContainer> m_container;
    std::optional<app::AppContainerScope> m_scope;
};

// The same with `settings` as the build-time settings in effect.
class SettingsScope : public ContainerScope {
public:
    explicit SettingsScope(const config::BuildSettings &settings, std::vector<state::Override> more = {})
        : ContainerScope(withSettings(settings, std::move(more)))
    {
    }

private:
    static std::vector<state::Override> withSettings(const config::BuildSettings &settings,
                                                     std::vector<state::Override> more)
    {
        more.insert(more.begin(), appinfo::buildSettingsProvider.overrideWithValue(settings));
        return more;
    }
};

} // namespace verta::testing
