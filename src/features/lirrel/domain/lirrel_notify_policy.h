#pragma once

#include "features/lirrel/domain/lirrel_notify_settings.h"
#include "platform/prefs/preference_store.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace verta::lirrel {

// The decisions the Lirrel settings make for the rest of the system. Pure rules; nothing is
// raised.
struct LirrelNotifyPolicy {
    // Whether a chat message is notified: never the member's own (two absent ids count as equal);
    // always in `always`; in `notInChat` unless its channel is `activeChannelId` (the channel open
    // on screen, LirrelActiveChat); never in `off`.
    static bool shouldNotifyChatMessage(const std::optional<QString> &channelId, const std::optional<QString> &memberId,
                                        const std::optional<QString> &senderId, const LirrelNotifySettings &settings,
                                        const std::optional<QString> &activeChannelId);
    // By the call's kind (incomingVideo for a video call, else incomingAudio): `notifyOnly` / `off`.
    static bool incomingCallUseNotifyOnly(bool isVideo, const LirrelNotifySettings &settings);
    static bool incomingCallCompletelyOff(bool isVideo, const LirrelNotifySettings &settings);
};

// The push gates. Each loads the settings from `store` on every call, so the running application
// and the background entry (each with its own store over the same file) decide alike.
QCoro::Task<bool> lirrelShouldHandleChatMessagePush(std::shared_ptr<prefs::PreferenceStore> store);
// A call push is handled unless its kind is off; the kind is video exactly when `call_kind` is "video".
QCoro::Task<bool> lirrelShouldHandleIncomingCallPush(std::shared_ptr<prefs::PreferenceStore> store, QVariantMap data);
// notifyOnly for the call's kind, or the push's own `notify_only` is exactly "1".
QCoro::Task<bool> lirrelIncomingCallPreferNotifyOnly(std::shared_ptr<prefs::PreferenceStore> store, QVariantMap data);
QCoro::Task<bool> lirrelShouldHandleMeetingInvitePush(std::shared_ptr<prefs::PreferenceStore> store);

// Whether the push data's `type` is exactly "chat_message".
bool isChatMessagePushData(const QVariantMap &data);

} // namespace verta::lirrel
