#include "core/push/hub_refresh_hook.h"

namespace verta::push {

void HubRefreshHook::request() const
{
    if (m_refresh) {
        // A copy: the refresh may detach (and clear the slot) while it runs.
        const std::function<void()> refresh = m_refresh;
        refresh();
    }
}

const state::Provider<std::shared_ptr<HubRefreshHook>> hubRefreshHookProvider{
    QStringLiteral("hubRefreshHookProvider"), [](state::Ref) { return std::make_shared<HubRefreshHook>(); }};

void refreshHubNotificationsFromPush(state::ProviderContainer &container)
{
    container.read(hubRefreshHookProvider)->request();
}

} // namespace verta::push
