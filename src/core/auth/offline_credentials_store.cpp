/*
 * Keeps one e-mail and one password as two separate entries of a SecureStore and reaches them
 * through coroutines. Where both entries are touched, the e-mail comes first and each storage call
 * is awaited before the next begins, so a failure at the e-mail leaves the password entry as it
 * was. Nothing is cached here: each question goes to the storage again. The bool provider wraps
 * the password check for the container's readers.
 */
#include "core/auth/offline_credentials_store.h"

#include "core/core_logging.h"
#include "platform/errors/errors.h"

namespace verta::auth {

OfflineCredentialsStore::OfflineCredentialsStore(std::shared_ptr<securestorage::SecureStore> store)
    : m_store(std::move(store))
{
}

QCoro::Task<void> OfflineCredentialsStore::save(QString email, QString password) const
{
    const auto s = store();
    auto writeEmail = s->write(emailKey, email.trimmed());
    co_await std::move(writeEmail);
    auto writePassword = s->write(passwordKey, password);
    co_await std::move(writePassword);
}

QCoro::Task<std::optional<OfflineCredentials>> OfflineCredentialsStore::readPair() const
{
    const auto s = store();
    auto readEmail = s->read(emailKey);
    const std::optional<QString> email = co_await std::move(readEmail);
    auto readPassword = s->read(passwordKey);
    const std::optional<QString> password = co_await std::move(readPassword);
    // A save or clear that failed halfway can leave one entry without its partner; such a half
    // counts as nothing stored, and so does an empty string.
    if (!email || !password || email->isEmpty() || password->isEmpty())
        co_return std::nullopt;
    co_return OfflineCredentials{*email, *password};
}

QCoro::Task<bool> OfflineCredentialsStore::hasStoredCredentials() const
{
    const auto s = store();
    auto readPassword = s->read(passwordKey);
    const std::optional<QString> password = co_await std::move(readPassword);
    // The answer concerns the password alone, so true does not promise a pair: with no e-mail
    // entry readPair() still gives nullopt.
    co_return password.has_value() && !password->isEmpty();
}

QCoro::Task<void> OfflineCredentialsStore::clear() const
{
    const auto s = store();
    auto removeEmail = s->remove(emailKey);
    co_await std::move(removeEmail);
    auto removePassword = s->remove(passwordKey);
    co_await std::move(removePassword);
}

const state::Provider<OfflineCredentialsStore> offlineCredentialsStoreProvider{
    "offlineCredentialsStoreProvider",
    [](state::Ref ref) { return OfflineCredentialsStore(ref.read(securestorage::secureStoreProvider)); }};

const state::FutureProvider<bool> hasOfflineStoredCredentialsProvider{
    "hasOfflineStoredCredentialsProvider", [](state::Ref ref) -> QCoro::Task<bool> {
        // A protected storage that cannot be read fails the provider: its readers show no row
        // and no button for a remembered password (logged once here).
        const OfflineCredentialsStore store = ref.watch(offlineCredentialsStoreProvider);
        try {
            auto task = store.hasStoredCredentials();
            const bool stored = co_await std::move(task);
            co_return stored;
        } catch (...) {
            qCWarning(lcAuth).noquote() << QStringLiteral("remembered password unreadable: ")
                                               + errorText(std::current_exception());
            throw;
        }
    }};

} // namespace verta::auth
