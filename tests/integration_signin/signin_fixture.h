#pragma once

#include "auth_module.h"
#include "standin_server.h"

#include "core/auth/auth_controller.h"
#include "platform/securestorage/secure_store.h"
#include "platform/supabase/supabase_client.h"
#include "in_memory_secure_store.h"

#include <QStringList>
#include <memory>

namespace verta::testing {

inline const QString kSignInAnonKey = QStringLiteral("test-anon-key");
inline const QString kMemberEmail = QStringLiteral("maria.ivanova@example.com");
inline const QString kMemberPassword = QStringLiteral("demo12345");

// The back-end client of the application's container, made against the stand-in, with the
// session in memory.
void initializeClientAgainst(const standin::StandinServer &server);

// The back-end client of the application's container, made against the stand-in as the
// application makes it: the session and the proof-key verifier in the protected storage `store`.
void initializeClientInProtectedStorage(const standin::StandinServer &server,
                                        std::shared_ptr<securestorage::SecureStore> store);

// A protected storage whose operations fail as chosen, as one without a keychain service fails
// every call ("Unknown error"); otherwise an in-memory store. Each call completes on a later turn.
class ScriptedSecureStore final : public securestorage::SecureStore {
public:
    bool failReads = false;
    bool failWrites = false;
    bool failRemovals = false;
    void failEverything() { failReads = failWrites = failRemovals = true; }

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    const QHash<QString, QString> &contents() const { return m_memory.contents(); }

private:
    securestorage::InMemorySecureStore m_memory;
};

// The controller's side effects written down in the order they ran, each one succeeding.
struct SideEffects {
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    bool failLocaleSync = false;

    // A sign-in controller over the real back-end actions whose steps and signal handlers record
    // themselves ("locale" on signedIn, "push", "registration", "push-cleared", "forget").
    std::shared_ptr<auth::AuthController> controller() const;
};

} // namespace verta::testing
