#pragma once

#include "core/push/push_route_targets.h"
#include "platform/state/provider_container.h"

#include <functional>

namespace verta::app {

// The push service's route targets over the application's services, read from `container` when a
// message arrives: the call state and the incoming-call pipeline and notifications of the calls,
// the messenger's chat notifications and notification settings, the hub counters' refresh slot
// and the lifecycle. `memberId` of showChatMessage is the push service's signed-in member. The
// container must outlive this object.
class AppPushRouteTargets final : public push::PushRouteTargets {
public:
    // `container` gives the application's container (it may be made after this object).
    explicit AppPushRouteTargets(std::function<state::ProviderContainer &()> container)
        : m_container(std::move(container))
    {
    }

    bool isInCall() const override;
    bool isCallDismissedLocally(const QString &callId) const override;
    QCoro::Task<bool> isCallStillRingingFresh(QString callId) override;
    QCoro::Task<void> endCallLocally(QString callId) override;
    QCoro::Task<void> dismissCallLocally(QString callId) override;
    QCoro::Task<void> presentIncomingCall(QString callId) override;
    QCoro::Task<void> showIncomingCallNotification(QString callId, std::optional<QString> title,
                                                   std::optional<QString> body) override;
    QCoro::Task<void> ensureCallNotificationsInitialized() override;
    void processPendingCall() override;
    QCoro::Task<bool> chatMessagePushAllowed() override;
    QCoro::Task<bool> incomingCallPushAllowed(QVariantMap data) override;
    QCoro::Task<bool> incomingCallPreferNotifyOnly(QVariantMap data) override;
    QCoro::Task<bool> meetingInvitePushAllowed() override;
    QCoro::Task<bool> showChatMessage(push::ChatMessagePush chat, QString memberId) override;
    void refreshHub() override;
    bool isResumed() const override;

private:
    state::ProviderContainer &container() const { return m_container(); }
    std::function<state::ProviderContainer &()> m_container;
};

} // namespace verta::app
