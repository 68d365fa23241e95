#pragma once

#include "platform/state/provider_container.h"
#include "platform/supabase/supabase_client.h"

#include <memory>

namespace verta::testing {

// A back-end client made as the application makes its own (SupabaseClient::create: the session
// restored from `storage`, none given: kept in memory), provided by `container` (none: the
// application's container of the moment) until dropClient() or the container's end.
std::shared_ptr<supabase::SupabaseClient> connectClient(const QString &url, const QString &anonKey,
                                                        supabase::ClientOptions options = {},
                                                        std::shared_ptr<supabase::SessionStorage> storage = {},
                                                        state::ProviderContainer *container = nullptr);

// The client `container` (none: the application's container) provides, which must exist.
supabase::SupabaseClient &backendClient(state::ProviderContainer *container = nullptr);

// Takes the client out of `container` (none: the application's container).
void dropClient(state::ProviderContainer *container = nullptr);

} // namespace verta::testing
