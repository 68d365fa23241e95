#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace verta::hub {

// A meeting-seat invitation still to be answered.
struct MeetingInviteNotification {
    QString bookingId; // never empty
    QString roomTitle;
    bool operator==(const MeetingInviteNotification &) const = default;
};

// The hub counters: what waits for the signed-in member in the messenger and the meeting rooms.
// The empty state (no invitations, every count 0, no call, not loading) is the initial state and
// the state while nobody is signed in.
struct HubNotificationsState {
    // The most invitations held: an answer may name any number of seats.
    static constexpr int kMaxMeetingInvites = 100;

    // One per booking, in the answer's order, at most kMaxMeetingInvites.
    QList<MeetingInviteNotification> meetingInvites;
    int ringingCallCount = 0; // 1 while a ringing incoming call waits, else 0
    std::optional<QString> ringingCallId;
    int chatMessageBadgeCount = 0;
    bool loading = false;

    static HubNotificationsState empty() { return {}; }

    int meetingInviteCount() const { return int(meetingInvites.size()); }
    // The ringing call, the invitations and the unread chat messages together; never negative.
    int lirrelBadgeCount() const;

    // A copy with either value replaced where given; invitations and the call are kept.
    HubNotificationsState copyWith(std::optional<int> chatMessageBadgeCount = std::nullopt,
                                   std::optional<bool> loading = std::nullopt) const;

    bool operator==(const HubNotificationsState &) const = default;
};

} // namespace verta::hub
