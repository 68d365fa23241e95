#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/supabase/postgrest.h"
#include "platform/supabase/storage_client.h"
#include "platform/supabase/supabase_session.h"

namespace verta::supabase {

class AuthClient;
class RealtimeClient;

// Where the client keeps the session across restarts (OS-protected storage in the application).
class SessionStorage {
public:
    virtual ~SessionStorage() = default;
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    virtual QCoro::Task<void> write(QString value) = 0;
    virtual QCoro::Task<void> remove() = 0;
};

struct ClientOptions {
    bool pkceFlow = true;           // sign-in by the proof-key code flow
    bool autoRefreshToken = true;   // refresh the access token before it expires
    bool detectSessionInUri = true; // complete a sign-in from an incoming callback link
};

// Our client of the hosted back end, made by create(); it restores the persisted session and
// reports every change of the sign-in state. The composition root makes the application's and
// provides it (supabase_client_provider.h).
//
// Every table, storage and realtime request made for the member waits for a valid access token
// (validAccessToken): one that expires within kAccessTokenMargin by the wall clock is refreshed
// first. The site API's and the portal's clients, handed a token read from the session, swap it
// for the valid one (validAccessTokenInPlaceOf, supabase::validMemberToken). The wall clock is
// the system's unless a test sets its own (setWallClock); the session's expiry is always judged
// by it, never by how long a timer has run (timers stop while the machine sleeps).
class SupabaseClient : public QObject {
    Q_OBJECT
public:
    // A token that expires within this is refreshed before a request uses it.
    static constexpr std::chrono::seconds kAccessTokenMargin{90};
    // Milliseconds since the epoch.
    using WallClock = std::function<qint64()>;

    // Makes a client and restores the stored session (none given: kept in memory). Throws when
    // the URL is not an http(s) URL.
    static QCoro::Task<std::shared_ptr<SupabaseClient>> create(QString url, QString anonKey, ClientOptions options,
                                                               std::shared_ptr<SessionStorage> storage);

    SupabaseClient(QString url, QString anonKey, ClientOptions options, std::shared_ptr<SessionStorage> storage,
                   QObject *parent = nullptr);

    const QString &url() const { return m_url; }
    const QString &anonKey() const { return m_anonKey; }
    const ClientOptions &options() const { return m_options; }
    SessionStorage &sessionStorage() const { return *m_storage; }

    std::optional<Session> currentSession() const { return m_session; }
    std::optional<User> currentUser() const;

    // Reads the stored session (a damaged entry is removed) and reports the initial state. A
    // storage that cannot be read counts as none (logged).
    QCoro::Task<void> restoreSession();
    // Makes `session` current (none: signed out) and reports `event`, then persists it without
    // waiting for the storage: a desktop keyring may hold its answer until the person answers its
    // prompt. Writes run one at a time, the latest session last. A storage that fails is logged
    // and passed over: the session then holds for this run only (sessionStored() tells).
    QCoro::Task<void> setSession(std::optional<Session> session, AuthChangeEvent event);
    // Once the storage has settled the writes asked of it so far: whether the current session is
    // kept for the next run (true when there is none to keep). Waits as long as the storage does.
    QCoro::Task<bool> sessionStored();

    // The table interface and its procedures, authorised by the current session (else the anon
    // key), and the file storage (postgrest.h, storage_client.h).
    PostgrestQuery from(const QString &table) const;
    PostgrestQuery rpc(const QString &name, const QJsonObject &args = {}) const;
    StorageClient storage() const;

    // The wall clock the session's expiry is judged by (none: the system's).
    void setWallClock(WallClock clock) { m_clock = std::move(clock); }
    qint64 wallClockMs() const;
    // True when a session is held whose access token expires within `margin` of the wall clock.
    bool accessTokenExpiresWithin(std::chrono::seconds margin = kAccessTokenMargin) const;

    // The access token a request made now should carry: the session's, refreshed first when it
    // expires within kAccessTokenMargin (one refresh shared by every caller); empty when nobody is
    // signed in (the anon key is then the bearer). A refresh that fails leaves the session's
    // token (a refused refresh has signed the member out: empty).
    QCoro::Task<QString> validAccessToken();
    // For a request handed `token`, read from this client's session a moment ago (the site API's
    // and the portal's clients are handed the token): the token it should carry now. The
    // session's token, or the one its last refresh replaced, gives validAccessToken(); any other
    // token (a caller's own), and an empty one, is returned as it is.
    QCoro::Task<QString> validAccessTokenInPlaceOf(QString token);
    // After the service refused `refusedToken` as expired: the token to retry with, refreshed
    // unless a refresh has replaced it meanwhile; none when no fresh token could be had.
    QCoro::Task<std::optional<QString>> tokenAfterExpiry(QString refusedToken);
    // Calls `then` (within `context`'s life) once the access token is fresh: at once when it is,
    // else after the refresh this starts has settled, whatever its outcome.
    void whenAccessTokenFresh(QObject *context, std::function<void()> then);

    // The last state reported; a new listener reads it first, then follows authStateChanged.
    AuthState lastAuthState() const { return m_lastState; }

    // The sign-in service (made at first use; see auth_client.h).
    AuthClient &auth();
    // Realtime channels over one socket of this client (realtime_client.h), made at first use.
    RealtimeClient &realtime();

Q_SIGNALS:
    void authStateChanged(const verta::supabase::AuthState &state);
    // The storage has settled every write asked of it so far.
    void sessionStoreSettled();

private:
    QCoro::Task<void> storeSessions();

    QString m_url;
    QString m_anonKey;
    ClientOptions m_options;
    std::shared_ptr<SessionStorage> m_storage;
    std::optional<Session> m_session;
    AuthState m_lastState;
    WallClock m_clock;
    QString m_replacedAccessToken; // the token the last refresh replaced
    bool m_storing = false;        // a write or removal of the stored session runs
    bool m_storePending = false;   // the session changed since that write began
    bool m_sessionKept = true;     // the last write of a session succeeded
};

// The valid access token of `client` (SupabaseClient::validAccessToken), for the site API's
// calls made for the member; empty without a client or a session.
QCoro::Task<QString> validAccessTokenOf(QPointer<SupabaseClient> client);

// True when an answer of the table interface, the storage or the site API says the bearer token
// has expired (PostgREST: 401 "JWT expired"; the storage: "exp" claim timestamp check failed, or
// "jwt expired"). Such an answer is worth one refresh and one retry.
bool refusedAsExpired(int status, const QString &message);

// Keeps the session in memory only (tests).
class MemorySessionStorage : public SessionStorage {
public:
    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<void> write(QString value) override;
    QCoro::Task<void> remove() override;
    std::optional<QString> value;
};

} // namespace verta::supabase
