#pragma once

#include <QObject>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/push/fcm_token_repository.h"
#include "core/push/push_route_targets.h"
#include "platform/push/push_messaging.h"
#include "platform/state/provider_container.h"

namespace verta::prefs {
class PreferenceStore;
}
namespace verta::router {
class RootNavigator;
class Router;
} // namespace verta::router
namespace verta::supabase {
class SupabaseClient;
}

namespace verta::push {

// What the push service works with; the composition root gives the application's (the
// platform's messaging, the back-end client of the moment, the calls API registration, the
// route targets over the other subsystems, the root navigator and router); tests give a fake
// messaging client and recording targets.
struct FcmServiceDeps {
    std::shared_ptr<PushMessaging> messaging;
    FcmTokenRepository::ClientSource client;           // none before the back end is set up
    FcmTokenRepository::RegisterViaApi registerViaApi; // none: no calls API (profile columns only)
    std::shared_ptr<prefs::PreferenceStore> preferences;
    std::shared_ptr<PushRouteTargets> targets; // none: messages are not routed
    std::function<router::RootNavigator *()> navigator;
    std::function<router::Router *()> router;
    std::chrono::milliseconds retryStep{500}; // the token sync waits n times this after attempt n
};

// Handles a push message that arrived while the application was in the background: a call's end
// ends it on this device, a call is offered by notification (when the member's settings let it
// and it was not dismissed here), a chat message is notified through the messenger's policy, a
// meeting invitation is stashed under `pending_meeting_booking_id`. It shares nothing with a
// running application but the preference store; `targets` are that entry's own.
QCoro::Task<void> firebaseMessagingBackgroundHandler(FcmServiceDeps deps, PushMessage message);

// The push service: makes push ready, routes the messages of this device and keeps its token
// registered for the signed-in member.
//
// ensureReadyAndSync() sets push up once (messaging client, call notifications, permission, the
// foreground / opened / token-refresh subscriptions, the launching message stashed, the sign-in
// state followed) and then syncs the token. Where the platform has no messaging client (the
// desktop) every call logs "Firebase.initializeApp: ..." and "Firebase недоступен в этой
// сборке" on verta.fcm and returns: push stays off and the calls and counters rely on their feeds and
// polls. A failed later set-up step reaches the caller and the next call begins again; no
// subscription is made twice.
//
// The token sync makes at most 5 attempts: read the token, register it (FcmTokenRepository),
// confirm it on the server; an attempt whose token is empty, whose registration fails, or whose
// server check fails or finds another token is not confirmed, is followed by a wait of n x
// retryStep and tried again; after the fifth it logs "регистрация push не удалась: ..." on
// verta.fcm once. Nothing reaches the member.
//
// Routing by `type` (foreground, opened, background): see onForegroundMessage,
// onOpenedFromNotification and firebaseMessagingBackgroundHandler. A message without a known
// `type`, or a call message without a call id, does nothing.
//
// clearTokenOnSignOut() removes this device's registration from the member's row on the server
// (so the previous member's pushes stop) and deletes the device's token; every error is ignored.
class FcmService : public QObject {
    Q_OBJECT
public:
    explicit FcmService(FcmServiceDeps deps, QObject *parent = nullptr);
    // Over `messaging` alone: no back end, no routing (the launch's own checks).
    explicit FcmService(std::shared_ptr<PushMessaging> messaging, QObject *parent = nullptr);

    // Sets push up unless it is ready; once ready, syncs the signed-in member's token.
    // Errors of the set-up steps reach the caller; the sync itself never raises.
    QCoro::Task<void> ensureReadyAndSync();

    // Clears this device's registration on the server, then deletes the messaging token.
    QCoro::Task<void> clearTokenOnSignOut();

    // Opens a stashed meeting invitation once a navigator is mounted.
    QCoro::Task<void> drainPendingMeetingInvite();

    bool isReady() const { return m_ready; }
    // The token this service last confirmed on the server (empty: none).
    QString confirmedToken() const { return m_confirmedToken; }

    // The routing of one message (the messaging client's subscriptions call these).
    QCoro::Task<void> onForegroundMessage(PushMessage message);
    QCoro::Task<void> onOpenedFromNotification(PushMessage message);

    const FcmTokenRepository &tokens() const { return m_tokens; }
    const FcmServiceDeps &deps() const { return m_deps; }

Q_SIGNALS:
    // The application is in front again (after its first frame, or back from a real trip to the
    // background): an incoming call that arrived by push and waits should be shown now. The calls
    // subsystem connects to it in the composition root.
    void pendingIncomingCallDue();
    // A token sync ended: confirmed on the server or given up after its attempts.
    void tokenSyncFinished(bool confirmed);

private:
    QCoro::Task<bool> ensureStarted();
    QCoro::Task<bool> runSetUp();
    bool initializeMessaging();
    QCoro::Task<void> syncTokenForCurrentUser();
    QCoro::Task<void> showMeetingInviteDialog(PushMessage message);
    void stashPending(const PushMessage &message);
    void followSignInState();
    supabase::SupabaseClient *client() const;
    QString currentUserId() const;
    router::RootNavigator *navigator() const;

    FcmServiceDeps m_deps;
    FcmTokenRepository m_tokens;
    bool m_ready = false;
    bool m_subscribed = false;
    bool m_settingUp = false;
    QPointer<supabase::SupabaseClient> m_followedClient;
    QString m_confirmedToken;
};

// The application's push service; without a composition root, one over the desktop's
// unavailable messaging that routes nothing.
extern const state::Provider<std::shared_ptr<FcmService>> fcmServiceProvider;

// Remembers when the application went to the background, so that a return to the foreground can
// tell a real trip to the background (at least 800 ms hidden or paused) from a short blink. Times
// come from `clock` (none: the current UTC time).
class AppBackgroundGate {
public:
    enum class State { Resumed, Inactive, Hidden, Paused, Detached };
    using Clock = std::function<QDateTime()>;

    explicit AppBackgroundGate(Clock clock = {});
    void onLifecycle(State state);
    // Whether the application comes back from at least 800 ms in the background; forgets it.
    bool consumeResumedFromBackground();

private:
    QDateTime now() const;

    Clock m_clock;
    std::optional<QDateTime> m_backgroundSince;
};

} // namespace verta::push
