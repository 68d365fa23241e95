#pragma once

#include "features/favorites/data/user_favorites_api_client.h"
#include "platform/state/provider_container.h"

#include <QSet>
#include <QString>
#include <memory>

namespace verta::favorites {

// The id of the signed-in member (empty when nobody is): one value at start, then one each time
// the session passes to another member or to nobody (a refreshed token of the same member is no
// change). Kept alive.
extern const state::StreamProvider<QString> favoritesMemberIdProvider;

// The one favourites client, on the site API's base URL (the portal's base URL when that is
// empty). Kept alive.
extern const state::Provider<std::shared_ptr<const UserFavoritesApiClient>> userFavoritesApiClientProvider;

// The signed-in member's favourite event ids: empty without a request while nobody is signed in.
// Read once per member and kept; read again after an invalidation and whenever the member
// changes, so one member never sees another's favourites. Kept alive.
extern const state::FutureProvider<QSet<QString>> eventFavoriteIdsProvider;

// The event catalogue's filter "only my favourites": false at first and again whenever the
// member changes. Kept alive.
extern const state::StateProvider<bool> showOnlyMyFavoriteEventsProvider;

} // namespace verta::favorites
