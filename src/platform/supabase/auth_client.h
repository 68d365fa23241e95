#pragma once

#include "platform/supabase/pkce.h"
#include "platform/supabase/supabase_session.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

namespace verta::supabase {

class SupabaseClient;

// What a sign-in call gives back: the session when the back end signed the member in, and the
// user (also without a session, e.g. a sign-up that waits for its confirmation e-mail).
struct AuthResponse {
    std::optional<Session> session;
    std::optional<User> user;
};

struct SignUpOptions {
    QJsonObject data;        // user metadata stored with the new user
    QString emailRedirectTo; // where the confirmation link leads; empty: the back end's site URL
};

struct OtpOptions {
    bool shouldCreateUser = true; // a new address gets a user
    QJsonObject data;             // user metadata of a user created this way
    QString emailRedirectTo;      // where the e-mail's link leads; empty: the back end's site URL
};

enum class SignOutScope { Global, Local, Others };

// Our client of the hosted back end's sign-in service (the GoTrue REST protocol under
// "<url>/auth/v1"). Every change of the sign-in state goes through SupabaseClient::setSession(),
// so it is persisted and announced with its event. Requests carry the `apikey` header; /user and
// /logout carry the member's access token as bearer. Answers that are errors become AuthError with
// the service's message, status and code; transport failures stay TransportError. Passwords,
// tokens, codes and the proof-key verifier never reach a log line.
//
// With ClientOptions::pkceFlow, e-mail links and sign-up confirmations use the proof-key code flow
// (S256): the verifier is written to the code-verifier storage before the request is sent and is
// read back when the callback's code is exchanged, so the link may arrive after a restart.
// Storage that cannot be reached (no keychain service) fails no sign-in: a verifier it did not
// take is kept in memory for this run, and a failed read or removal is logged and passed over.
//
// With ClientOptions::autoRefreshToken, the access token is refreshed shortly before it expires
// (also right away for a restored session that has expired). A refresh the service refuses
// (unknown, reused or expired refresh token) signs the member out; a transport failure keeps the
// session and tries again with a growing pause. Besides the timer armed for the expiry (a
// monotonic timer: it does not run while the machine sleeps), the session's wall-clock expiry is
// checked every 30 s, whenever the application becomes active again and whenever the network's
// reachability changes; a token with three ticks or fewer left is refreshed then.
class AuthClient : public QObject {
    Q_OBJECT
public:
    explicit AuthClient(SupabaseClient &client, QObject *parent = nullptr);
    ~AuthClient() override;

    // POST /token?grant_type=password.
    QCoro::Task<AuthResponse> signInWithPassword(QString email, QString password);
    // POST /signup with the metadata and the confirmation redirect.
    QCoro::Task<AuthResponse> signUp(QString email, QString password, SignUpOptions options = {});
    // POST /otp: sends the e-mail with the one-time code and link.
    QCoro::Task<void> signInWithOtp(QString email, OtpOptions options = {});
    // POST /verify with the code from the e-mail; `type` is "email" for e-mail codes.
    QCoro::Task<AuthResponse> verifyOtp(QString email, QString token, QString type = QStringLiteral("email"));
    // POST /token?grant_type=pkce with the code from the callback link and the stored verifier.
    // Without a stored verifier it fails with code "pkce_code_verifier_not_found" before any
    // request. The verifier is removed once the service has answered.
    QCoro::Task<AuthResponse> exchangeCodeForSession(QString authCode);

    // True when `url` is a sign-in callback in query form: it carries "code", or the service's
    // "error"/"error_description", in its query.
    static bool isAuthCallbackUrl(const QUrl &url);
    // Completes the sign-in a callback link brings: exchanges its code, or raises its error.
    QCoro::Task<AuthResponse> getSessionFromUrl(QUrl url);

    // POST /token?grant_type=refresh_token with the current session's refresh token. Concurrent
    // calls share one request.
    QCoro::Task<Session> refreshSession();
    // POST /logout with the access token (refreshed first when stale), then the local session is
    // cleared. An answer saying the
    // session is already gone (401, 403, 404) counts as success; any other failure is raised and
    // the member stays signed in here, as on the server (never signed out on one side only).
    QCoro::Task<void> signOut(SignOutScope scope = SignOutScope::Global);
    // GET /user for the current access token (refreshed first when stale).
    QCoro::Task<User> getUser();

    // The storage of the pending proof-key verifier. Unless set, the session storage is used when
    // it keeps verifiers too (SecureSessionStorage does), else memory.
    void setCodeVerifierStorage(std::shared_ptr<CodeVerifierStorage> storage);

    bool isRefreshScheduled() const { return m_refreshTimer.isActive(); }
    // The wall-clock check of the periodic tick, also made on every return of the application
    // or the machine: refreshes a token with three ticks (90 s) or fewer left. True when it
    // started (or joined) a refresh.
    bool checkSession();

    static constexpr std::chrono::seconds kTick{30};

Q_SIGNALS:
    // A refresh ended (whatever its outcome); callers that waited for it read the session then.
    void refreshSettled();

private:
    friend QCoro::Task<void> runScheduledRefresh(QPointer<AuthClient> self);
    struct Endpoint {
        QString baseUrl;
        QString anonKey;
    };
    Endpoint endpoint() const;
    std::shared_ptr<CodeVerifierStorage> verifierStorage();
    QCoro::Task<AuthResponse> completeSignIn(std::optional<Session> session, std::optional<User> user);
    void scheduleRefresh();
    void scheduleRetry();
    void onRefreshTimer();
    void watchNetwork();

    QPointer<SupabaseClient> m_client;
    std::shared_ptr<CodeVerifierStorage> m_verifierStorage;
    std::shared_ptr<CodeVerifierStorage> m_memoryVerifierStorage;
    std::shared_ptr<std::optional<QString>> m_unkeptVerifier; // one the storage failed to take
    QTimer m_refreshTimer;
    QTimer m_tickTimer;
    bool m_watchingNetwork = false;
    std::chrono::seconds m_refreshMargin{60};
    std::chrono::milliseconds m_retryDelay{0};
    bool m_autoRefresh = true;
    bool m_refreshInFlight = false;
};

} // namespace verta::supabase
