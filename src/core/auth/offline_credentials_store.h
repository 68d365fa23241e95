#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "platform/securestorage/secure_store.h"
#include "platform/state/provider_container.h"

namespace verta::auth {

struct OfflineCredentials {
    QString email;
    QString password;
};

// One e-mail and password pair in the operating system's protected storage, for signing in
// while the device seems offline. Failures of the storage reach the caller.
class OfflineCredentialsStore {
public:
    static inline const QString emailKey = QStringLiteral("verta_offline_auth_email_v1");
    static inline const QString passwordKey = QStringLiteral("verta_offline_auth_password_v1");

    // In `store` (the application's: secureStoreProvider).
    explicit OfflineCredentialsStore(std::shared_ptr<securestorage::SecureStore> store);

    // Writes the trimmed e-mail, then the password exactly as typed.
    QCoro::Task<void> save(QString email, QString password) const;
    // Both entries when both exist and neither is empty.
    QCoro::Task<std::optional<OfflineCredentials>> readPair() const;
    // True when a non-empty password is stored (the e-mail entry is not looked at).
    QCoro::Task<bool> hasStoredCredentials() const;
    // Deletes the e-mail entry, then the password entry.
    QCoro::Task<void> clear() const;

private:
    const std::shared_ptr<securestorage::SecureStore> &store() const { return m_store; }
    std::shared_ptr<securestorage::SecureStore> m_store;
};

extern const state::Provider<OfflineCredentialsStore> offlineCredentialsStoreProvider;
// Whether a remembered password can be offered; false (logged) when the storage cannot be read.
extern const state::FutureProvider<bool> hasOfflineStoredCredentialsProvider;

} // namespace verta::auth
