#pragma once

#include "platform/supabase/pkce.h"
#include "platform/supabase/supabase_client.h"

#include <QHash>
#include <QString>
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

// Keeps the sign-in session and the pending proof-key verifier in a secret store, under two keys
// derived from `keyPrefix`: "<prefix>.session" and "<prefix>.code_verifier". The auth client finds
// the verifier storage through the session storage it was given, so one object covers both.
class SecureSessionStorage : public SessionStorage, public CodeVerifierStorage {
public:
    static constexpr const char *defaultKeyPrefix = "verta.supabase.auth";

    explicit SecureSessionStorage(std::shared_ptr<SecretKeyValueStore> store,
                                  QString keyPrefix = QString::fromLatin1(defaultKeyPrefix));

    QString sessionKey() const { return m_prefix + QStringLiteral(".session"); }
    QString codeVerifierKey() const { return m_prefix + QStringLiteral(".code_verifier"); }

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<void> write(QString value) override;
    QCoro::Task<void> remove() override;

    QCoro::Task<std::optional<QString>> readCodeVerifier() override;
    QCoro::Task<void> writeCodeVerifier(QString verifier) override;
    QCoro::Task<void> removeCodeVerifier() override;

private:
    std::shared_ptr<SecretKeyValueStore> m_store;
    QString m_prefix;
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
