#include "signin_fixture.h"

#include "platform/async/async_utils.h"

#include "await_task.h"
#include "backend_client.h"
#include "platform/errors/errors.h"
#include "platform/supabase/secure_session_storage.h"

namespace verta::testing {

void initializeClientAgainst(const standin::StandinServer &server)
{
    connectClient(server.supabaseUrl(), kSignInAnonKey, supabase::ClientOptions{},
                  std::make_shared<supabase::MemorySessionStorage>());
}

void initializeClientInProtectedStorage(const standin::StandinServer &server,
                                        std::shared_ptr<securestorage::SecureStore> store)
{
    connectClient(server.supabaseUrl(), kSignInAnonKey, supabase::ClientOptions{},
                  supabase::SecureSessionStorage::inProtectedStorage(std::move(store)));
}

namespace {
[[noreturn]] void unreachable()
{
    throw securestorage::SecureStorageError(securestorage::SecureStorageError::Kind::NoBackend,
                                            QStringLiteral("Unknown error"));
}
} // namespace

QCoro::Task<std::optional<QString>> ScriptedSecureStore::read(QString key)
{
    // The flag is looked at after the inner read, so a refusal also arrives once that read has
    // finished.
    std::optional<QString> value = co_await m_memory.read(key);
    if (failReads)
        unreachable();
    co_return value;
}

// A refused write throws before the real one, so the previous value stays in `contents()`.
QCoro::Task<void> ScriptedSecureStore::write(QString key, QString value)
{
    if (failWrites) {
        co_await m_memory.read(key); // a later turn, as the keychain answers
        unreachable();
    }
    co_await m_memory.write(key, value);
}

QCoro::Task<void> ScriptedSecureStore::remove(QString key)
{
    if (failRemovals) {
        co_await m_memory.read(key);
        unreachable();
    }
    co_await m_memory.remove(key);
}

namespace {
// The entry is added before the failure, so a failing step still shows in the log.
QCoro::Task<void> record(std::shared_ptr<QStringList> log, QString entry, bool fail)
{
    log->append(entry);
    if (fail)
        throw StateError(QStringLiteral("locale sync failed"));
    co_return;
}
} // namespace

std::shared_ptr<auth::AuthController> SideEffects::controller() const
{
    auth::AuthControllerDeps d = auth::AuthControllerDeps::backEnd();
    // The callbacks hold copies of the log pointer and the flag, so they stay usable after this
    // object is gone. Changing `failLocaleSync` later does not reach a controller already made.
    const auto l = log;
    const bool failSync = failLocaleSync;
    d.ensurePushReadyAndSync = [l] { return record(l, QStringLiteral("push"), false); };
    d.clearPushTokenOnSignOut = [l] { return record(l, QStringLiteral("push-cleared"), false); };
    d.completePendingRegistration = [l] { return record(l, QStringLiteral("registration"), false); };
    auto c = std::make_shared<auth::AuthController>(std::move(d));
    // Connected as the composition root connects the language reconciliation: started, its
    // failure swallowed.
    QObject::connect(c.get(), &auth::AuthController::signedIn, c.get(), [l, failSync] {
        async::fireAndForget([l, failSync] { return record(l, QStringLiteral("locale"), failSync); },
                             [](std::exception_ptr) {});
    });
    QObject::connect(c.get(), &auth::AuthController::signedOut, c.get(), [l] { l->append(QStringLiteral("forget")); });
    return c;
}

} // namespace verta::testing
