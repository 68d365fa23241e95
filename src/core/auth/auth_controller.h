#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <variant>

#include "platform/state/provider_container.h"

namespace verta::auth {

// What runs around the sign-in actions. The defaults reach the real services (the profile
// language, push, the back end); tests replace single entries.
struct AuthControllerDeps {
    std::function<QCoro::Task<void>(QString email, QString password)> signIn;
    std::function<QCoro::Task<void>(QString email, QString password)> signUp;
    std::function<QCoro::Task<void>(QString email)> sendEmailOtp;
    std::function<QCoro::Task<void>(QString email, QString code)> verifyEmailOtp;
    std::function<QCoro::Task<void>()> signOut;
    // Reconciles the interface language with the signed-in member's profile.
    std::function<QCoro::Task<void>()> syncLocaleFromProfile;
    // Starts push once and registers this device's token for the member.
    std::function<QCoro::Task<void>()> ensurePushReadyAndSync;
    // Removes this device's push token; never fails.
    std::function<QCoro::Task<void>()> clearPushTokenOnSignOut;
    // Forgets the member whose profile language the launch reconciled.
    std::function<void()> forgetLocaleSyncUser;

    static AuthControllerDeps application();
};

// Installed once by the profile layer: the language reconciliation after a sign-in, and the
// forgetting of the member it last reconciled (sign-out). Until then both do nothing.
void setProfileLanguageHooks(std::function<QCoro::Task<void>()> afterSignIn, std::function<void()> forgetSyncedUser);

using AuthState = state::AsyncValue<std::monostate>;

// The state notifier through which the screens run every sign-in action: data while idle or
// after a success, loading while an action runs, error after a failure (the error is raised to
// the caller too). Nothing serialises actions; screens disable their controls while one runs.
class AuthController : public state::Notifier<AuthState> {
public:
    AuthController() : AuthController(AuthControllerDeps::application()) {}
    explicit AuthController(AuthControllerDeps deps) : m_deps(std::move(deps)) {}

    QCoro::Task<void> signIn(QString email, QString password);
    QCoro::Task<void> signUp(QString email, QString password);
    QCoro::Task<void> verifyEmailOtp(QString email, QString code);
    QCoro::Task<void> sendEmailOtp(QString email);
    QCoro::Task<void> signOut();

protected:
    AuthState build() override { return AuthState::data(std::monostate{}); }

private:
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> afterSignIn();

    AuthControllerDeps m_deps;
};

extern const state::NotifierProvider<AuthController> authControllerProvider;

} // namespace verta::auth
