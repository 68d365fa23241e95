/*
 * Keeps the sign-in session in memory, mirrors it to a pluggable storage and hands out access
 * tokens that are refreshed before use. Start-up goes through create(), which checks the address,
 * restores the stored session and only then touches auth(). Later changes enter by setSession(),
 * which updates memory and emits the signal at once, while storeSessions() writes in the
 * background. Requests take a token from validAccessToken() beforehand or from tokenAfterExpiry()
 * after a refusal; both look at the session again after waiting, since it may have been replaced
 * or cleared.
 */
#include "platform/supabase/supabase_client.h"

#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/log/platform_logging.h"
#include "platform/supabase/auth_client.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

namespace verta::supabase {

QCoro::Task<std::shared_ptr<SupabaseClient>> SupabaseClient::create(QString url, QString anonKey, ClientOptions options,
                                                                    std::shared_ptr<SessionStorage> storage)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || (parsed.scheme() != QLatin1String("https") && parsed.scheme() != QLatin1String("http"))
        || parsed.host().isEmpty())
        throw AppException(QStringLiteral("Неверный адрес SUPABASE_URL: ") + url);
    if (!storage)
        storage = std::make_shared<MemorySessionStorage>();
    auto client = std::make_shared<SupabaseClient>(std::move(url), std::move(anonKey), options, std::move(storage));
    co_await client->restoreSession();
    client->auth(); // starts the automatic refresh of the restored session
    co_return client;
}

SupabaseClient::SupabaseClient(QString url, QString anonKey, ClientOptions options,
                               std::shared_ptr<SessionStorage> storage, QObject *parent)
    : QObject(parent), m_url(std::move(url)), m_anonKey(std::move(anonKey)), m_options(options),
      m_storage(std::move(storage))
{
    // An address ending in two slashes loses both, so a path appended with its own leading slash
    // does not produce a double one.
    while (m_url.endsWith(QLatin1Char('/')))
        m_url.chop(1);
}

std::optional<User> SupabaseClient::currentUser() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

QCoro::Task<void> SupabaseClient::restoreSession()
{
    std::optional<QString> stored;
    try {
        stored = co_await m_storage->read();
    } catch (const std::exception &e) {
        qCWarning(lcSupabase).noquote() << QStringLiteral("stored session unreadable: ") + errorText(e);
    }
    std::optional<Session> session;
    if (stored && !stored->isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
        if (doc.isObject())
            session = Session::fromJson(doc.object());
        // Reached for text that is not a JSON object and for an object without an access token or
        // user id. A failure to remove the entry is kept in `failure`, so that one warning tells
        // either outcome and the start goes on signed out.
        if (!session) {
            std::exception_ptr failure;
            try {
                auto remove = m_storage->remove();
                co_await std::move(remove);
            } catch (...) {
                failure = std::current_exception();
            }
            qCWarning(lcSupabase).noquote()
                << (failure ? QStringLiteral("stored session damaged, not removed: ") + errorText(failure)
                            : QStringLiteral("stored session damaged, removed"));
        }
    }
    // Assigned directly rather than through setSession(), so what was just read is not written
    // back. The state is reported even when no session was found, and m_lastState is set first so
    // that a slot calling lastAuthState() sees the new one.
    m_session = session;
    m_lastState = AuthState{AuthChangeEvent::InitialSession, m_session};
    Q_EMIT authStateChanged(m_lastState);
}

QCoro::Task<void> SupabaseClient::setSession(std::optional<Session> session, AuthChangeEvent event)
{
    // Only a refresh keeps the member: a token read before it stands for the new one.
    m_replacedAccessToken =
        event == AuthChangeEvent::TokenRefreshed && m_session && session ? m_session->accessToken : QString();
    // The line above has to run before this one, as it copies the outgoing access token. When A is
    // refreshed to B, A is remembered; a further refresh to C remembers B, and A is no longer
    // recognised.
    m_session = std::move(session);
    m_storePending = true;
    // A run already under way sees m_storePending when its current write ends and goes round
    // again, so a second one would only let two writes overlap.
    if (!m_storing)
        async::fireAndForgetOn(this, &SupabaseClient::storeSessions);
    m_lastState = AuthState{event, m_session};
    Q_EMIT authStateChanged(m_lastState);
    co_return;
}

// Writes the current session (or removes the stored one) until no change is left unwritten.
// Without protected storage (no keychain service) the session still holds for this run; it is
// never written anywhere else.
QCoro::Task<void> SupabaseClient::storeSessions()
{
    // The client may be destroyed while the storage is working, so members are reached through
    // `self` after each wait, and the local shared handle keeps the storage alive.
    QPointer<SupabaseClient> self(this);
    const std::shared_ptr<SessionStorage> storage = m_storage;
    m_storing = true;
    while (self && self->m_storePending) {
        // Cleared before the session is copied, so a change made during the write sets it again.
        // If B and C arrive while A is being written, the next round writes C and B is skipped.
        self->m_storePending = false;
        const std::optional<Session> session = self->m_session;
        const bool keep = session.has_value();
        std::exception_ptr failure;
        try {
            if (keep) {
                auto write =
                    storage->write(QString::fromUtf8(QJsonDocument(session->toJson()).toJson(QJsonDocument::Compact)));
                co_await std::move(write);
            } else {
                auto remove = storage->remove();
                co_await std::move(remove);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            qCWarning(lcSupabase).noquote() << (keep ? QStringLiteral("session not kept across restarts: ")
                                                     : QStringLiteral("stored session not removed: "))
                                                   + errorText(failure);
        // A removal leaves the flag alone; sessionStored() does not consult it when there is no
        // session.
        if (self && keep)
            self->m_sessionKept = !failure;
    }
    if (!self)
        co_return;
    // Cleared before the signal: this run has left its loop, so a setSession() called from a slot
    // must be able to start a new one.
    m_storing = false;
    Q_EMIT sessionStoreSettled();
}

QCoro::Task<bool> SupabaseClient::sessionStored()
{
    QPointer<SupabaseClient> self(this);
    if (m_storing) {
        auto settled = qCoro(this, &SupabaseClient::sessionStoreSettled);
        co_await settled;
    }
    co_return !self || !self->m_session || self->m_sessionKept;
}

qint64 SupabaseClient::wallClockMs() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

bool SupabaseClient::accessTokenExpiresWithin(std::chrono::seconds margin) const
{
    if (!m_session || m_session->expiresAt <= 0)
        return false;
    // Seconds are scaled to milliseconds before comparing. With expiresAt 1000 and a margin of 90
    // s, a clock at 910000 leaves exactly 90000 and gives false, while 910001 gives true. A token
    // already past its expiry leaves a negative rest and gives true as well.
    return m_session->expiresAt * 1000 - wallClockMs() < std::chrono::milliseconds(margin).count();
}

QCoro::Task<QString> SupabaseClient::validAccessToken()
{
    QPointer<SupabaseClient> self(this);
    if (!m_session)
        co_return QString();
    // An unknown expiry counts as not expiring, and without a refresh token nothing can be
    // renewed; in both cases the token held is handed out as it is.
    if (!accessTokenExpiresWithin() || m_session->refreshToken.isEmpty())
        co_return QString(m_session->accessToken);
    try {
        auto refresh = auth().refreshSession();
        co_await std::move(refresh);
    } catch (...) {
        // Logged, and the sign-out or the retry arranged, by the refresh itself.
    }
    if (!self || !self->m_session)
        co_return QString();
    co_return QString(self->m_session->accessToken);
}

QCoro::Task<QString> SupabaseClient::validAccessTokenInPlaceOf(QString token)
{
    const QString given = token.trimmed();
    // The empty check matters because m_replacedAccessToken is empty except after a refresh:
    // without it, a call made with no token would match and be given the member's. A caller still
    // holding A after a refresh to B matches the replaced token and gets B.
    const bool ours =
        m_session && !given.isEmpty() && (given == m_session->accessToken || given == m_replacedAccessToken);
    if (!ours)
        co_return given;
    const QString valid = co_await validAccessToken();
    co_return valid.trimmed();
}

QCoro::Task<std::optional<QString>> SupabaseClient::tokenAfterExpiry(QString refusedToken)
{
    QPointer<SupabaseClient> self(this);
    if (!m_session || m_session->refreshToken.isEmpty())
        co_return std::nullopt;
    // When two requests are refused with the same token, the first to refresh changes the
    // session's, and the second leaves here with the new token instead of refreshing again.
    if (m_session->accessToken != refusedToken)
        co_return QString(m_session->accessToken); // refreshed meanwhile
    qCWarning(lcSupabase).noquote() << QStringLiteral("access token refused as expired: refreshing once");
    try {
        auto refresh = auth().refreshSession();
        co_await std::move(refresh);
    } catch (...) {
        // Unlike validAccessToken(), a failed refresh yields none here, since the token still held
        // may be the one just refused.
        co_return std::nullopt;
    }
    if (!self || !self->m_session)
        co_return std::nullopt;
    co_return QString(self->m_session->accessToken);
}

namespace {
// A free function taking its arguments by value, so they live in the coroutine's own frame and
// outlast the lambda that calls it.
QCoro::Task<void> refreshThen(QPointer<SupabaseClient> client, QPointer<QObject> context, std::function<void()> then)
{
    if (client) {
        auto valid = client->validAccessToken();
        co_await std::move(valid);
    }
    // Checked after the wait, because the context may have been destroyed during it.
    if (context)
        then();
}
} // namespace

void SupabaseClient::whenAccessTokenFresh(QObject *context, std::function<void()> then)
{
    // On this path `then` runs before the call returns. A session without a refresh token takes it
    // too, as waiting could not give it a fresher token.
    if (!m_session || m_session->refreshToken.isEmpty() || !accessTokenExpiresWithin()) {
        then();
        return;
    }
    async::fireAndForget([client = QPointer<SupabaseClient>(this), guard = QPointer<QObject>(context),
                          then = std::move(then)] { return refreshThen(client, guard, then); });
}

QCoro::Task<QString> validAccessTokenOf(QPointer<SupabaseClient> client)
{
    if (!client)
        co_return QString();
    const QString token = co_await client->validAccessToken();
    co_return token.trimmed();
}

bool refusedAsExpired(int status, const QString &message)
{
    // Status and text must both fit: a 401 with another message is no expiry, and neither is a 500
    // that mentions "JWT expired".
    if (status != 400 && status != 401 && status != 403)
        return false;
    return message.contains(QLatin1String("JWT expired"), Qt::CaseInsensitive)
           || message.contains(QLatin1String("\"exp\" claim timestamp check failed"), Qt::CaseInsensitive);
}

QCoro::Task<std::optional<QString>> MemorySessionStorage::read()
{
    co_return value;
}

QCoro::Task<void> MemorySessionStorage::write(QString v)
{
    value = std::move(v);
    co_return;
}

QCoro::Task<void> MemorySessionStorage::remove()
{
    value.reset();
    co_return;
}

} // namespace verta::supabase
