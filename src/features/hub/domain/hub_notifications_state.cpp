#include "features/hub/domain/hub_notifications_state.h"

#include <algorithm>

namespace verta::hub {

int HubNotificationsState::lirrelBadgeCount() const
{
    return std::max(0, ringingCallCount) + meetingInviteCount() + std::max(0, chatMessageBadgeCount);
}

HubNotificationsState HubNotificationsState::copyWith(std::optional<int> chatCount, std::optional<bool> busy) const
{
    HubNotificationsState next = *this;
    if (chatCount)
        next.chatMessageBadgeCount = *chatCount;
    if (busy)
        next.loading = *busy;
    return next;
}

} // namespace verta::hub
