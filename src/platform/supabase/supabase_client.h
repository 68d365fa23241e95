#pragma once

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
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
class SupabaseClient : public QObject {
    Q_OBJECT
public:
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
    // Makes `session` current (none: signed out), persists it and reports `event`. A storage that
    // fails is logged and passed over: the session then holds for this run only.
    QCoro::Task<void> setSession(std::optional<Session> session, AuthChangeEvent event);

    // The table interface and its procedures, authorised by the current session (else the anon
    // key), and the file storage (postgrest.h, storage_client.h).
    PostgrestQuery from(const QString &table) const;
    PostgrestQuery rpc(const QString &name, const QJsonObject &args = {}) const;
    StorageClient storage() const;

    // The last state reported; a new listener reads it first, then follows authStateChanged.
    AuthState lastAuthState() const { return m_lastState; }

    // The sign-in service (made at first use; see auth_client.h).
    AuthClient &auth();
    // Realtime channels over one socket of this client (realtime_client.h), made at first use.
    RealtimeClient &realtime();

Q_SIGNALS:
    void authStateChanged(const verta::supabase::AuthState &state);

private:
    QString m_url;
    QString m_anonKey;
    ClientOptions m_options;
    std::shared_ptr<SessionStorage> m_storage;
    std::optional<Session> m_session;
    AuthState m_lastState;
};

// Keeps the session in memory only (tests).
class MemorySessionStorage : public SessionStorage {
public:
    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<void> write(QString value) override;
    QCoro::Task<void> remove() override;
    std::optional<QString> value;
};

} // namespace verta::supabase
