#include "platform/supabase/secure_session_storage.h"

namespace verta::supabase {

SecureSessionStorage::SecureSessionStorage(std::shared_ptr<SecretKeyValueStore> store, QString keyPrefix)
    : m_store(std::move(store)), m_prefix(std::move(keyPrefix))
{
}

QCoro::Task<std::optional<QString>> SecureSessionStorage::read()
{
    co_return co_await m_store->read(sessionKey());
}

QCoro::Task<void> SecureSessionStorage::write(QString value)
{
    co_await m_store->write(sessionKey(), std::move(value));
}

QCoro::Task<void> SecureSessionStorage::remove()
{
    co_await m_store->remove(sessionKey());
}

QCoro::Task<std::optional<QString>> SecureSessionStorage::readCodeVerifier()
{
    co_return co_await m_store->read(codeVerifierKey());
}

QCoro::Task<void> SecureSessionStorage::writeCodeVerifier(QString verifier)
{
    co_await m_store->write(codeVerifierKey(), std::move(verifier));
}

QCoro::Task<void> SecureSessionStorage::removeCodeVerifier()
{
    co_await m_store->remove(codeVerifierKey());
}

QCoro::Task<std::optional<QString>> MemorySecretKeyValueStore::read(QString key)
{
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemorySecretKeyValueStore::write(QString key, QString value)
{
    values.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecretKeyValueStore::remove(QString key)
{
    values.remove(key);
    co_return;
}

} // namespace verta::supabase
