#pragma once

#include "features/events/data/directus_event.h"
#include "platform/state/provider_container.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace verta::events {

// The published catalogue in calendar order. With cached rows it gives them at once and
// refreshes them behind: when that read succeeds the provider rebuilds once from the refreshed
// cache (without another read); a failed refresh is logged and dropped. Without cached rows it
// is the result of EventsRepository::listPublished(). Rebuilt when the content-server client
// changes; an invalidation (pull to refresh, retry) reads again.
extern const state::FutureProvider<QList<DirectusEvent>> publishedDirectusEventsProvider;

// The local time of the last write of the cached event rows; none when never written.
extern const state::FutureProvider<std::optional<QDateTime>> eventsCacheSavedAtProvider;

// The segment chosen in the catalogue; kept for the life of the process, initially `all`.
extern const state::StateProvider<EventCatalogSegment> eventCatalogSegmentProvider;

// One event by id (EventsRepository::getPublishedById); none for an event that cannot be had.
extern const state::Family<state::FutureProvider<std::optional<DirectusEvent>>, QString> directusEventByIdProvider;

} // namespace verta::events
