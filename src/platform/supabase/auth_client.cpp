/*
 * Signs a member in and out through the sign-in service's HTTP interface and keeps the client's
 * session fresh. The sign-in methods send a JSON request, read the answer into a session and hand
 * it to completeSignIn, which stores it in the SupabaseClient. Refreshes are started by a planned
 * timer, a regular tick, the application's return to the foreground or a network change; they meet
 * in refreshSession, where one request runs at a time and later callers wait for it. Each
 * coroutine copies what it needs and takes a QPointer before its first wait, because the
 * AuthClient may be destroyed meanwhile.
 */
#include "platform/supabase/auth_client.h"

#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/http/http_client.h"
#include "platform/log/platform_logging.h"
#include "platform/supabase/supabase_client.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QNetworkInformation>
#include <QUrlQuery>
#include <QCoro/QCoroSignal>
#include <algorithm>

namespace verta::supabase {

using namespace std::chrono_literals;

QCoro::Task<void> runScheduledRefresh(QPointer<AuthClient> self);

namespace {

// A code of this file's own, which refreshRefused uses to tell an unreadable answer from a refusal
// by the service.
const QString kUnexpectedAnswer = QStringLiteral("unexpected_response");

AuthError unexpectedAnswer(int status)
{
    return AuthError(QStringLiteral("Неожиданный ответ сервиса входа (HTTP %1)").arg(status), status,
                     kUnexpectedAnswer);
}

// Status 0 means that the error did not come from an HTTP answer.
AuthError sessionMissing()
{
    return AuthError(QStringLiteral("Нет активной сессии входа"), 0, QStringLiteral("session_missing"));
}

AuthError clientGone()
{
    return AuthError(QStringLiteral("Клиент входа закрыт"), 0, QStringLiteral("client_closed"));
}

// The service's error answer as AuthError. It speaks two shapes: {"code": 400, "error_code":
// "...", "msg": "..."} and the OAuth form {"error": "...", "error_description": "..."}; some
// gateways answer {"message": "..."}.
AuthError errorFrom(const http::Response &response)
{
    const QJsonValue json = response.json();
    if (!json.isObject())
        return unexpectedAnswer(response.status);
    const QJsonObject o = json.toObject();
    // Gives strings only: in the first shape "code" is the number 400, which must not end up as
    // the error code.
    auto text = [&o](const char *key) {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isString() ? v.toString() : QString();
    };
    QString message = text("msg");
    if (message.isEmpty())
        message = text("message");
    if (message.isEmpty())
        message = text("error_description");
    if (message.isEmpty())
        message = text("error");
    // None of the known fields is there, so the whole object becomes the message and nothing the
    // service said is lost.
    if (message.isEmpty())
        message = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    QString code = text("error_code");
    if (code.isEmpty())
        code = text("code");
    // In the OAuth form "error" is the code and the description is the message. If "error" already
    // had to serve as the message, the code stays empty.
    if (code.isEmpty() && message != text("error"))
        code = text("error");
    return AuthError(message, response.status, code);
}

// The body of a successful answer as an object; an error answer or a body that is not a JSON
// object raises AuthError.
QJsonObject objectOf(const http::Response &response)
{
    if (response.status < 200 || response.status >= 300)
        throw errorFrom(response);
    const QJsonValue json = response.json();
    if (!json.isObject())
        throw unexpectedAnswer(response.status);
    return json.toObject();
}

// A token answer: access token, refresh token, expiry and user.
Session sessionOf(const http::Response &response)
{
    std::optional<Session> session = Session::fromJson(objectOf(response));
    // A session without a refresh token could not be renewed, so it is rejected as an unexpected
    // answer.
    if (!session || session->refreshToken.isEmpty())
        throw unexpectedAnswer(response.status);
    return *session;
}

// An answer that holds a session (token answer) or only a user (the user object at the top level,
// or under "user").
AuthResponse responseOf(const http::Response &response)
{
    const QJsonObject o = objectOf(response);
    AuthResponse out;
    // Tested first, because a token answer can hold a user as well and would otherwise be taken
    // for an answer without a session.
    if (o.contains(QStringLiteral("access_token"))) {
        out.session = Session::fromJson(o);
        if (!out.session || out.session->refreshToken.isEmpty())
            throw unexpectedAnswer(response.status);
        out.user = out.session->user;
    } else if (o.value(QStringLiteral("user")).isObject()) {
        out.user = User::fromJson(o.value(QStringLiteral("user")).toObject());
    } else if (o.value(QStringLiteral("id")).isString()) {
        out.user = User::fromJson(o);
    }
    // With neither a session nor a user, both fields stay empty and no error is raised.
    return out;
}

// One request to the sign-in service. The HTTP client lives in this frame, so the request keeps
// going even when the AuthClient that asked for it is gone.
QCoro::Task<http::Response> send(QString baseUrl, QString anonKey, http::Request request)
{
    http::ClientOptions options;
    options.baseUrl = baseUrl;
    options.statusPolicy = http::StatusPolicy::Below600; // error bodies are ours to read
    options.timeouts = {15s, 30s, 30s};
    options.headers = {{QByteArrayLiteral("apikey"), anonKey.toUtf8()},
                       {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
    http::HttpClient client(options);
    // Awaited here and not passed on as a task, so that the client and its options outlive the
    // request.
    co_return co_await client.send(std::move(request));
}

http::Request jsonPost(const QString &path, const QJsonObject &body, QList<QPair<QString, QString>> query = {})
{
    http::Request r;
    r.method = "POST";
    r.path = path;
    r.query = std::move(query);
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    r.contentType = QByteArrayLiteral("application/json;charset=UTF-8");
    return r;
}

QList<QPair<QString, QString>> redirectQuery(const QString &redirectTo)
{
    const QString trimmed = redirectTo.trimmed();
    // An empty list leaves the parameter out altogether instead of sending it empty.
    if (trimmed.isEmpty())
        return {};
    return {{QStringLiteral("redirect_to"), trimmed}};
}

// A refresh the service refused for good: the refresh token is unknown, used, revoked or its
// session has ended. Other failures (no answer, 5xx, an answer that is not the service's) may pass.
bool refreshRefused(const AuthError &error)
{
    // Comes before the status test: a 404 with an HTML page from a gateway says nothing about the
    // token and must not sign the member out.
    if (error.code() == kUnexpectedAnswer)
        return false;
    const int s = error.status();
    // Other statuses, such as 429 or 503, count as passing failures and lead to a retry.
    return s == 400 || s == 401 || s == 403 || s == 404;
}

// The verifier a storage failed to take is kept here for this run: a link that comes back before
// the application ends still completes. A storage that cannot be reached (no keychain service)
// fails no sign-in; each failure is one log line, never with the verifier.
using UnkeptVerifier = std::shared_ptr<std::optional<QString>>;

QCoro::Task<void> keepVerifier(std::shared_ptr<CodeVerifierStorage> storage, UnkeptVerifier unkept, QString verifier)
{
    bool kept = false;
    try {
        auto write = storage->writeCodeVerifier(verifier);
        co_await std::move(write);
        kept = true;
    } catch (...) {
        qCWarning(lcSupabase).noquote() << QStringLiteral("proof-key verifier kept for this run only: ")
                                               + errorText(std::current_exception());
    }
    // The memory copy exists only while the storage does not have the verifier. This comes after
    // the catch, so that a failed write ends with the verifier in memory.
    if (kept)
        unkept->reset();
    else
        *unkept = verifier;
}

// The storage is asked first and memory is the fallback. An unreadable storage or an empty stored
// value counts as nothing stored; the result is empty if memory has none either.
QCoro::Task<std::optional<QString>> pendingVerifier(std::shared_ptr<CodeVerifierStorage> storage, UnkeptVerifier unkept)
{
    std::optional<QString> stored;
    try {
        auto read = storage->readCodeVerifier();
        stored = co_await std::move(read);
    } catch (...) {
        qCWarning(lcSupabase).noquote() << QStringLiteral("stored proof-key verifier unreadable: ")
                                               + errorText(std::current_exception());
    }
    if (stored && !stored->isEmpty())
        co_return stored;
    co_return *unkept;
}

QCoro::Task<void> dropVerifier(std::shared_ptr<CodeVerifierStorage> storage, UnkeptVerifier unkept)
{
    // Memory is cleared first, before any wait, so it is gone even if the storage then fails.
    unkept->reset();
    try {
        auto remove = storage->removeCodeVerifier();
        co_await std::move(remove);
    } catch (...) {
        qCWarning(lcSupabase).noquote() << QStringLiteral("stored proof-key verifier not removed: ")
                                               + errorText(std::current_exception());
    }
}

// Plain helper: a coroutine must not build capturing lambdas from its locals.
void dropVerifierBehind(std::shared_ptr<CodeVerifierStorage> storage, UnkeptVerifier unkept)
{
    // The closure owns copies of both pointers, so the removal does not depend on the AuthClient
    // that started it.
    async::fireAndForget([storage, unkept] { return dropVerifier(storage, unkept); });
}

QString scopeName(SignOutScope scope)
{
    switch (scope) {
    case SignOutScope::Global: return QStringLiteral("global");
    case SignOutScope::Local: return QStringLiteral("local");
    case SignOutScope::Others: return QStringLiteral("others");
    }
    // Reached only by a value outside the enumerators, since each of them returns above. With no
    // default label the compiler can point out a newly added one.
    return QStringLiteral("global");
}

} // namespace

// The client's auth accessor: one AuthClient per client, its child, made at first use.
AuthClient &SupabaseClient::auth()
{
    // Only direct children are searched, so an AuthClient deeper in the object tree is not picked
    // up. The parent passed below makes the client own the new object.
    if (auto *existing = findChild<AuthClient *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new AuthClient(*this, this);
}

// Several triggers cover the same expiry: a timer aimed at the planned moment, and a tick,
// activation and reachability that check the wall clock anew, as a timer alone may come late after
// the machine has slept.
AuthClient::AuthClient(SupabaseClient &client, QObject *parent)
    : QObject(parent), m_client(&client), m_memoryVerifierStorage(std::make_shared<MemoryCodeVerifierStorage>()),
      m_unkeptVerifier(std::make_shared<std::optional<QString>>())
{
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_refreshTimer, &QTimer::timeout, this, &AuthClient::onRefreshTimer);
    connect(&client, &SupabaseClient::authStateChanged, this, [this] {
        // A new authentication state ends the run of failures, so the next retry starts again at
        // one second. If this arrives during a refresh, scheduleRefresh only stops the timer and
        // refreshSession plans the next one at its end.
        m_retryDelay = 0ms;
        scheduleRefresh();
    });
    m_tickTimer.setInterval(kTick);
    m_tickTimer.setTimerType(Qt::CoarseTimer);
    connect(&m_tickTimer, &QTimer::timeout, this, [this] {
        // Asked again at each tick, because the network backend may be loaded only after this
        // object was made.
        watchNetwork();
        checkSession();
    });
    // Null in a program without a GUI application, which has no activation to watch.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                checkSession();
        });
    watchNetwork();
    if (client.options().autoRefreshToken)
        m_tickTimer.start();
    // Covers a session the client already had before this object was made, for which no signal
    // will come.
    scheduleRefresh();
}

// The platform's network information, once something has loaded its backend (the connectivity
// layer does at start): a change of reachability is a return of the machine too.
void AuthClient::watchNetwork()
{
    // Connected once only; without the flag each tick would add another connection.
    if (m_watchingNetwork)
        return;
    if (QNetworkInformation *info = QNetworkInformation::instance()) {
        m_watchingNetwork = true;
        connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { checkSession(); });
    }
}

// Starts a refresh if the session is about to expire. True means that one is due, whether it was
// started here or was already running.
bool AuthClient::checkSession()
{
    if (!m_client || !m_autoRefresh || !m_client->options().autoRefreshToken)
        return false;
    const std::optional<Session> session = m_client->currentSession();
    if (!session || session->refreshToken.isEmpty() || session->expiresAt <= 0)
        return false;
    // expiresAt is in seconds and the clock in milliseconds. The division drops the remainder:
    // were the tick 30 s, 119 s left would give 3 and refresh, 120 s would give 4 and wait. An
    // expired session gives zero or less and refreshes too.
    const qint64 ticksLeft = (session->expiresAt * 1000 - m_client->wallClockMs()) / qint64(kTick.count() * 1000);
    if (ticksLeft > 3)
        return false;
    // While a refresh runs, another call would only wait for it, so none is started.
    if (!m_refreshInFlight)
        runScheduledRefresh(QPointer<AuthClient>(this));
    return true;
}

AuthClient::~AuthClient() = default;

// Copied into each coroutine before its first wait, so that the request does not read the client
// later. The client must still be there when this is called.
AuthClient::Endpoint AuthClient::endpoint() const
{
    return Endpoint{m_client->url() + QStringLiteral("/auth/v1"), m_client->anonKey()};
}

void AuthClient::setCodeVerifierStorage(std::shared_ptr<CodeVerifierStorage> storage)
{
    m_verifierStorage = std::move(storage);
}

// Picks the storage that was set, then the client's session storage if it can hold verifiers too,
// then memory. Setting a null storage returns to this choice.
std::shared_ptr<CodeVerifierStorage> AuthClient::verifierStorage()
{
    if (m_verifierStorage)
        return m_verifierStorage;
    if (m_client) {
        // The session storage belongs to the client, which owns this object: a non-owning pointer.
        if (auto *own = dynamic_cast<CodeVerifierStorage *>(&m_client->sessionStorage()))
            return std::shared_ptr<CodeVerifierStorage>(std::shared_ptr<void>(), own);
    }
    return m_memoryVerifierStorage;
}

QCoro::Task<AuthResponse> AuthClient::signInWithPassword(QString email, QString password)
{
    QPointer<AuthClient> self(this);
    const Endpoint ep = endpoint();
    // The address is trimmed, but the password goes out exactly as typed, since spaces may belong
    // to it.
    const QJsonObject body{{QStringLiteral("email"), email.trimmed()}, {QStringLiteral("password"), password}};
    http::Request request =
        jsonPost(QStringLiteral("token"), body, {{QStringLiteral("grant_type"), QStringLiteral("password")}});
    const http::Response response = co_await send(ep.baseUrl, ep.anonKey, std::move(request));
    // The answer is read before the check for self, so a refusal by the service reaches the caller
    // even when the client is gone.
    Session session = sessionOf(response);
    if (!self)
        throw clientGone();
    co_return co_await self->completeSignIn(session, session.user);
}

QCoro::Task<AuthResponse> AuthClient::signUp(QString email, QString password, SignUpOptions options)
{
    QPointer<AuthClient> self(this);
    const Endpoint ep = endpoint();
    QJsonObject body{{QStringLiteral("email"), email.trimmed()},
                     {QStringLiteral("password"), password},
                     {QStringLiteral("data"), options.data}};
    // Fetched before the first wait, because later the members may no longer be there to read.
    std::shared_ptr<CodeVerifierStorage> verifiers = verifierStorage();
    const UnkeptVerifier unkept = m_unkeptVerifier;
    const bool pkce = m_client->options().pkceFlow;
    if (pkce) {
        const PkcePair pair = generatePkcePair();
        // Saved before the request goes out, so the verifier is in place by the time a link can
        // arrive. Only the challenge is sent now; the verifier itself goes with the exchange.
        auto keep = keepVerifier(verifiers, unkept, pair.verifier);
        co_await std::move(keep);
        body.insert(QStringLiteral("code_challenge"), pair.challenge);
        body.insert(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
    }
    AuthResponse answer;
    // A catch block may not contain co_await, so the exception is kept here and the verifier is
    // dropped after the block.
    std::exception_ptr failure;
    try {
        http::Request request = jsonPost(QStringLiteral("signup"), body, redirectQuery(options.emailRedirectTo));
        const http::Response response = co_await send(ep.baseUrl, ep.anonKey, std::move(request));
        answer = responseOf(response);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // No link will follow a failed request, so its verifier is of no further use.
        if (pkce && self) {
            auto drop = dropVerifier(verifiers, unkept);
            co_await std::move(drop);
        }
        std::rethrow_exception(failure);
    }
    if (!self)
        throw clientGone();
    if (!answer.session)
        co_return answer; // confirmation pending: the verifier waits for the link
    co_return co_await self->completeSignIn(answer.session, answer.user);
}

// Asks for a mail and gives no session. On success the verifier stays until the link is exchanged
// or another sign-in completes.
QCoro::Task<void> AuthClient::signInWithOtp(QString email, OtpOptions options)
{
    QPointer<AuthClient> self(this);
    const Endpoint ep = endpoint();
    QJsonObject body{{QStringLiteral("email"), email.trimmed()},
                     {QStringLiteral("create_user"), options.shouldCreateUser},
                     {QStringLiteral("data"), options.data}};
    std::shared_ptr<CodeVerifierStorage> verifiers = verifierStorage();
    const UnkeptVerifier unkept = m_unkeptVerifier;
    const bool pkce = m_client->options().pkceFlow;
    if (pkce) {
        const PkcePair pair = generatePkcePair();
        auto keep = keepVerifier(verifiers, unkept, pair.verifier);
        co_await std::move(keep);
        body.insert(QStringLiteral("code_challenge"), pair.challenge);
        body.insert(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
    }
    std::exception_ptr failure;
    try {
        http::Request request = jsonPost(QStringLiteral("otp"), body, redirectQuery(options.emailRedirectTo));
        const http::Response response = co_await send(ep.baseUrl, ep.anonKey, std::move(request));
        // Only the status counts; the body of a successful answer is not read.
        if (response.status < 200 || response.status >= 300)
            throw errorFrom(response);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (pkce && self) {
            auto drop = dropVerifier(verifiers, unkept);
            co_await std::move(drop);
        }
        std::rethrow_exception(failure);
    }
}

// Signs in with the code from the mail. It needs no verifier, so it also works on a device other
// than the one that asked.
QCoro::Task<AuthResponse> AuthClient::verifyOtp(QString email, QString token, QString type)
{
    QPointer<AuthClient> self(this);
    const Endpoint ep = endpoint();
    const QJsonObject body{{QStringLiteral("email"), email.trimmed()},
                           {QStringLiteral("token"), token.trimmed()},
                           {QStringLiteral("type"), type}};
    http::Request request = jsonPost(QStringLiteral("verify"), body);
    const http::Response response = co_await send(ep.baseUrl, ep.anonKey, std::move(request));
    AuthResponse answer = responseOf(response);
    if (!self)
        throw clientGone();
    // Accepted, but without a session: the caller gets the answer and the current session stays as
    // it is.
    if (!answer.session)
        co_return answer;
    co_return co_await self->completeSignIn(answer.session, answer.user);
}

QCoro::Task<AuthResponse> AuthClient::exchangeCodeForSession(QString authCode)
{
    QPointer<AuthClient> self(this);
    const Endpoint ep = endpoint();
    std::shared_ptr<CodeVerifierStorage> verifiers = verifierStorage();
    const UnkeptVerifier unkept = m_unkeptVerifier;
    auto pending = pendingVerifier(verifiers, unkept);
    const std::optional<QString> verifier = co_await std::move(pending);
    // Without a verifier the exchange cannot succeed, so it fails here before any request is sent.
    if (!verifier || verifier->isEmpty())
        throw AuthError(QStringLiteral("Ссылка для входа не подходит: она запрошена на другом устройстве или устарела. "
                                       "Запросите новую ссылку или введите код из письма."),
                        0, QStringLiteral("pkce_code_verifier_not_found"));
    const QJsonObject body{{QStringLiteral("auth_code"), authCode.trimmed()},
                           {QStringLiteral("code_verifier"), *verifier}};
    http::Request request =
        jsonPost(QStringLiteral("token"), body, {{QStringLiteral("grant_type"), QStringLiteral("pkce")}});
    // If no answer comes, this throws past the removal below, and the same link can be tried again
    // with the verifier still stored.
    const http::Response response = co_await send(ep.baseUrl, ep.anonKey, std::move(request));
    // The service has answered: the verifier is spent, whether the exchange worked or not.
    if (self) {
        auto drop = dropVerifier(verifiers, unkept);
        co_await std::move(drop);
    }
    Session session = sessionOf(response);
    if (!self)
        throw clientGone();
    co_return co_await self->completeSignIn(session, session.user);
}

namespace {

// The service's error parameters of a callback link: in the fragment always, and for the
// proof-key flow in the query too.
bool carriesError(const QUrlQuery &parameters)
{
    return parameters.hasQueryItem(QStringLiteral("error")) || parameters.hasQueryItem(QStringLiteral("error_code"))
           || parameters.hasQueryItem(QStringLiteral("error_description"));
}

QUrlQuery fragmentParameters(const QUrl &url)
{
    // Kept encoded, so that a %26 inside a description does not split it into two parameters; the
    // values are decoded one at a time later.
    return QUrlQuery(url.fragment(QUrl::FullyEncoded));
}

// The callback's error as AuthError: the service's description (form-encoded: "+" stands for a
// space) and its error code.
AuthError callbackError(const QUrlQuery &parameters)
{
    auto value = [&parameters](const QString &key) {
        // QUrlQuery leaves plus signs alone, so "link+has+expired" becomes "link has expired" only
        // through this replacement.
        return parameters.queryItemValue(key, QUrl::FullyDecoded).replace(QLatin1Char('+'), QLatin1Char(' '));
    };
    QString message = value(QStringLiteral("error_description"));
    if (message.isEmpty())
        message = value(QStringLiteral("error"));
    if (message.isEmpty())
        message = QStringLiteral("Error in URL with unspecified error_description");
    // The specific code wins: with error=access_denied and error_code=otp_expired the result is
    // otp_expired. The general one serves if it stands alone.
    QString code = value(QStringLiteral("error_code"));
    if (code.isEmpty())
        code = value(QStringLiteral("error"));
    return AuthError(message, 0, code);
}

} // namespace

// Looks at the parameters only, not at scheme, host or path. Links with an error count too, so
// that getSessionFromUrl can report it.
bool AuthClient::isAuthCallbackUrl(const QUrl &url)
{
    const QUrlQuery query(url);
    return query.hasQueryItem(QStringLiteral("code")) || carriesError(query) || carriesError(fragmentParameters(url));
}

QCoro::Task<AuthResponse> AuthClient::getSessionFromUrl(QUrl url)
{
    const QUrlQuery query(url);
    auto value = [&query](const QString &key) { return query.queryItemValue(key, QUrl::FullyDecoded); };
    // Errors are raised before the code is looked for, so the service's own reason is shown and
    // not a missing code.
    if (carriesError(query))
        throw callbackError(query);
    if (const QUrlQuery fragment = fragmentParameters(url); carriesError(fragment))
        throw callbackError(fragment);
    const QString code = value(QStringLiteral("code"));
    if (code.isEmpty())
        throw AuthError(QStringLiteral("В ссылке для входа нет кода"), 0, QStringLiteral("pkce_code_missing"));
    co_return co_await exchangeCodeForSession(code);
}

// Common end of the sign-in methods: the session is stored in the client before the caller gets it
// back.
QCoro::Task<AuthResponse> AuthClient::completeSignIn(std::optional<Session> session, std::optional<User> user)
{
    QPointer<AuthClient> self(this);
    QPointer<SupabaseClient> client = m_client;
    // A pending proof-key verifier is of no use once the member is signed in; it is removed
    // behind the sign-in, which does not wait on the protected storage.
    dropVerifierBehind(verifierStorage(), m_unkeptVerifier);
    // Checked after the removal has been started, since that task runs at once up to its first
    // wait.
    if (!self || !client)
        throw clientGone();
    co_await client->setSession(session, AuthChangeEvent::SignedIn);
    co_return AuthResponse{std::move(session), std::move(user)};
}

QCoro::Task<Session> AuthClient::refreshSession()
{
    QPointer<AuthClient> self(this);
    QPointer<SupabaseClient> client = m_client;
    // A second caller sends no request of its own. It waits for the running one and gets the
    // session that is then current; after a passing failure that is still the old one, as the
    // error goes to the first caller.
    if (m_refreshInFlight) {
        auto settled = qCoro(this, &AuthClient::refreshSettled);
        co_await settled;
        if (!self || !client)
            throw clientGone();
        std::optional<Session> now = client->currentSession();
        if (!now)
            throw sessionMissing();
        co_return *now;
    }
    const std::optional<Session> before = client ? client->currentSession() : std::nullopt;
    if (!before || before->refreshToken.isEmpty())
        throw sessionMissing();

    // Set before the first wait, so that any call made from then on sees it. The planned timer is
    // stopped as this refresh replaces it.
    m_refreshInFlight = true;
    m_refreshTimer.stop();
    const Endpoint ep = endpoint();
    std::optional<Session> fresh;
    std::exception_ptr failure;
    bool refused = false;
    try {
        const QJsonObject body{{QStringLiteral("refresh_token"), before->refreshToken}};
        http::Request request =
            jsonPost(QStringLiteral("token"), body, {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}});
        const http::Response response = co_await send(ep.baseUrl, ep.anonKey, std::move(request));
        fresh = sessionOf(response);
    } catch (const AuthError &e) {
        failure = std::current_exception();
        refused = refreshRefused(e);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !client)
        throw clientGone();

    // The answer applies only to the session it was asked for: a sign-out or another sign-in
    // meanwhile wins.
    const std::optional<Session> current = client->currentSession();
    // The refresh token identifies the session: a different one means another sign-in, and no
    // session means a sign-out.
    const bool unchanged = current && current->refreshToken == before->refreshToken;
    // Kept and raised at the end, so that a failing setSession cannot skip the clearing of the
    // flag or the signal that waiting callers need.
    std::exception_ptr applyFailure;
    try {
        if (unchanged && fresh) {
            co_await client->setSession(fresh, AuthChangeEvent::TokenRefreshed);
        } else if (unchanged && refused) {
            qCWarning(lcSupabase).noquote()
                << QStringLiteral("session refresh refused, signed out: ") + errorText(failure);
            co_await client->setSession(std::nullopt, AuthChangeEvent::SignedOut);
        } else if (unchanged && failure) {
            qCWarning(lcSupabase).noquote()
                << QStringLiteral("session refresh failed, will retry: ") + errorText(failure);
        }
    } catch (...) {
        applyFailure = std::current_exception();
    }
    if (!self)
        throw clientGone();
    // Cleared before planning, because scheduleRefresh does nothing while the flag is set, and
    // before the signal, so that resumed callers find the refresh finished.
    m_refreshInFlight = false;
    if (unchanged && failure && !refused)
        scheduleRetry();
    else
        scheduleRefresh(); // for the session now current (none after a sign-out)
    // Waiting callers may run inside this signal and destroy the client, so the lines below use
    // local variables only.
    Q_EMIT refreshSettled();
    if (applyFailure)
        std::rethrow_exception(applyFailure);
    if (failure)
        std::rethrow_exception(failure);
    // The session changed while the request ran, so the fresh tokens are discarded and the caller
    // gets the session that replaced it, or an error after a sign-out.
    if (!unchanged) {
        if (!current)
            throw sessionMissing();
        co_return *current;
    }
    // Set at this point: without a fresh session there was a failure, and that has been raised
    // above.
    co_return *fresh;
}

QCoro::Task<void> AuthClient::signOut(SignOutScope scope)
{
    QPointer<AuthClient> self(this);
    QPointer<SupabaseClient> client = m_client;
    const Endpoint ep = endpoint();
    std::shared_ptr<CodeVerifierStorage> verifiers = verifierStorage();
    // A stale token is refreshed first, so the service ends the session it refers to (an expired
    // token's logout would be refused, leaving the refresh token alive there).
    QString token;
    const bool signedIn = client && client->currentSession();
    if (signedIn) {
        auto valid = client->validAccessToken();
        token = co_await std::move(valid);
    }
    // Without a token there is nothing to end at the service, and only the local sign-out follows.
    if (!token.isEmpty()) {
        try {
            http::Request request =
                jsonPost(QStringLiteral("logout"), QJsonObject{}, {{QStringLiteral("scope"), scopeName(scope)}});
            request.bearerToken = token;
            const http::Response response = co_await send(ep.baseUrl, ep.anonKey, std::move(request));
            if (response.status < 200 || response.status >= 300) {
                const AuthError error = errorFrom(response);
                const int s = error.status();
                // These three mean that the service no longer knows the session, which is the
                // result wanted, so the local sign-out goes on. A 500, for instance, is raised and
                // the member stays signed in.
                if (s != 401 && s != 403 && s != 404)
                    throw error;
            }
        } catch (...) {
            qCWarning(lcSupabase).noquote()
                << QStringLiteral("server sign-out failed, still signed in: ") + errorText(std::current_exception());
            throw;
        }
    }
    if (!self || !client)
        throw clientGone();
    auto drop = dropVerifier(verifiers, m_unkeptVerifier);
    co_await std::move(drop);
    // Checked again, because the wait for the storage gave the client another chance to go away.
    if (!client)
        throw clientGone();
    if (signedIn && !client->currentSession())
        co_return; // the refresh was refused and has signed the member out already
    co_await client->setSession(std::nullopt, AuthChangeEvent::SignedOut);
}

// Asks the service for the user afresh. The stored session and its copy of the user are left as
// they are.
QCoro::Task<User> AuthClient::getUser()
{
    QPointer<SupabaseClient> client = m_client;
    if (!client || !client->currentSession())
        throw sessionMissing();
    const Endpoint ep = endpoint();
    auto valid = client->validAccessToken(); // refreshed first when stale
    const QString token = co_await std::move(valid);
    if (token.isEmpty())
        throw sessionMissing();
    http::Request request;
    request.path = QStringLiteral("user");
    request.bearerToken = token;
    const http::Response response = co_await send(ep.baseUrl, ep.anonKey, std::move(request));
    const QJsonObject o = objectOf(response);
    // A user without an id is not usable, so such an object counts as an unexpected answer.
    if (!o.value(QStringLiteral("id")).isString())
        throw unexpectedAnswer(response.status);
    co_return User::fromJson(o);
}

void AuthClient::scheduleRefresh()
{
    // Stopped before the checks, so that after a sign-out no timer of the old session is left
    // running.
    m_refreshTimer.stop();
    if (!m_client || !m_autoRefresh || !m_client->options().autoRefreshToken || m_refreshInFlight)
        return;
    const std::optional<Session> session = m_client->currentSession();
    if (!session || session->refreshToken.isEmpty() || session->expiresAt <= 0)
        return;
    const qint64 remaining = session->expiresAt * 1000 - m_client->wallClockMs();
    // The lead is the margin, but at most a quarter of the time left, so that a short session is
    // not refreshed at once. With a margin of 60 s, 3600 s left fires after 3540 s, and 40 s left
    // gives a lead of 10 s and fires after 30 s.
    const qint64 lead =
        std::min<qint64>(std::chrono::milliseconds(m_refreshMargin).count(), std::max<qint64>(remaining / 4, 0));
    // An expired session gives a negative wait, which becomes 0 and fires at once. The upper bound
    // of a day keeps the milliseconds within an int; a longer session is simply refreshed early.
    m_refreshTimer.start(int(std::clamp<qint64>(remaining - lead, 0, 24LL * 3600 * 1000)));
}

void AuthClient::scheduleRetry()
{
    if (!m_autoRefresh || !m_client || !m_client->options().autoRefreshToken)
        return;
    // The waits double from one second, 1, 2, 4, 8, 16, 32, and then stay at 60, where 64 is cut
    // off. A change of the authentication state sets the delay back to zero.
    m_retryDelay = m_retryDelay.count() == 0 ? 1000ms : std::min<std::chrono::milliseconds>(m_retryDelay * 2, 60000ms);
    m_refreshTimer.start(m_retryDelay);
}

// Lets a timer or signal start a refresh without awaiting it: the exception ends here, as there is
// no caller to receive it.
QCoro::Task<void> runScheduledRefresh(QPointer<AuthClient> self)
{
    if (!self)
        co_return;
    try {
        co_await self->refreshSession();
    } catch (...) {
        // Logged, and the sign-out or the retry arranged, by refreshSession itself.
    }
}

void AuthClient::onRefreshTimer()
{
    runScheduledRefresh(QPointer<AuthClient>(this));
}

} // namespace verta::supabase
