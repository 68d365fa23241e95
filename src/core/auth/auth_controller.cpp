/*
 * Runs the sign-in actions and publishes their progress as the notifier's state. Each public
 * method wraps its action for run(), which sets loading and then data or error; the follow-up
 * steps come after run() and so do not change that state. An exception from any awaited step
 * reaches the caller and skips the steps behind it.
 */
#include "core/auth/auth_controller.h"

#include "core/auth/auth_service.h"

namespace verta::auth {

namespace {

// Drops the service's response to fit the void signature of the dependencies. The parameters are
// taken by value so that they live in the coroutine's frame across the suspension.
QCoro::Task<void> serviceSignIn(QString email, QString password)
{
    auto task = AuthService::signIn(email, password);
    co_await std::move(task);
}

QCoro::Task<void> serviceSignUp(QString email, QString password)
{
    auto task = AuthService::signUp(email, password);
    co_await std::move(task);
}

QCoro::Task<void> serviceSendEmailOtp(QString email)
{
    auto task = AuthService::sendEmailOtp(email);
    co_await std::move(task);
}

QCoro::Task<void> serviceVerifyEmailOtp(QString email, QString code)
{
    auto task = AuthService::verifyEmailOtp(email, code);
    co_await std::move(task);
}

// Turns a two-argument action into the argument-free form run() takes. The function and both
// strings are copied into the closure.
std::function<QCoro::Task<void>()> bindTwo(const std::function<QCoro::Task<void>(QString, QString)> &f, QString a,
                                           QString b)
{
    return [f, a, b] { return f(a, b); };
}

std::function<QCoro::Task<void>()> bindOne(const std::function<QCoro::Task<void>(QString)> &f, QString a)
{
    return [f, a] { return f(a); };
}

// The step is held by reference, so it must outlive the await; the callers pass members of m_deps.
QCoro::Task<void> runStep(const std::function<QCoro::Task<void>()> &step)
{
    if (!step)
        co_return;
    auto task = step();
    co_await std::move(task);
}

} // namespace

AuthControllerDeps AuthControllerDeps::backEnd()
{
    AuthControllerDeps deps;
    deps.signIn = serviceSignIn;
    deps.signUp = serviceSignUp;
    deps.sendEmailOtp = serviceSendEmailOtp;
    deps.verifyEmailOtp = serviceVerifyEmailOtp;
    // Already takes no arguments and returns no value, so it needs no wrapper.
    deps.signOut = AuthService::signOut;
    return deps;
}

QCoro::Task<void> AuthController::run(std::function<QCoro::Task<void>()> action)
{
    setState(AuthState::loading());
    try {
        auto task = action();
        co_await std::move(task);
    } catch (...) {
        // The state is set before rethrowing, so the caller already finds the error there when it
        // catches the exception.
        setState(AuthState::error(std::current_exception()));
        throw;
    }
    // When two actions overlap, the one that finishes last decides the state.
    setState(AuthState::data(std::monostate{}));
}

QCoro::Task<void> AuthController::afterSignIn()
{
    Q_EMIT signedIn();
    auto push = runStep(m_deps.ensurePushReadyAndSync);
    co_await std::move(push);
}

QCoro::Task<void> AuthController::signIn(QString email, QString password)
{
    auto task = run(bindTwo(m_deps.signIn, email, password));
    co_await std::move(task);
    auto after = afterSignIn();
    co_await std::move(after);
}

QCoro::Task<void> AuthController::signUp(QString email, QString password)
{
    auto task = run(bindTwo(m_deps.signUp, email, password));
    co_await std::move(task);
    auto after = afterSignIn();
    co_await std::move(after);
}

QCoro::Task<void> AuthController::verifyEmailOtp(QString email, QString code)
{
    auto task = run(bindTwo(m_deps.verifyEmailOtp, email, code));
    co_await std::move(task);
    auto after = afterSignIn();
    co_await std::move(after);
    // Reached only when the push step did not throw. A failure here leaves the state at data,
    // since run() has already finished.
    auto registration = runStep(m_deps.completePendingRegistration);
    co_await std::move(registration);
}

QCoro::Task<void> AuthController::sendEmailOtp(QString email)
{
    auto task = run(bindOne(m_deps.sendEmailOtp, email));
    co_await std::move(task);
}

QCoro::Task<void> AuthController::signOut()
{
    // Comes first so that the token is removed while the member is still signed in.
    auto clear = runStep(m_deps.clearPushTokenOnSignOut);
    co_await std::move(clear);
    auto task = run(m_deps.signOut);
    co_await std::move(task);
    Q_EMIT signedOut();
}

const state::NotifierProvider<AuthController> authControllerProvider{"authControllerProvider"};

} // namespace verta::auth
