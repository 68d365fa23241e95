#include "signin_fixture.h"

#include "await_task.h"
#include "core/errors/errors.h"

namespace verta::testing {

void initializeClientAgainst(const standin::StandinServer &server)
{
    supabase::SupabaseClient::resetForTesting();
    supabase::ClientOptions options;
    await(supabase::SupabaseClient::initialize(server.supabaseUrl(), kSignInAnonKey, options,
                                               std::make_shared<supabase::MemorySessionStorage>()));
}

namespace {
QCoro::Task<void> record(std::shared_ptr<QStringList> log, QString entry, bool fail)
{
    log->append(entry);
    if (fail)
        throw StateError(QStringLiteral("locale sync failed"));
    co_return;
}
} // namespace

auth::AuthControllerDeps SideEffects::deps() const
{
    auth::AuthControllerDeps d = auth::AuthControllerDeps::application();
    const auto l = log;
    const bool failSync = failLocaleSync;
    d.syncLocaleFromProfile = [l, failSync] { return record(l, QStringLiteral("locale"), failSync); };
    d.ensurePushReadyAndSync = [l] { return record(l, QStringLiteral("push"), false); };
    d.clearPushTokenOnSignOut = [l] { return record(l, QStringLiteral("push-cleared"), false); };
    d.forgetLocaleSyncUser = [l] { l->append(QStringLiteral("forget")); };
    return d;
}

} // namespace verta::testing
