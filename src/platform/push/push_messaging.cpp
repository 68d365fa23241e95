/*
 * Answers for a platform without push: start() fails, while the other tasks complete at once with
 * false, an empty value or nothing.
 */
#include "platform/push/push_messaging.h"

#include "platform/errors/errors.h"

namespace verta::push {

QCoro::Task<void> UnavailablePushMessaging::start()
{
    throw StateError(QStringLiteral("push_unavailable"));
    // Unreachable, but it makes start() a coroutine, so the exception arrives at the co_await.
    co_return;
}

QCoro::Task<bool> UnavailablePushMessaging::requestPermission()
{
    co_return false;
}

QCoro::Task<QString> UnavailablePushMessaging::token()
{
    co_return QString();
}

QCoro::Task<void> UnavailablePushMessaging::deleteToken()
{
    co_return;
}

QCoro::Task<std::optional<PushMessage>> UnavailablePushMessaging::initialMessage()
{
    co_return std::nullopt;
}

} // namespace verta::push
