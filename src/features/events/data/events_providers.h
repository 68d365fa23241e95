#pragma once

#include "features/events/data/directus_event.h"
#include "features/events/data/event_catalog.h"
#include "platform/state/provider_container.h"

#include <QString>
#include <memory>
#include <optional>

namespace verta::events {

// The published catalogue (EventCatalog): one store over the content-server client and the
// installation's events cache, shared by the catalogue screen, the news filter, the application
// picker and the composers. It holds the catalogue's segment (`all` at every launch, kept for the
// life of the process) and the time of the cached copy. A change on the server reaches it by
// EventCatalog::refresh(); a new content-server client makes a new one.
extern const state::Provider<std::shared_ptr<EventCatalog>> publishedDirectusEventsProvider;

// The same store, by the names of what its screens read of it: the time of the cached copy
// (EventCatalog::cachedAt) and the chosen segment (EventCatalog::segment, setSegment).
extern const state::Provider<std::shared_ptr<EventCatalog>> eventsCacheSavedAtProvider;
extern const state::Provider<std::shared_ptr<EventCatalog>> eventCatalogSegmentProvider;

// One event by id (EventsRepository::getPublishedById); none for an event that cannot be had.
extern const state::Family<state::FutureProvider<std::optional<DirectusEvent>>, QString> directusEventByIdProvider;

} // namespace verta::events
