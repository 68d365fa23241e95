#pragma once

#include "platform/state/provider_container.h"

#include <functional>
#include <memory>

namespace verta::push {

// The one slot through which code outside the hub counters (push, the call state, the
// incoming-call pipeline, the channel screen) asks them to read again. The attached hub counters
// install their refresh and clear it when detached; request() launches the installed refresh
// without waiting and does nothing while none is installed. One per container
// (hubRefreshHookProvider); not thread-safe (the event loop's thread only).
class HubRefreshHook {
public:
    void install(std::function<void()> refresh) { m_refresh = std::move(refresh); }
    void clear() { m_refresh = nullptr; }
    bool isInstalled() const { return bool(m_refresh); }
    void request() const;

private:
    std::function<void()> m_refresh;
};

// The container's hook, kept for the life of the container.
extern const state::Provider<std::shared_ptr<HubRefreshHook>> hubRefreshHookProvider;

// Launches the hub counters' refresh through the container's hook (nothing when none is attached).
void refreshHubNotificationsFromPush(state::ProviderContainer &container);

} // namespace verta::push
