/*
 * Keeps one process-wide pointer to the installed container: a scope swaps its own in and puts
 * back what it found, so scopes must end in reverse order.
 */
#include "platform/state/app_container.h"

#include <memory>

namespace verta::app {

namespace {
state::ProviderContainer *&installed()
{
    static state::ProviderContainer *container = nullptr;
    return container;
}
} // namespace

state::ProviderContainer &appContainer()
{
    if (state::ProviderContainer *container = installed())
        return *container;
    static std::unique_ptr<state::ProviderContainer> own;
    if (!own)
        own = std::make_unique<state::ProviderContainer>();
    return *own;
}

AppContainerScope::AppContainerScope(state::ProviderContainer &container) : m_previous(installed())
{
    installed() = &container;
}

AppContainerScope::~AppContainerScope()
{
    // Null after the outermost scope, which brings the fallback container back into use.
    installed() = m_previous;
}

} // namespace verta::app
