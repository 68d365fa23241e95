/*
 * Keeps secrets in a hash while imitating the timing and failures of a real store. Each operation
 * first awaits step(), which defers it by a turn of the event loop, parks it while the store is
 * held, and throws the set failure; only then are the values touched. Pending operations resume
 * from timers and use the store's members, so the store must outlive them and an event loop must
 * run.
 */
#include "in_memory_secure_store.h"

#include <QTimer>
#include <coroutine>
#include <utility>

namespace verta::securestorage {

QCoro::Task<void> InMemorySecureStore::step()
{
    struct NextTurn {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) const
        {
            QTimer::singleShot(0, [h] { h.resume(); });
        }
        void await_resume() const noexcept {}
    };
    NextTurn next;
    co_await next;
    // Checked after the turn, so hold() also catches an operation begun just before it. It is
    // checked once: a released operation is not parked again by a later hold().
    if (m_holding) {
        struct Held {
            InMemorySecureStore *store;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> h) const { store->m_held.append(h); }
            void await_resume() const noexcept {}
        };
        Held held{this};
        co_await held;
    }
    if (m_failure)
        throw SecureStorageError(SecureStorageError::Kind::Other, *m_failure);
}

// Holding ends first, so operations still waiting for their turn pass through. The list is emptied
// before anything resumes, and each coroutine continues from the event loop, not inside this call.
void InMemorySecureStore::release()
{
    m_holding = false;
    const QList<std::coroutine_handle<>> waiting = std::exchange(m_held, {});
    for (const std::coroutine_handle<> h : waiting)
        QTimer::singleShot(0, [h] { h.resume(); });
}

QCoro::Task<std::optional<QString>> InMemorySecureStore::read(QString key)
{
    co_await step();
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> InMemorySecureStore::write(QString key, QString value)
{
    co_await step();
    // The limit counts UTF-8 bytes, not characters: with a limit of 4, two Cyrillic letters (4
    // bytes) fit and three (6 bytes) are refused.
    if (m_sizeLimit && value.toUtf8().size() > *m_sizeLimit)
        throw SecureStorageError(SecureStorageError::Kind::Other,
                                 QStringLiteral("Credential size exceeds maximum size of %1").arg(*m_sizeLimit));
    // The keychain layer keeps text as UTF-8: what comes back is what survives that.
    m_values.insert(key, QString::fromUtf8(value.toUtf8()));
}

QCoro::Task<void> InMemorySecureStore::remove(QString key)
{
    co_await step();
    m_values.remove(key);
}

} // namespace verta::securestorage
