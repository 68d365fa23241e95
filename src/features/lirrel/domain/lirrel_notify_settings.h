#pragma once

#include <QString>
#include <optional>

namespace verta::lirrel {

// How new chats raise the unread badge. Stored by member name; default badgeAndPush.
enum class LirrelChatListNotifyMode { off, badge, badgeAndPush };
// When a chat message is notified. Default notInChat.
enum class LirrelChatMessageNotifyMode { off, notInChat, always };
// How a ringing call of one kind is presented. Default ring.
enum class LirrelIncomingCallNotifyMode { off, ring, notifyOnly };
// Whether meeting invitations are counted and handled from push. Default push.
enum class LirrelMeetingInviteNotifyMode { off, inApp, push };

// The stored text of each mode: its member's name ("badgeAndPush", "notInChat", ...).
QString modeName(LirrelChatListNotifyMode mode);
QString modeName(LirrelChatMessageNotifyMode mode);
QString modeName(LirrelIncomingCallNotifyMode mode);
QString modeName(LirrelMeetingInviteNotifyMode mode);

// A stored text back to its mode: the member of exactly that name (letter case counts); none,
// or a text naming no member, gives the default.
LirrelChatListNotifyMode chatListModeFromName(const std::optional<QString> &text);
LirrelChatMessageNotifyMode chatMessageModeFromName(const std::optional<QString> &text);
LirrelIncomingCallNotifyMode incomingCallModeFromName(const std::optional<QString> &text);
LirrelMeetingInviteNotifyMode meetingInviteModeFromName(const std::optional<QString> &text);

// The member's five notification modes; a plain value whose defaults are the settings of a
// device that never stored any.
struct LirrelNotifySettings {
    LirrelChatListNotifyMode chatList = LirrelChatListNotifyMode::badgeAndPush;
    LirrelChatMessageNotifyMode chatMessage = LirrelChatMessageNotifyMode::notInChat;
    LirrelIncomingCallNotifyMode incomingAudio = LirrelIncomingCallNotifyMode::ring;
    LirrelIncomingCallNotifyMode incomingVideo = LirrelIncomingCallNotifyMode::ring;
    LirrelMeetingInviteNotifyMode meetingInvite = LirrelMeetingInviteNotifyMode::push;

    // The fields to change in copyWith; the others keep their value.
    struct Changes {
        std::optional<LirrelChatListNotifyMode> chatList;
        std::optional<LirrelChatMessageNotifyMode> chatMessage;
        std::optional<LirrelIncomingCallNotifyMode> incomingAudio;
        std::optional<LirrelIncomingCallNotifyMode> incomingVideo;
        std::optional<LirrelMeetingInviteNotifyMode> meetingInvite;
    };
    LirrelNotifySettings copyWith(const Changes &changes) const;

    bool operator==(const LirrelNotifySettings &) const = default;
};

// The preference keys of the five fields, in field order.
struct LirrelNotifyKeys {
    static const QString chatList;      // "lirrel_notify_chat_list"
    static const QString chatMessage;   // "lirrel_notify_chat_message"
    static const QString incomingAudio; // "lirrel_notify_incoming_audio"
    static const QString incomingVideo; // "lirrel_notify_incoming_video"
    static const QString meetingInvite; // "lirrel_notify_meeting_invite"
};

} // namespace verta::lirrel
