#pragma once

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <coroutine>
#include <exception>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <optional>
#include <vector>

namespace verta::testing {

// A result the test hands out by hand: coroutines co_await wait() and resume when the test calls
// complete() or fail(). Each wait() after a completion returns at once.
template<class T>
class Completer {
public:
    QCoro::Task<T> wait()
    {
        auto s = m_state;
        Awaiter awaiter{s.get()};
        co_await awaiter;
        if (s->error)
            std::rethrow_exception(s->error);
        co_return *s->value;
    }
    void complete(T value)
    {
        m_state->value.emplace(std::move(value));
        resumeAll();
    }
    void fail(std::exception_ptr error)
    {
        m_state->error = std::move(error);
        resumeAll();
    }
    int waiting() const { return int(m_state->handles.size()); }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> handles;
        bool done() const { return value.has_value() || error; }
    };
    struct Awaiter {
        State *s;
        bool await_ready() const noexcept { return s->done(); }
        void await_suspend(std::coroutine_handle<> h) { s->handles.push_back(h); }
        void await_resume() const noexcept {}
    };
    void resumeAll()
    {
        auto handles = std::exchange(m_state->handles, {});
        for (auto h : handles)
            h.resume();
    }
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

namespace detail {
template<class T>
struct AwaitState {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};
// Everything it touches lives in its own frame or in the shared state, so a task that finishes
// after awaitTask gave up on it does no harm.
template<class T>
QCoro::Task<void> runInto(std::shared_ptr<AwaitState<T>> state, QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            state->value.emplace(true);
        } else {
            state->value.emplace(co_await task);
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}
} // namespace detail

// Runs the event loop until `task` finishes and gives its result or rethrows its error.
// (QCoro::waitFor of QCoro 0.8 never returns when the task throws.) Throws
// std::runtime_error when nothing happens within `timeoutMs`.
template<class T>
T awaitTask(QCoro::Task<T> &&task, int timeoutMs = 5000)
{
    auto state = std::make_shared<detail::AwaitState<T>>();
    detail::runInto<T>(state, std::move(task));
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done)
        throw std::runtime_error("the awaited task did not finish in time");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// Lets queued work (the container's auto-dispose pass, deferred resumptions) run.
inline void turnEventLoop()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace verta::testing
