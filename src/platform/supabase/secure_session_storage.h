#pragma once

#include "platform/securestorage/secure_store.h"
#include "platform/supabase/pkce.h"
#include "platform/supabase/supabase_client.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace verta::supabase {

// String values by key in storage the operating system protects. The same shape as the platform's
// secure store (read, write, remove by key; failures thrown), so that store plugs in through a
// thin adapter. Values are secrets: implementations never log them.
class SecretKeyValueStore {
public:
    virtual ~SecretKeyValueStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// The platform's protected storage (a securestorage::SecureStore) as a secret store.
class ProtectedSecretStore final : public SecretKeyValueStore {
public:
    explicit ProtectedSecretStore(std::shared_ptr<securestorage::SecureStore> store) : m_store(std::move(store)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    std::shared_ptr<securestorage::SecureStore> m_store;
};

// Keeps the sign-in session and the pending proof-key verifier in a secret store, under two keys
// derived from `keyPrefix`: "<prefix>.session" and "<prefix>.code_verifier". The auth client finds
// the verifier storage through the session storage it was given, so one object covers both.
//
// An entry of the store may be small: Windows' credential store refuses more than 2,560 bytes,
// and a session (two tokens and the user record) is often larger. A session whose text takes more
// than `partBytes` bytes in UTF-8 (the form in which the keychain layer stores text) is written in
// parts: "<session key>.part.0", ".part.1", ... hold its pieces and the session key holds a short
// header with their count and the SHA-256 of the whole. The set is read as a whole: a missing part,
// a damaged header or pieces that do not give the digest read as none (logged), never as a damaged
// session. A write replaces the set and removes the parts a longer earlier value left; remove()
// removes every part. A session that fits stays one plain entry, as sessions stored before were.
// Store failures reach the caller; an interrupted write leaves a set that reads as none.
class SecureSessionStorage : public SessionStorage, public CodeVerifierStorage {
public:
    static constexpr const char *defaultKeyPrefix = "verta.supabase.auth";
    // The largest secret Windows' credential store takes (CRED_MAX_CREDENTIAL_BLOB_SIZE).
    static constexpr qsizetype credentialLimitBytes = 2560;
    // Half of it: a piece of this many UTF-8 bytes has at most as many UTF-16 code units, so it
    // fits the limit in either encoding a keychain layer might store. Used on every platform, so
    // the stored form is the same everywhere.
    static constexpr qsizetype defaultPartBytes = credentialLimitBytes / 2;

    explicit SecureSessionStorage(std::shared_ptr<SecretKeyValueStore> store,
                                  QString keyPrefix = QString::fromLatin1(defaultKeyPrefix),
                                  qsizetype partBytes = defaultPartBytes);

    // The session storage of the application: in the platform's protected storage `store`.
    static std::shared_ptr<SecureSessionStorage> inProtectedStorage(std::shared_ptr<securestorage::SecureStore> store);

    QString sessionKey() const { return m_prefix + QStringLiteral(".session"); }
    QString sessionPartKey(int index) const { return sessionKey() + QStringLiteral(".part.%1").arg(index); }
    QString codeVerifierKey() const { return m_prefix + QStringLiteral(".code_verifier"); }

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<void> write(QString value) override;
    QCoro::Task<void> remove() override;

    QCoro::Task<std::optional<QString>> readCodeVerifier() override;
    QCoro::Task<void> writeCodeVerifier(QString verifier) override;
    QCoro::Task<void> removeCodeVerifier() override;

    // `text` cut into pieces of at most `maxBytes` UTF-8 bytes each, never inside a character.
    static QStringList splitUtf8(const QString &text, qsizetype maxBytes);

private:
    QCoro::Task<void> removePartsFrom(int first);

    std::shared_ptr<SecretKeyValueStore> m_store;
    QString m_prefix;
    qsizetype m_partBytes;
};

// A secret store in memory (tests). Several clients sharing one instance see the same values, as
// two runs of the application see the same keychain.
class MemorySecretKeyValueStore : public SecretKeyValueStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    QHash<QString, QString> values;
};

} // namespace verta::supabase
