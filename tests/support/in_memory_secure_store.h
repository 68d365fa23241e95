#pragma once

#include "platform/securestorage/secure_store.h"

#include <QHash>
#include <QList>
#include <coroutine>
#include <QString>
#include <optional>

namespace verta::securestorage {

// A store in memory for tests. Completes each operation on the next turn of the event loop, as
// the keychain does, and keeps text as the keychain layer does (in UTF-8, so a broken surrogate
// pair comes back replaced); setFailure() makes every operation fail until cleared,
// setSizeLimit() refuses large values as Windows' credential store does, hold() keeps every
// operation waiting, as a keyring does while its prompt is unanswered, until release().
class InMemorySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // While set, every operation throws SecureStorageError(Kind::Other) with this detail.
    void setFailure(std::optional<QString> detail) { m_failure = std::move(detail); }
    // While set, a write of a value that takes more than `bytes` bytes in UTF-8 (the form in which
    // the keychain layer stores text) throws SecureStorageError(Kind::Other) and stores nothing.
    void setSizeLimit(std::optional<qsizetype> bytes) { m_sizeLimit = bytes; }
    const QHash<QString, QString> &contents() const { return m_values; }
    // From now on every operation waits before it does anything, until release().
    void hold() { m_holding = true; }
    // Lets the waiting operations go on (each then meets the failure set at that time) and stops
    // holding new ones.
    void release();
    // How many operations wait now.
    qsizetype heldCount() const { return m_held.size(); }

private:
    QCoro::Task<void> step();
    bool m_holding = false;
    QList<std::coroutine_handle<>> m_held;
    QHash<QString, QString> m_values;
    std::optional<QString> m_failure;
    std::optional<qsizetype> m_sizeLimit;
};

} // namespace verta::securestorage
