#pragma once

#include "platform/supabase/auth_client.h"
#include "platform/supabase/secure_session_storage.h"
#include "platform/supabase/supabase_client.h"

#include <QList>
#include <QObject>
#include <memory>

namespace standin {
class StandinServer;
class AuthModule;
} // namespace standin

namespace verta::testing {

// One application run against the stand-in: a back-end client over a secret store that a later
// run may share, with the sign-in events it announced.
struct AuthRun {
    std::shared_ptr<supabase::MemorySecretKeyValueStore> store;
    std::unique_ptr<supabase::SupabaseClient> client;
    std::shared_ptr<QList<supabase::AuthState>> states = std::make_shared<QList<supabase::AuthState>>();

    supabase::AuthClient &auth() { return client->auth(); }
    QList<supabase::AuthChangeEvent> events() const;
    bool sawEvent(supabase::AuthChangeEvent event) const { return events().contains(event); }
};

AuthRun startRun(const standin::StandinServer &server, std::shared_ptr<supabase::MemorySecretKeyValueStore> store = {},
                 supabase::ClientOptions options = {});

inline const QString kAnonKey = QStringLiteral("test-anon-key");
inline const QString kDemoEmail = QStringLiteral("maria.ivanova@example.com");
inline const QString kDemoId = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
inline const QString kDemoPassword = QStringLiteral("demo12345");

} // namespace verta::testing
