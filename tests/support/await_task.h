#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace verta::testing {

// Thrown by await() when a task does not finish within its limit.
struct TaskTimeout : std::runtime_error {
    TaskTimeout() : std::runtime_error("the task did not finish in time") {}
};

namespace detail {
template<typename T>
struct TaskOutcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
};

template<typename T>
QCoro::Task<> driveTask(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> out, QPointer<QEventLoop> loop)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out->value = true;
        } else {
            out->value.emplace(co_await task);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
    if (loop)
        loop->quit();
}
} // namespace detail

// Runs a coroutine task to its end in a nested event loop and gives its value, or rethrows its
// exception. Unlike QCoro::waitFor it also ends when the task throws, and it gives up after
// `limit` (throwing TaskTimeout) instead of waiting forever.
template<typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    auto out = std::make_shared<detail::TaskOutcome<T>>();
    QEventLoop loop;
    detail::driveTask(std::move(task), out, QPointer<QEventLoop>(&loop));
    if (!out->done) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(limit);
        loop.exec();
    }
    if (!out->done)
        throw TaskTimeout();
    if (out->error)
        std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out->value);
}

// The exception of type E the task ends with; none when it succeeds or throws something else
// (a TaskTimeout still propagates).
template<typename E, typename T>
std::optional<E> awaitFailure(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    try {
        await(std::move(task), limit);
    } catch (const E &e) {
        return e;
    } catch (const TaskTimeout &) {
        throw;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace verta::testing
