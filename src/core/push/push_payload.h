#pragma once

#include "platform/push/push_messaging.h"

#include <QString>
#include <optional>

namespace verta::push {

// What a push message asks for, by its data key `type`: "chat_message", "voice_call" and
// "voice_call_notify" (alike), "voice_call_end", "meeting_invite"; a missing or any other type is
// Other and is ignored everywhere.
enum class PushMessageKind { ChatMessage, VoiceCall, VoiceCallEnd, MeetingInvite, Other };

PushMessageKind pushMessageKind(const PushMessage &message);

// The text form of a data value; empty when the key is missing.
QString pushDataText(const PushMessage &message, const QString &key);

// The call id of a "voice_call" / "voice_call_notify" message: `call_id` trimmed; none when it is
// missing or blank, and for any other type.
std::optional<QString> extractVoiceCallId(const PushMessage &message);
// The same for "voice_call_end".
std::optional<QString> extractVoiceCallEndId(const PushMessage &message);
// The booking id of a "meeting_invite" message: `booking_id` trimmed; none when missing or blank.
std::optional<QString> extractMeetingBookingId(const PushMessage &message);

// The incoming-call notification's title and body: the data's `title` / `body`, else the
// notification part's; none when neither has one.
std::optional<QString> pushCallTitle(const PushMessage &message);
std::optional<QString> pushCallBody(const PushMessage &message);

// A chat message as its push describes it: the three ids (empty when missing), the title
// ("Lirrel-М" when absent) and the body (empty when absent).
struct ChatMessagePush {
    QString channelId, messageId, senderId, title, body;
    bool complete() const { return !channelId.isEmpty() && !messageId.isEmpty() && !senderId.isEmpty(); }
};
ChatMessagePush chatMessagePushOf(const PushMessage &message);

} // namespace verta::push
