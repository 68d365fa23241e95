#pragma once

#include "platform/errors/errors.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace QKeychain {
class Job;
}

namespace verta::securestorage {

// A failure of the operating system's protected storage. message() is the user-facing sentence,
// detail() what the storage itself reported.
class SecureStorageError : public AppException {
public:
    enum class Kind { NoBackend, AccessDenied, Other };
    SecureStorageError(Kind kind, QString detail);
    Kind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }
    QString text() const override;

private:
    Kind m_kind;
    QString m_detail;
};

// String values by key in storage the operating system protects (a keychain). Every operation
// is asynchronous and throws SecureStorageError on failure; values are never logged.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    // The stored value, or none when the key holds nothing.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Stores (or replaces) the value.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removes the value; removing a missing key succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// The keychain of the operating system through QtKeychain, under one service name. It never
// falls back to QtKeychain's plaintext file: where no keychain is available, every operation
// fails with SecureStorageError(Kind::NoBackend).
class KeychainSecureStore final : public SecureStore {
public:
    static constexpr const char *defaultService = "com.example.verta";

    // Sees every job just before it starts (tests check what the store asks of the keychain).
    using JobObserver = std::function<void(const QKeychain::Job &)>;

    explicit KeychainSecureStore(QString service = QString::fromLatin1(defaultService), JobObserver observer = {});
    const QString &service() const { return m_service; }

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString m_service;
    JobObserver m_observer;
};

// The application's protected storage; without an override (the composition root gives its
// own), the keychain.
extern const state::Provider<std::shared_ptr<SecureStore>> secureStoreProvider;

} // namespace verta::securestorage
