/*
 * Decides from the notification modes and a push's data whether a message, call or invitation gets
 * through. The policy functions work on settings already in hand, while the coroutine gates first
 * load a fresh copy from the store and then apply one rule to it. The two call gates reuse the
 * policy functions, taking the call's kind from the push data.
 */
#include "features/lirrel/domain/lirrel_notify_policy.h"

#include "features/lirrel/data/lirrel_settings.h"

namespace verta::lirrel {

namespace {
QString dataText(const QVariantMap &data, const char *key)
{
    // An absent or null entry becomes empty text, so the exact comparisons made with the result
    // are simply false for it.
    const QVariant v = data.value(QLatin1String(key));
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

bool isVideoCall(const QVariantMap &data)
{
    return dataText(data, "call_kind") == u"video";
}
} // namespace

bool LirrelNotifyPolicy::shouldNotifyChatMessage(const std::optional<QString> &channelId,
                                                 const std::optional<QString> &memberId,
                                                 const std::optional<QString> &senderId,
                                                 const LirrelNotifySettings &settings,
                                                 const std::optional<QString> &activeChannelId)
{
    // Optionals compare presence first: an absent sender differs from a known member, so that
    // message goes on to the mode.
    if (senderId == memberId)
        return false;
    switch (settings.chatMessage) {
    case LirrelChatMessageNotifyMode::always: return true;
    // While a channel is open, a message without a channel id still notifies, because an absent id
    // is unequal to a present one.
    case LirrelChatMessageNotifyMode::notInChat: return !activeChannelId || channelId != activeChannelId;
    case LirrelChatMessageNotifyMode::off: break;
    }
    return false;
}

bool LirrelNotifyPolicy::incomingCallUseNotifyOnly(bool isVideo, const LirrelNotifySettings &settings)
{
    return (isVideo ? settings.incomingVideo : settings.incomingAudio) == LirrelIncomingCallNotifyMode::notifyOnly;
}

bool LirrelNotifyPolicy::incomingCallCompletelyOff(bool isVideo, const LirrelNotifySettings &settings)
{
    return (isVideo ? settings.incomingVideo : settings.incomingAudio) == LirrelIncomingCallNotifyMode::off;
}

QCoro::Task<bool> lirrelShouldHandleChatMessagePush(std::shared_ptr<prefs::PreferenceStore> store)
{
    auto loading = loadLirrelNotifySettings(store);
    const LirrelNotifySettings s = co_await std::move(loading);
    co_return s.chatMessage != LirrelChatMessageNotifyMode::off;
}

QCoro::Task<bool> lirrelShouldHandleIncomingCallPush(std::shared_ptr<prefs::PreferenceStore> store, QVariantMap data)
{
    auto loading = loadLirrelNotifySettings(store);
    const LirrelNotifySettings s = co_await std::move(loading);
    co_return !LirrelNotifyPolicy::incomingCallCompletelyOff(isVideoCall(data), s);
}

QCoro::Task<bool> lirrelIncomingCallPreferNotifyOnly(std::shared_ptr<prefs::PreferenceStore> store, QVariantMap data)
{
    auto loading = loadLirrelNotifySettings(store);
    const LirrelNotifySettings s = co_await std::move(loading);
    // Either side is enough: with incomingAudio at ring, an audio push whose notify_only is "1"
    // gives true. The flag also gives true when the kind is off, so this answer does not replace
    // lirrelShouldHandleIncomingCallPush.
    co_return LirrelNotifyPolicy::incomingCallUseNotifyOnly(isVideoCall(data), s)
        || dataText(data, "notify_only") == u"1";
}

QCoro::Task<bool> lirrelShouldHandleMeetingInvitePush(std::shared_ptr<prefs::PreferenceStore> store)
{
    auto loading = loadLirrelNotifySettings(store);
    const LirrelNotifySettings s = co_await std::move(loading);
    // inApp holds the push back just as off does.
    co_return s.meetingInvite == LirrelMeetingInviteNotifyMode::push;
}

bool isChatMessagePushData(const QVariantMap &data)
{
    return dataText(data, "type") == u"chat_message";
}

} // namespace verta::lirrel
