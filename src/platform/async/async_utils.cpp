/*
 * Runs coroutine work on the Qt event loop, detached or with waiters. A run records its failure
 * and its end before it emits wake(); wait() and awaitWithin() resume on that signal and then
 * check the recorded state.
 */
#include "platform/async/async_utils.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QObject>
#include <QTimer>
#include <memory>

namespace verta::async {

QCoro::Task<void> delay(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await qCoro(timer).waitForTimeout();
}

std::shared_ptr<SharedRun> SharedRun::start(std::function<QCoro::Task<void>()> work)
{
    auto self = std::shared_ptr<SharedRun>(new SharedRun);
    run(std::move(work), self); // runs eagerly; the frame outlives the Task object
    return self;
}

QCoro::Task<void> SharedRun::run(std::function<QCoro::Task<void>()> work, std::shared_ptr<SharedRun> self)
{
    try {
        co_await work();
    } catch (...) {
        self->m_error = std::current_exception();
    }
    // Set before wake(): a waiter that resumed and still saw false would wait for another signal
    // that may never come.
    self->m_done = true;
    Q_EMIT self->wake();
}

void SharedRun::rethrowFailure() const
{
    if (m_error)
        std::rethrow_exception(m_error);
}

QCoro::Task<void> SharedRun::wait()
{
    // Keeps this run alive while waiting, whoever else lets go of it.
    const std::shared_ptr<SharedRun> keep = shared_from_this();
    while (!m_done)
        co_await qCoro(this, &SharedRun::wake);
    rethrowFailure();
}

QCoro::Task<bool> awaitWithin(std::function<QCoro::Task<void>()> work, std::chrono::milliseconds bound)
{
    const std::shared_ptr<SharedRun> run = SharedRun::start(std::move(work));
    // Work that ended inside start() has already emitted wake(), so awaiting it now would last
    // until the time-out.
    if (!run->done()) {
        QTimer bound_timer;
        bound_timer.setSingleShot(true);
        bound_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&bound_timer, &QTimer::timeout, run.get(), &SharedRun::wake);
        bound_timer.start(bound);
        co_await qCoro(run.get(), &SharedRun::wake);
    }
    if (!run->done())
        co_return false;
    run->rethrowFailure();
    co_return true;
}

void fireAndForget(std::function<QCoro::Task<void>()> work, std::function<void(std::exception_ptr)> onError)
{
    // The lambda captures nothing because its closure dies with this statement; as parameters,
    // both functions live in the coroutine frame until the work ends.
    [](std::function<QCoro::Task<void>()> w, std::function<void(std::exception_ptr)> e) -> QCoro::Task<void> {
        try {
            co_await w();
        } catch (...) {
            if (e)
                e(std::current_exception());
        }
    }(std::move(work), std::move(onError));
}

} // namespace verta::async
