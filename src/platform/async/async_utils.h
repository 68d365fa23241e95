#pragma once

#include "platform/errors/errors.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <exception>
#include <memory>
#include <optional>
#include <chrono>
#include <functional>
#include <type_traits>

namespace verta::async {

// Completes after `duration` on the event loop.
QCoro::Task<void> delay(std::chrono::milliseconds duration);

// One run of some work whose outcome any number of callers can wait for. The work starts at once
// and goes on by itself whether or not anybody waits.
class SharedRun : public QObject, public std::enable_shared_from_this<SharedRun> {
    Q_OBJECT
public:
    static std::shared_ptr<SharedRun> start(std::function<QCoro::Task<void>()> work);

    bool done() const { return m_done; }
    // Completes when the work has ended, rethrowing its failure.
    QCoro::Task<void> wait();

Q_SIGNALS:
    // Emitted when the work ends; a waiter may also be woken by other senders (a time-out) and
    // then checks done().
    void wake();

private:
    static QCoro::Task<void> run(std::function<QCoro::Task<void>()> work, std::shared_ptr<SharedRun> self);
    void rethrowFailure() const;
    friend QCoro::Task<bool> awaitWithin(std::function<QCoro::Task<void>()>, std::chrono::milliseconds);

    bool m_done = false;
    std::exception_ptr m_error;
};

// Runs `work` and waits for it at most `bound`. Returns true when it finished within the bound
// (rethrowing its failure, if any) and false on the time-out. Work that overruns is not
// cancelled: it goes on in the background and its late result or failure is dropped.
QCoro::Task<bool> awaitWithin(std::function<QCoro::Task<void>()> work, std::chrono::milliseconds bound);

// The value of `work` if it comes within `bound`, else StateError "timeout: <what>"; its failure
// is rethrown. Work that overruns goes on in the background as with awaitWithin.
template<typename T>
QCoro::Task<T> valueWithin(std::function<QCoro::Task<T>()> work, std::chrono::milliseconds bound, QString what)
{
    auto result = std::make_shared<std::optional<T>>();
    auto run = [work, result]() -> QCoro::Task<void> {
        auto task = work();
        *result = co_await std::move(task);
    };
    QCoro::Task<bool> waiting = awaitWithin(run, bound);
    if (!co_await std::move(waiting))
        throw StateError(QStringLiteral("timeout: ") + what);
    co_return std::move(**result);
}

// Starts `work` without waiting for it; a failure is handed to `onError` (when given) and never
// escapes into the event loop.
void fireAndForget(std::function<QCoro::Task<void>()> work, std::function<void(std::exception_ptr)> onError = {});

namespace detail {
template<typename T>
QCoro::Task<void> runIfAlive(QPointer<T> self, QCoro::Task<void> (T::*method)())
{
    if (!self)
        co_return;
    auto task = ((*self).*method)();
    co_await std::move(task);
}
template<typename T, typename... Params>
QCoro::Task<void> runIfAliveWith(QPointer<T> self, QCoro::Task<void> (T::*method)(Params...),
                                 std::decay_t<Params>... args)
{
    if (!self)
        co_return;
    auto task = ((*self).*method)(std::move(args)...);
    co_await std::move(task);
}
} // namespace detail

// Starts `object->*method()` without waiting for it, unless the object is gone by the time it
// starts; failures as for fireAndForget.
template<typename T>
void fireAndForgetOn(T *object, QCoro::Task<void> (T::*method)(), std::function<void(std::exception_ptr)> onError = {})
{
    fireAndForget([self = QPointer<T>(object), method] { return detail::runIfAlive(self, method); },
                  std::move(onError));
}

// Starts `object->*method(args...)` without waiting for it, with copies of the arguments, unless
// the object is gone by the time it starts; a failure never escapes into the event loop.
template<typename T, typename... Params, typename... Args>
void fireAndForgetWith(T *object, QCoro::Task<void> (T::*method)(Params...), Args &&...args)
{
    fireAndForget([self = QPointer<T>(object), method, ... copies = std::decay_t<Params>(std::forward<Args>(args))] {
        return detail::runIfAliveWith<T, Params...>(self, method, copies...);
    });
}

} // namespace verta::async
