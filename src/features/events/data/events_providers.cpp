/*
 * Connects the event catalogue and the single-event read to the shared content-server client and
 * preference store. One provider builds the catalogue and two more return the same pointer, so a
 * segment set through one name is seen through all three. The read by id makes its own repository
 * and bypasses the catalogue's list.
 */
#include "features/events/data/events_providers.h"

#include "core/cache/directus_list_cache.h"
#include "core/network/network_providers.h"
#include "features/events/data/events_repository.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/shared_preferences_provider.h"

#include <memory>

namespace verta::events {

namespace {

// Building sends no request: the catalogue stays Loading until open() or reload(). One rebuilt for
// a new client starts unopened, with the segment back at `all`.
std::shared_ptr<EventCatalog> buildCatalog(state::Ref ref)
{
    const std::shared_ptr<network::DirectusClient> client = ref.watch(network::directusClientProvider);
    const std::shared_ptr<prefs::PreferenceStore> store = ref.watch(prefs::preferenceStoreProvider);
    return std::make_shared<EventCatalog>(
        EventCatalogSource::of(EventsRepository(client, cache::DirectusListCache(store))));
}

std::shared_ptr<EventCatalog> sameCatalog(state::Ref ref)
{
    return ref.watch(publishedDirectusEventsProvider);
}

QCoro::Task<std::optional<DirectusEvent>> buildEventById(state::Ref ref, QString id)
{
    // Both dependencies are watched before the first suspension; the store is awaited here,
    // whereas buildCatalog() takes it directly.
    const std::shared_ptr<network::DirectusClient> client = ref.watch(network::directusClientProvider);
    QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> storeTask = prefs::watchSharedPreferences(ref);
    const std::shared_ptr<prefs::PreferenceStore> store = co_await std::move(storeTask);
    const EventsRepository repo(client, cache::DirectusListCache(store));
    QCoro::Task<std::optional<DirectusEvent>> pending = repo.getPublishedById(id);
    co_return co_await std::move(pending);
}

} // namespace

const state::Provider<std::shared_ptr<EventCatalog>> publishedDirectusEventsProvider{
    QStringLiteral("publishedDirectusEventsProvider"), &buildCatalog};

const state::Provider<std::shared_ptr<EventCatalog>> eventsCacheSavedAtProvider{
    QStringLiteral("eventsCacheSavedAtProvider"), &sameCatalog};

const state::Provider<std::shared_ptr<EventCatalog>> eventCatalogSegmentProvider{
    QStringLiteral("eventCatalogSegmentProvider"), &sameCatalog};

const state::Family<state::FutureProvider<std::optional<DirectusEvent>>, QString> directusEventByIdProvider{
    QStringLiteral("directusEventByIdProvider"), [](state::Ref ref, QString id) { return buildEventById(ref, id); },
    state::Lifetime::AutoDispose};

} // namespace verta::events
