#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <variant>

#include "platform/state/provider_container.h"

namespace verta::auth {

// What the sign-in controller runs: the back end's sign-in actions and the awaited steps after a
// sign-in, given by the composition root. An empty step is skipped.
struct AuthControllerDeps {
    std::function<QCoro::Task<void>(QString email, QString password)> signIn;
    std::function<QCoro::Task<void>(QString email, QString password)> signUp;
    std::function<QCoro::Task<void>(QString email)> sendEmailOtp;
    std::function<QCoro::Task<void>(QString email, QString code)> verifyEmailOtp;
    std::function<QCoro::Task<void>()> signOut;
    // Starts push once and registers this device's token for the member.
    std::function<QCoro::Task<void>()> ensurePushReadyAndSync;
    // Removes this device's push token; never fails.
    std::function<QCoro::Task<void>()> clearPushTokenOnSignOut;
    // Completes the portal registration begun while signed out, or makes sure of the member's
    // profile row (after a code verification).
    std::function<QCoro::Task<void>()> completePendingRegistration;

    // The back end's actions (AuthService), with no steps after them.
    static AuthControllerDeps backEnd();
};

using AuthState = state::AsyncValue<std::monostate>;

// The state notifier through which the screens run every sign-in action: data while idle or
// after a success, loading while an action runs, error after a failure (the error is raised to
// the caller too). Nothing serialises actions; screens disable their controls while one runs.
//
// After a successful sign-in, sign-up or code verification, in this order:
//   1. signedIn() is emitted; the application reconciles the interface language with the
//      member's profile on it (in the background: it neither delays nor fails the sign-in);
//   2. push is made ready and this device's token registered (awaited);
//   3. after a code verification only: the pending portal registration is completed (awaited; its
//      failure reaches the caller, the sign-in itself stays done).
// A sign-out removes the push token first, then signs out, then emits signedOut().
// Made by the composition root, which connects the signals once.
class AuthController : public QObject, public state::Notifier<AuthState> {
    Q_OBJECT
public:
    AuthController() : AuthController(AuthControllerDeps::backEnd()) {}
    explicit AuthController(AuthControllerDeps deps) : m_deps(std::move(deps)) {}

    QCoro::Task<void> signIn(QString email, QString password);
    QCoro::Task<void> signUp(QString email, QString password);
    QCoro::Task<void> verifyEmailOtp(QString email, QString code);
    QCoro::Task<void> sendEmailOtp(QString email);
    QCoro::Task<void> signOut();

Q_SIGNALS:
    void signedIn();
    void signedOut();

protected:
    AuthState build() override { return AuthState::data(std::monostate{}); }

private:
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> afterSignIn();

    AuthControllerDeps m_deps;
};

extern const state::NotifierProvider<AuthController> authControllerProvider;

} // namespace verta::auth
