#pragma once

#include "platform/state/provider_container.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <memory>

namespace verta::supabase {

class SupabaseClient;

// The application's back-end client: none until the composition root has made it
// (app::SupabaseConfig::initialize) or a test's fixture has put its own in. Providers that
// need the client read it here and hand it on to what they build.
extern const state::StateProvider<std::shared_ptr<SupabaseClient>> supabaseClientProvider;

// The client of the application's container (app::appContainer()), or null before it is made:
// for the readers that are not providers themselves (objects the QML engine creates, free
// functions of the data layers).
SupabaseClient *supabaseClient();

// The token a member's call to the site API or the portal, handed `token` read from the
// application's session, should carry now: SupabaseClient::validAccessTokenInPlaceOf on
// supabaseClient() (so a stale token is refreshed first); `token`, trimmed, without a client.
QCoro::Task<QString> validMemberToken(QString token);

} // namespace verta::supabase
