/*
 * Turns the key/value data of a push message into typed answers: its kind, its ids, a call's title
 * and body, and the fields of a chat message. Values are read through pushDataText, and the
 * extract functions check pushMessageKind first, so an id is given out only for the type it
 * belongs to. The functions keep no state and leave the message unchanged.
 */
#include "core/push/push_payload.h"

namespace verta::push {

namespace {

// Folds missing, null and blank values into none, so a returned id is never empty: " 42 " gives
// "42", while "   " gives none.
std::optional<QString> trimmedValue(const PushMessage &message, const QString &key)
{
    const QString value = pushDataText(message, key).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace

QString pushDataText(const PushMessage &message, const QString &key)
{
    const auto it = message.data.constFind(key);
    if (it == message.data.constEnd() || !it->isValid() || it->isNull())
        return QString();
    return it->toString();
}

PushMessageKind pushMessageKind(const PushMessage &message)
{
    // The match is exact, with case and without trimming, so "Voice_Call" or "chat_message " ends
    // as Other.
    const QString type = pushDataText(message, QStringLiteral("type"));
    if (type == QLatin1String("chat_message"))
        return PushMessageKind::ChatMessage;
    if (type == QLatin1String("voice_call") || type == QLatin1String("voice_call_notify"))
        return PushMessageKind::VoiceCall;
    if (type == QLatin1String("voice_call_end"))
        return PushMessageKind::VoiceCallEnd;
    if (type == QLatin1String("meeting_invite"))
        return PushMessageKind::MeetingInvite;
    return PushMessageKind::Other;
}

std::optional<QString> extractVoiceCallId(const PushMessage &message)
{
    // An end message carries its id under the same `call_id` key, so without this check it could
    // be taken for an incoming call.
    if (pushMessageKind(message) != PushMessageKind::VoiceCall)
        return std::nullopt;
    return trimmedValue(message, QStringLiteral("call_id"));
}

std::optional<QString> extractVoiceCallEndId(const PushMessage &message)
{
    if (pushMessageKind(message) != PushMessageKind::VoiceCallEnd)
        return std::nullopt;
    return trimmedValue(message, QStringLiteral("call_id"));
}

std::optional<QString> extractMeetingBookingId(const PushMessage &message)
{
    if (pushMessageKind(message) != PushMessageKind::MeetingInvite)
        return std::nullopt;
    return trimmedValue(message, QStringLiteral("booking_id"));
}

std::optional<QString> pushCallTitle(const PushMessage &message)
{
    // Presence of the key decides, not its content: a null or empty `title` gives an empty string,
    // and the notification's title is then not used.
    if (message.data.contains(QStringLiteral("title")))
        return pushDataText(message, QStringLiteral("title"));
    return message.notificationTitle;
}

std::optional<QString> pushCallBody(const PushMessage &message)
{
    if (message.data.contains(QStringLiteral("body")))
        return pushDataText(message, QStringLiteral("body"));
    return message.notificationBody;
}

ChatMessagePush chatMessagePushOf(const PushMessage &message)
{
    // The ids are taken untrimmed; a missing one stays empty, which complete() reports as false.
    ChatMessagePush chat;
    chat.channelId = pushDataText(message, QStringLiteral("channel_id"));
    chat.messageId = pushDataText(message, QStringLiteral("message_id"));
    chat.senderId = pushDataText(message, QStringLiteral("sender_id"));
    // Unlike pushCallTitle, this does not look at the notification part; a key that is present but
    // empty keeps the title empty.
    chat.title = message.data.contains(QStringLiteral("title")) ? pushDataText(message, QStringLiteral("title"))
                                                                : QStringLiteral("Lirrel-М");
    chat.body = pushDataText(message, QStringLiteral("body"));
    return chat;
}

} // namespace verta::push
