#include "platform/state/app_container.h"

#include <memory>

namespace verta::app {

namespace {
std::unique_ptr<state::ProviderContainer> &holder()
{
    static std::unique_ptr<state::ProviderContainer> container;
    return container;
}
} // namespace

state::ProviderContainer &appContainer()
{
    auto &c = holder();
    if (!c)
        c = std::make_unique<state::ProviderContainer>();
    return *c;
}

void resetAppContainerForTesting(std::vector<state::Override> overrides)
{
    holder() = std::make_unique<state::ProviderContainer>(std::move(overrides));
}

} // namespace verta::app
