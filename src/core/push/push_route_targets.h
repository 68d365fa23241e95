#pragma once

#include "core/push/push_payload.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace verta::push {

// Where the push service hands its messages: the calls, the messenger's chat notifications, the
// hub counters and the member's notification settings. The push service decides the route
// (FcmService); these are the operations of the other subsystems it calls, each as those
// subsystems define it. The composition root implements it over the application's services;
// tests record the calls. Everything runs on the event loop's thread.
class PushRouteTargets {
public:
    virtual ~PushRouteTargets() = default;

    // The calls' state.
    virtual bool isInCall() const = 0;
    virtual bool isCallDismissedLocally(const QString &callId) const = 0;
    virtual QCoro::Task<bool> isCallStillRingingFresh(QString callId) = 0;
    virtual QCoro::Task<void> endCallLocally(QString callId) = 0;
    virtual QCoro::Task<void> dismissCallLocally(QString callId) = 0;
    // The incoming-call pipeline and its notification.
    virtual QCoro::Task<void> presentIncomingCall(QString callId) = 0;
    virtual QCoro::Task<void> showIncomingCallNotification(QString callId, std::optional<QString> title,
                                                           std::optional<QString> body) = 0;
    virtual QCoro::Task<void> ensureCallNotificationsInitialized() = 0;
    virtual void processPendingCall() = 0;
    // The member's notification settings (the push gates).
    virtual QCoro::Task<bool> chatMessagePushAllowed() = 0;
    virtual QCoro::Task<bool> incomingCallPushAllowed(QVariantMap data) = 0;
    virtual QCoro::Task<bool> incomingCallPreferNotifyOnly(QVariantMap data) = 0;
    virtual QCoro::Task<bool> meetingInvitePushAllowed() = 0;
    // The chat notification of a complete chat push for the signed-in member `memberId`; the
    // messenger's policy decides whether it shows. True when the policy allowed it.
    virtual QCoro::Task<bool> showChatMessage(ChatMessagePush chat, QString memberId) = 0;
    // The hub counters read again (without waiting).
    virtual void refreshHub() = 0;
    // Whether the application's lifecycle state is resumed.
    virtual bool isResumed() const = 0;
};

} // namespace verta::push
