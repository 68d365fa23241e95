/*
 * Maps the notification modes to their stored names and back, and holds the preference keys of the
 * settings fields. Each enum has a single table that serves both directions through two shared
 * templates, so a name written from a mode reads back as that mode. Absent or unknown text ends in
 * the default that the reader for that enum passes in. copyWith builds a changed copy and leaves
 * the original alone.
 */
#include "features/lirrel/domain/lirrel_notify_settings.h"

#include <array>
#include <utility>

namespace verta::lirrel {

// These texts locate values already saved on devices; under a changed key, an earlier choice would
// no longer be found.
const QString LirrelNotifyKeys::chatList = QStringLiteral("lirrel_notify_chat_list");
const QString LirrelNotifyKeys::chatMessage = QStringLiteral("lirrel_notify_chat_message");
const QString LirrelNotifyKeys::incomingAudio = QStringLiteral("lirrel_notify_incoming_audio");
const QString LirrelNotifyKeys::incomingVideo = QStringLiteral("lirrel_notify_incoming_video");
const QString LirrelNotifyKeys::meetingInvite = QStringLiteral("lirrel_notify_meeting_invite");

namespace {

// A mode without a row gives a null QString, so a new enum member needs its row here to have a
// name and to be read back.
template<class E, std::size_t N>
QString nameIn(const std::array<std::pair<E, const char16_t *>, N> &table, E mode)
{
    for (const auto &[value, name] : table)
        if (value == mode)
            return QString::fromUtf16(name);
    return {};
}

template<class E, std::size_t N>
E fromNameIn(const std::array<std::pair<E, const char16_t *>, N> &table, const std::optional<QString> &text, E fallback)
{
    if (!text)
        return fallback;
    // Nothing is trimmed before comparing: "ring " with a trailing space gives the fallback.
    for (const auto &[value, name] : table)
        if (*text == QStringView(name))
            return value;
    return fallback;
}

// The names are a storage format, independent of the C++ identifiers. If "badge" were respelled
// here, a saved "badge" would read as badgeAndPush.
constexpr std::array<std::pair<LirrelChatListNotifyMode, const char16_t *>, 3> kChatList{{
    {LirrelChatListNotifyMode::off, u"off"},
    {LirrelChatListNotifyMode::badge, u"badge"},
    {LirrelChatListNotifyMode::badgeAndPush, u"badgeAndPush"},
}};
constexpr std::array<std::pair<LirrelChatMessageNotifyMode, const char16_t *>, 3> kChatMessage{{
    {LirrelChatMessageNotifyMode::off, u"off"},
    {LirrelChatMessageNotifyMode::notInChat, u"notInChat"},
    {LirrelChatMessageNotifyMode::always, u"always"},
}};
// Audio and video calls share this enum, and so this table.
constexpr std::array<std::pair<LirrelIncomingCallNotifyMode, const char16_t *>, 3> kIncomingCall{{
    {LirrelIncomingCallNotifyMode::off, u"off"},
    {LirrelIncomingCallNotifyMode::ring, u"ring"},
    {LirrelIncomingCallNotifyMode::notifyOnly, u"notifyOnly"},
}};
constexpr std::array<std::pair<LirrelMeetingInviteNotifyMode, const char16_t *>, 3> kMeetingInvite{{
    {LirrelMeetingInviteNotifyMode::off, u"off"},
    {LirrelMeetingInviteNotifyMode::inApp, u"inApp"},
    {LirrelMeetingInviteNotifyMode::push, u"push"},
}};

} // namespace

QString modeName(LirrelChatListNotifyMode mode)
{
    return nameIn(kChatList, mode);
}
QString modeName(LirrelChatMessageNotifyMode mode)
{
    return nameIn(kChatMessage, mode);
}
QString modeName(LirrelIncomingCallNotifyMode mode)
{
    return nameIn(kIncomingCall, mode);
}
QString modeName(LirrelMeetingInviteNotifyMode mode)
{
    return nameIn(kMeetingInvite, mode);
}

LirrelChatListNotifyMode chatListModeFromName(const std::optional<QString> &text)
{
    // This default, like those of the three readers below, equals the field's initial value in
    // LirrelNotifySettings. Change both together, or an absent key and a default-built value would
    // mean different things.
    return fromNameIn(kChatList, text, LirrelChatListNotifyMode::badgeAndPush);
}

LirrelChatMessageNotifyMode chatMessageModeFromName(const std::optional<QString> &text)
{
    return fromNameIn(kChatMessage, text, LirrelChatMessageNotifyMode::notInChat);
}

LirrelIncomingCallNotifyMode incomingCallModeFromName(const std::optional<QString> &text)
{
    return fromNameIn(kIncomingCall, text, LirrelIncomingCallNotifyMode::ring);
}

LirrelMeetingInviteNotifyMode meetingInviteModeFromName(const std::optional<QString> &text)
{
    return fromNameIn(kMeetingInvite, text, LirrelMeetingInviteNotifyMode::push);
}

LirrelNotifySettings LirrelNotifySettings::copyWith(const Changes &changes) const
{
    LirrelNotifySettings out = *this;
    // Each field takes the change if there is one, else this object's value. Changing only
    // chatMessage to off on the defaults gives badgeAndPush, off, ring, ring, push.
    out.chatList = changes.chatList.value_or(chatList);
    out.chatMessage = changes.chatMessage.value_or(chatMessage);
    out.incomingAudio = changes.incomingAudio.value_or(incomingAudio);
    out.incomingVideo = changes.incomingVideo.value_or(incomingVideo);
    out.meetingInvite = changes.meetingInvite.value_or(meetingInvite);
    return out;
}

} // namespace verta::lirrel
