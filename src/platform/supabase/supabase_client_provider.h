#pragma once

#include "platform/state/provider_container.h"

#include <memory>

namespace verta::supabase {

class SupabaseClient;

// The application's back-end client: none until the composition root has made it
// (app::AppServices::initializeBackend) or a test's fixture has put its own in. Providers that
// need the client read it here and hand it on to what they build.
extern const state::StateProvider<std::shared_ptr<SupabaseClient>> supabaseClientProvider;

// The client of the application's container (app::appContainer()), or null before it is made:
// for the readers that are not providers themselves (objects the QML engine creates, free
// functions of the data layers).
SupabaseClient *supabaseClient();

} // namespace verta::supabase
