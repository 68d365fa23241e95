#include "core/auth/auth_controller.h"

#include "core/auth/auth_service.h"
#include "core/push/fcm_service.h"
#include "platform/async/async_utils.h"

namespace verta::auth {

namespace {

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

QCoro::Task<void> noProfileLanguageSync() { co_return; }

// The language reconciliation may fail at once or later; neither reaches the sign-in.
QCoro::Task<void> swallowFailures(std::function<QCoro::Task<void>()> action)
{
    try {
        auto task = action();
        co_await std::move(task);
    } catch (...) {
    }
}

std::function<QCoro::Task<void>()> bindTwo(const std::function<QCoro::Task<void>(QString, QString)> &f, QString a,
                                           QString b)
{
    return [f, a, b] { return f(a, b); };
}

std::function<QCoro::Task<void>()> bindOne(const std::function<QCoro::Task<void>(QString)> &f, QString a)
{
    return [f, a] { return f(a); };
}

void startSwallowingFailures(std::function<QCoro::Task<void>()> action)
{
    async::fireAndForget([action] { return swallowFailures(action); });
}

std::function<QCoro::Task<void>()> &profileLanguageSyncAfterAuth()
{
    static std::function<QCoro::Task<void>()> sync = noProfileLanguageSync;
    return sync;
}

std::function<void()> &profileLanguageSyncForget()
{
    static std::function<void()> forget = [] {};
    return forget;
}

} // namespace

void setProfileLanguageHooks(std::function<QCoro::Task<void>()> afterSignIn, std::function<void()> forgetSyncedUser)
{
    profileLanguageSyncAfterAuth() = afterSignIn ? std::move(afterSignIn) : noProfileLanguageSync;
    profileLanguageSyncForget() = forgetSyncedUser ? std::move(forgetSyncedUser) : [] {};
}

AuthControllerDeps AuthControllerDeps::application()
{
    AuthControllerDeps deps;
    deps.signIn = serviceSignIn;
    deps.signUp = serviceSignUp;
    deps.sendEmailOtp = serviceSendEmailOtp;
    deps.verifyEmailOtp = serviceVerifyEmailOtp;
    deps.signOut = AuthService::signOut;
    deps.syncLocaleFromProfile = [] { return profileLanguageSyncAfterAuth()(); };
    deps.ensurePushReadyAndSync = [] { return push::FcmService::instance().ensureReadyAndSync(); };
    deps.clearPushTokenOnSignOut = [] { return push::FcmService::instance().clearTokenOnSignOut(); };
    deps.forgetLocaleSyncUser = [] { profileLanguageSyncForget()(); };
    return deps;
}

QCoro::Task<void> AuthController::run(std::function<QCoro::Task<void>()> action)
{
    setState(AuthState::loading());
    try {
        auto task = action();
        co_await std::move(task);
    } catch (...) {
        setState(AuthState::error(std::current_exception()));
        throw;
    }
    setState(AuthState::data(std::monostate{}));
}

QCoro::Task<void> AuthController::afterSignIn()
{
    // Started, not awaited: the language follows when the profile arrives.
    startSwallowingFailures(m_deps.syncLocaleFromProfile);
    auto push = m_deps.ensurePushReadyAndSync();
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
}

QCoro::Task<void> AuthController::sendEmailOtp(QString email)
{
    auto task = run(bindOne(m_deps.sendEmailOtp, email));
    co_await std::move(task);
}

QCoro::Task<void> AuthController::signOut()
{
    auto clear = m_deps.clearPushTokenOnSignOut();
    co_await std::move(clear);
    auto task = run(m_deps.signOut);
    co_await std::move(task);
    m_deps.forgetLocaleSyncUser();
}

const state::NotifierProvider<AuthController> authControllerProvider{"authControllerProvider"};

} // namespace verta::auth
