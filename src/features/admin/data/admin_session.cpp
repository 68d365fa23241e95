#include "features/admin/data/admin_session.h"

#include "core/auth/auth_service.h"

namespace verta::admin {

QString currentAccessToken()
{
    const auto session = auth::AuthService::currentSession();
    return session ? session->accessToken.trimmed() : QString();
}

} // namespace verta::admin
