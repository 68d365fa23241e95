#include "platform/async/async_utils.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QObject>
#include <QTimer>
#include <memory>

namespace verta::async {

namespace {

// Shared between the waiting side and the running work, so that work which outlives the wait
// has somewhere to report to.
class Completion : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::exception_ptr error;
Q_SIGNALS:
    void finished();
    void wake();
};

QCoro::Task<void> runInto(std::function<QCoro::Task<void>()> work, std::shared_ptr<Completion> completion)
{
    try {
        co_await work();
    } catch (...) {
        completion->error = std::current_exception();
    }
    completion->done = true;
    Q_EMIT completion->finished();
    Q_EMIT completion->wake();
}

} // namespace

QCoro::Task<void> delay(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await qCoro(timer).waitForTimeout();
}

QCoro::Task<bool> awaitWithin(std::function<QCoro::Task<void>()> work, std::chrono::milliseconds bound)
{
    auto completion = std::make_shared<Completion>();
    runInto(std::move(work), completion); // runs eagerly; the frame outlives the Task object
    if (!completion->done) {
        QTimer bound_timer;
        bound_timer.setSingleShot(true);
        bound_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&bound_timer, &QTimer::timeout, completion.get(), &Completion::wake);
        bound_timer.start(bound);
        co_await qCoro(completion.get(), &Completion::wake);
    }
    if (!completion->done)
        co_return false;
    if (completion->error)
        std::rethrow_exception(completion->error);
    co_return true;
}

void fireAndForget(std::function<QCoro::Task<void>()> work, std::function<void(std::exception_ptr)> onError)
{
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

#include "async_utils.moc"
