/*
 * Answers the push service's questions and carries out its orders by passing them to the
 * application's calls, messenger, preferences and lifecycle services. No service is cached: each
 * method asks the container again when it runs, so it works with what the provider gives at that
 * moment. The asynchronous methods first take the service into a local and then await it. Showing
 * a chat message takes the most steps, since the stored settings, the open chat and the policy
 * together decide whether a notification appears.
 */
#include "app/push_routes.h"

#include "core/push/hub_refresh_hook.h"
#include "features/lirrel/data/lirrel_chat_notifications.h"
#include "features/lirrel/data/lirrel_providers.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "features/lirrel/domain/lirrel_active_chat.h"
#include "features/lirrel/domain/lirrel_notify_policy.h"
#include "features/voice_calls/data/incoming_call_notifications.h"
#include "features/voice_calls/data/incoming_call_pipeline.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "platform/lifecycle/lifecycle_service.h"
#include "platform/prefs/shared_preferences_provider.h"

namespace verta::app {

bool AppPushRouteTargets::isInCall() const
{
    return container().read(voice_calls::voiceCallActiveSessionProvider)->isInCall();
}

bool AppPushRouteTargets::isCallDismissedLocally(const QString &callId) const
{
    return container().read(voice_calls::voiceCallActiveSessionProvider)->isVoiceCallDismissedLocally(callId);
}

QCoro::Task<bool> AppPushRouteTargets::isCallStillRingingFresh(QString callId)
{
    // Held in a local, the pipeline is read once and stays in the coroutine's frame while the
    // presenter is awaited.
    const auto pipeline = container().read(voice_calls::incomingCallPipelineProvider);
    co_return co_await pipeline->presenter().isCallStillRingingFresh(callId);
}

QCoro::Task<void> AppPushRouteTargets::endCallLocally(QString callId)
{
    const auto calls = container().read(voice_calls::voiceCallActiveSessionProvider);
    co_await calls->handleVoiceCallEndedLocally(callId);
}

QCoro::Task<void> AppPushRouteTargets::dismissCallLocally(QString callId)
{
    // This is the same provider that isCallDismissedLocally() asks.
    const auto calls = container().read(voice_calls::voiceCallActiveSessionProvider);
    co_await calls->dismissVoiceCallLocally(callId);
}

QCoro::Task<void> AppPushRouteTargets::presentIncomingCall(QString callId)
{
    const auto pipeline = container().read(voice_calls::incomingCallPipelineProvider);
    co_await pipeline->presenter().present(callId);
}

// An absent title or body is passed on as absent; no substitute text is chosen here.
QCoro::Task<void> AppPushRouteTargets::showIncomingCallNotification(QString callId, std::optional<QString> title,
                                                                    std::optional<QString> body)
{
    const auto notifications = container().read(voice_calls::incomingCallNotificationsProvider);
    co_await notifications->showIncomingCall(callId, title, body);
}

QCoro::Task<void> AppPushRouteTargets::ensureCallNotificationsInitialized()
{
    const auto notifications = container().read(voice_calls::incomingCallNotificationsProvider);
    co_await notifications->ensureInitialized();
}

// Nothing is awaited and nothing is returned, so the caller cannot tell from this call when the
// pending call has been dealt with.
void AppPushRouteTargets::processPendingCall()
{
    container().read(voice_calls::incomingCallPipelineProvider)->launch().launchProcessPending();
}

QCoro::Task<bool> AppPushRouteTargets::chatMessagePushAllowed()
{
    const auto store = container().read(prefs::preferenceStoreProvider);
    co_return co_await lirrel::lirrelShouldHandleChatMessagePush(store);
}

QCoro::Task<bool> AppPushRouteTargets::incomingCallPushAllowed(QVariantMap data)
{
    // The message's data goes along with the store, while the chat and meeting checks decide from
    // the store alone.
    const auto store = container().read(prefs::preferenceStoreProvider);
    co_return co_await lirrel::lirrelShouldHandleIncomingCallPush(store, data);
}

QCoro::Task<bool> AppPushRouteTargets::incomingCallPreferNotifyOnly(QVariantMap data)
{
    const auto store = container().read(prefs::preferenceStoreProvider);
    co_return co_await lirrel::lirrelIncomingCallPreferNotifyOnly(store, data);
}

QCoro::Task<bool> AppPushRouteTargets::meetingInvitePushAllowed()
{
    const auto store = container().read(prefs::preferenceStoreProvider);
    co_return co_await lirrel::lirrelShouldHandleMeetingInvitePush(store);
}

QCoro::Task<bool> AppPushRouteTargets::showChatMessage(push::ChatMessagePush chat, QString memberId)
{
    const auto store = container().read(prefs::preferenceStoreProvider);
    const lirrel::LirrelNotifySettings settings = co_await lirrel::loadLirrelNotifySettings(store);
    // Read after the settings have loaded, so the policy judges by the chat open now and not by
    // one open before the wait.
    const auto active = container().read(lirrel::lirrelActiveChatProvider);
    // With no active chat the policy receives an empty optional instead of a channel id.
    if (!lirrel::LirrelNotifyPolicy::shouldNotifyChatMessage(chat.channelId, memberId, chat.senderId, settings,
                                                             active ? active->channelId() : std::optional<QString>()))
        co_return false;
    const auto notifications = container().read(lirrel::lirrelChatNotificationsProvider);
    // The settings that allowed the message also shape its notification, so both steps work from
    // one snapshot.
    co_await notifications->showMessage(chat.body, chat.channelId, chat.messageId, memberId, chat.senderId, settings,
                                        chat.title);
    // True is returned only after showMessage() has finished; false means that the policy refused
    // and nothing was shown.
    co_return true;
}

void AppPushRouteTargets::refreshHub()
{
    push::refreshHubNotificationsFromPush(container());
}

bool AppPushRouteTargets::isResumed() const
{
    // Only Resumed counts; every other lifecycle state gives false.
    return container().read(lifecycle::lifecycleServiceProvider)->state()
           == lifecycle::LifecycleService::State::Resumed;
}

} // namespace verta::app
