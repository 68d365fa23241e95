#include "core/push/fcm_service.h"

#include "platform/errors/errors.h"
#include "platform/log/log.h"

#include <optional>

namespace verta::push {

QCoro::Task<void> firebaseMessagingBackgroundHandler(PushMessage message)
{
    // The background entry only runs where the platform delivers push messages; there the
    // message routing of the push subsystem takes over. The desktop never calls it.
    Q_UNUSED(message);
    co_return;
}

const state::Provider<std::shared_ptr<FcmService>> fcmServiceProvider{
    QStringLiteral("fcmServiceProvider"),
    [](state::Ref) { return std::make_shared<FcmService>(std::make_shared<UnavailablePushMessaging>()); }};

FcmService::FcmService(std::shared_ptr<PushMessaging> messaging, QObject *parent)
    : QObject(parent), m_messaging(std::move(messaging))
{
}

bool FcmService::initializeMessaging()
{
    if (m_messaging && m_messaging->isAvailable())
        return true;
    log::line(QStringLiteral("[fcm] Firebase.initializeApp: ")
              + QStringLiteral("no push messaging client on this platform"));
    return false;
}

QCoro::Task<bool> FcmService::ensureStarted()
{
    if (m_ready)
        co_return true;
    if (!initializeMessaging()) {
        log::line(QStringLiteral("[fcm] Firebase недоступен в этой сборке"));
        co_return false;
    }
    // Where a messaging client exists, the remaining set-up steps (permission, subscriptions,
    // the launching message, token refreshes) are the push subsystem's; a platform call that is
    // missing reaches the caller and leaves the service not ready.
    co_await m_messaging->start();
    co_await m_messaging->requestPermission();
    m_ready = true;
    co_return true;
}

QCoro::Task<void> FcmService::ensureReadyAndSync()
{
    const bool started = co_await ensureStarted();
    if (!started)
        co_return;
}

QCoro::Task<void> FcmService::clearTokenOnSignOut()
{
    try {
        if (m_messaging)
            co_await m_messaging->deleteToken();
    } catch (...) {
    }
}

AppBackgroundGate::AppBackgroundGate(Clock clock) : m_clock(std::move(clock)) {}

QDateTime AppBackgroundGate::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void AppBackgroundGate::onLifecycle(State state)
{
    switch (state) {
    case State::Detached:
    case State::Hidden:
    case State::Paused:
        if (!m_backgroundSince)
            m_backgroundSince = now();
        break;
    case State::Resumed:
    case State::Inactive: break;
    }
}

bool AppBackgroundGate::consumeResumedFromBackground()
{
    const std::optional<QDateTime> since = m_backgroundSince;
    m_backgroundSince.reset();
    if (!since)
        return false;
    return since->msecsTo(now()) >= 800;
}

} // namespace verta::push
