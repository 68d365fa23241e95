#pragma once

#include <QObject>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <functional>
#include <memory>

#include "platform/push/push_messaging.h"

namespace verta::push {

// Handles a push message that arrived while the application was in the background. Registered
// with the messaging service before anything else at launch.
QCoro::Task<void> firebaseMessagingBackgroundHandler(PushMessage message);

// The process-wide push service: makes push ready, keeps this device's token registered for the
// signed-in member and removes it on sign-out. Where the platform has no push messaging (the
// desktop), every set-up reports that push is unavailable and returns without doing anything.
class FcmService : public QObject {
    Q_OBJECT
public:
    static FcmService &instance();

    // Sets push up unless it is ready; once ready, syncs the signed-in member's token.
    // Errors of the set-up steps reach the caller; the sync itself never raises.
    QCoro::Task<void> ensureReadyAndSync();

    // Deletes this device's messaging token; every error is ignored.
    QCoro::Task<void> clearTokenOnSignOut();

    bool isReady() const { return m_ready; }

    // Tests run the service on their own messaging fake.
    explicit FcmService(std::shared_ptr<PushMessaging> messaging, QObject *parent = nullptr);

private:
    QCoro::Task<bool> ensureStarted();
    bool initializeMessaging();

    std::shared_ptr<PushMessaging> m_messaging;
    bool m_ready = false;
};

// Remembers when the application went to the background, so that a return to the foreground can
// tell a real trip to the background (at least 800 ms hidden or paused) from a short blink.
class AppBackgroundGate {
public:
    enum class State { Resumed, Inactive, Hidden, Paused, Detached };
    static void onLifecycle(State state);
    static bool consumeResumedFromBackground();
    // Tests supply the clock.
    static void setClockForTesting(std::function<QDateTime()> clock);
    static void resetForTesting();
};

} // namespace verta::push
