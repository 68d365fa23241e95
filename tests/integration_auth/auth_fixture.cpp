/*
 * Starts a client for one application run against a given server and records the auth states it
 * announces; events() reduces that record to the event kinds, in order.
 */
#include "auth_fixture.h"

#include "standin_server.h"

namespace verta::testing {

QList<supabase::AuthChangeEvent> AuthRun::events() const
{
    QList<supabase::AuthChangeEvent> out;
    for (const supabase::AuthState &s : *states)
        out.append(s.event);
    return out;
}

AuthRun startRun(const standin::StandinServer &server, std::shared_ptr<supabase::MemorySecretKeyValueStore> store,
                 supabase::ClientOptions options)
{
    AuthRun run;
    run.store = store ? std::move(store) : std::make_shared<supabase::MemorySecretKeyValueStore>();
    run.client = std::make_unique<supabase::SupabaseClient>(
        server.supabaseUrl(), kAnonKey, options, std::make_shared<supabase::SecureSessionStorage>(run.store));
    // The lambda holds its own share of the list, not the address of run, so returning or moving
    // the AuthRun leaves the recording intact.
    auto states = run.states;
    QObject::connect(run.client.get(), &supabase::SupabaseClient::authStateChanged, run.client.get(),
                     [states](const supabase::AuthState &s) { states->append(s); });
    return run;
}

} // namespace verta::testing
