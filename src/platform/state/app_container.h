#pragma once

#include "platform/state/provider_container.h"

namespace verta::app {

// The application's state container: the one of the innermost AppContainerScope alive, which is
// the composition root's (app::AppServices) in the application. Objects the QML engine creates
// (screen states, QML singletons) reach the application's services through it. Without a scope,
// a container of its own is made at first use and lives until the process ends. The namespace is
// the application's; it sits with the container so that every layer above can reach it.
state::ProviderContainer &appContainer();

// Makes `container` the application's container for as long as the scope lives (the composition
// root's, or a test's own). Scopes nest; the container must outlive its scope.
class AppContainerScope {
public:
    explicit AppContainerScope(state::ProviderContainer &container);
    ~AppContainerScope();
    AppContainerScope(const AppContainerScope &) = delete;
    AppContainerScope &operator=(const AppContainerScope &) = delete;

private:
    state::ProviderContainer *m_previous;
};

} // namespace verta::app
