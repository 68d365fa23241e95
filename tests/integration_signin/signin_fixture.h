#pragma once

#include "auth_module.h"
#include "standin_server.h"

#include "core/auth/auth_controller.h"
#include "platform/supabase/supabase_client.h"

#include <QStringList>
#include <memory>

namespace verta::testing {

inline const QString kSignInAnonKey = QStringLiteral("test-anon-key");
inline const QString kMemberEmail = QStringLiteral("maria.ivanova@example.com");
inline const QString kMemberPassword = QStringLiteral("demo12345");

// The process-wide back-end client made against the stand-in, with the session in memory.
void initializeClientAgainst(const standin::StandinServer &server);

// The controller's side effects written down in the order they ran, each one succeeding.
struct SideEffects {
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    bool failLocaleSync = false;

    // The real back-end actions with recording side effects.
    auth::AuthControllerDeps deps() const;
};

} // namespace verta::testing
