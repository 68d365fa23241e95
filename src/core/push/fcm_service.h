#pragma once

#include <QObject>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <functional>
#include <memory>
#include <optional>

#include "platform/push/push_messaging.h"
#include "platform/state/provider_container.h"

namespace verta::push {

// Handles a push message that arrived while the application was in the background. Registered
// with the messaging service before anything else at launch.
QCoro::Task<void> firebaseMessagingBackgroundHandler(PushMessage message);

// The push service: makes push ready, keeps this device's token registered for the signed-in
// member and removes it on sign-out. Where the platform has no push messaging (the desktop), every
// set-up reports that push is unavailable and returns without doing anything. The application has
// one, made by its composition root over the platform's messaging (fcmServiceProvider).
class FcmService : public QObject {
    Q_OBJECT
public:
    explicit FcmService(std::shared_ptr<PushMessaging> messaging, QObject *parent = nullptr);

    // Sets push up unless it is ready; once ready, syncs the signed-in member's token.
    // Errors of the set-up steps reach the caller; the sync itself never raises.
    QCoro::Task<void> ensureReadyAndSync();

    // Deletes this device's messaging token; every error is ignored.
    QCoro::Task<void> clearTokenOnSignOut();

    bool isReady() const { return m_ready; }

Q_SIGNALS:
    // The application is in front again (after its first frame, or back from a real trip to the
    // background): an incoming call that arrived by push and waits should be shown now. The calls
    // subsystem connects to it in the composition root.
    void pendingIncomingCallDue();

private:
    QCoro::Task<bool> ensureStarted();
    bool initializeMessaging();

    std::shared_ptr<PushMessaging> m_messaging;
    bool m_ready = false;
};

// The application's push service; without a composition root, one over the desktop's
// unavailable messaging.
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
