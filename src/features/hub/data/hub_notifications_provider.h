#pragma once

#include "features/hub/domain/hub_notifications_state.h"
#include "platform/state/provider_container.h"

namespace verta::hub {

// The notifier of the hub counters. Its state starts empty. The sources that raise the counts
// (ringing calls, meeting invitations, unread chat messages) feed it through this notifier; until
// one is attached the state stays empty for every member, signed in or not.
class HubNotificationsNotifier : public state::Notifier<HubNotificationsState> {
public:
    HubNotificationsNotifier() = default;

    // Takes the counters a source has read (the whole state; the last one given wins).
    void publish(HubNotificationsState counters) { setState(std::move(counters)); }

protected:
    HubNotificationsState build() override { return HubNotificationsState::empty(); }
};

// The application-wide hub counters (kept for the application's life).
extern const state::NotifierProvider<HubNotificationsNotifier> hubNotificationsProvider;

} // namespace verta::hub
