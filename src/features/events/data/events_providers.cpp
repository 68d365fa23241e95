#include "features/events/data/events_providers.h"
#include "core/core_logging.h"
#include "platform/prefs/shared_preferences_provider.h"

#include "core/cache/directus_list_cache.h"
#include "core/network/network_providers.h"
#include "features/events/data/events_repository.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/log/log.h"
#include "platform/prefs/preference_store.h"

#include <memory>

namespace verta::events {

namespace {

// What the catalogue remembers between its builds: which build is the current one, and whether
// the next build is the one its own successful refresh asked for (that one reads no further).
struct CatalogRefreshState {
    quint64 build = 0;
    bool nextBuildAfterRefresh = false;
};

const state::Provider<std::shared_ptr<CatalogRefreshState>> catalogRefreshStateProvider{
    QStringLiteral("publishedDirectusEventsRefreshState"),
    [](state::Ref) { return std::make_shared<CatalogRefreshState>(); }, state::Lifetime::AutoDispose};

QCoro::Task<void> refreshCatalog(EventsRepository repo, state::Ref ref, std::shared_ptr<CatalogRefreshState> refresh,
                                 quint64 build)
{
    QCoro::Task<QList<DirectusEvent>> pending = repo.listPublished();
    co_await std::move(pending);
    // Only the build that began this refresh rebuilds from it; a newer build has its own.
    if (!ref.mounted() || refresh->build != build)
        co_return;
    refresh->nextBuildAfterRefresh = true;
    ref.invalidateSelf();
}

void startCatalogRefresh(EventsRepository repo, state::Ref ref, std::shared_ptr<CatalogRefreshState> refresh,
                         quint64 build)
{
    async::fireAndForget([repo = std::move(repo), ref, refresh = std::move(refresh),
                          build] { return refreshCatalog(repo, ref, refresh, build); },
                         [](std::exception_ptr error) {
                             log::line(lcDirectus(),
                                       QStringLiteral("[directus] events background refresh: ") + errorText(error));
                         });
}

QCoro::Task<QList<DirectusEvent>> buildCatalog(state::Ref ref)
{
    const std::shared_ptr<CatalogRefreshState> refresh = ref.watch(catalogRefreshStateProvider);
    const std::shared_ptr<network::DirectusClient> client = ref.watch(network::directusClientProvider);
    const quint64 build = ++refresh->build;
    const bool afterRefresh = std::exchange(refresh->nextBuildAfterRefresh, false);

    QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> storeTask = prefs::watchSharedPreferences(ref);
    const std::shared_ptr<prefs::PreferenceStore> store = co_await std::move(storeTask);
    const cache::DirectusListCache cache(store);
    const EventsRepository repo(client, cache);
    const std::optional<QList<QJsonObject>> cached = cache.loadEventsJson();

    if (!cached || cached->isEmpty()) {
        QCoro::Task<QList<DirectusEvent>> pending = repo.listPublished();
        co_return co_await std::move(pending);
    }
    if (!afterRefresh && ref.mounted())
        startCatalogRefresh(repo, ref, refresh, build);
    co_return EventsRepository::_mapAndSortEvents(*cached);
}

QCoro::Task<std::optional<QDateTime>> buildCacheSavedAt(state::Ref ref)
{
    QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> storeTask = prefs::watchSharedPreferences(ref);
    const std::shared_ptr<prefs::PreferenceStore> store = co_await std::move(storeTask);
    co_return cache::DirectusListCache(store).eventsCachedAt();
}

QCoro::Task<std::optional<DirectusEvent>> buildEventById(state::Ref ref, QString id)
{
    const std::shared_ptr<network::DirectusClient> client = ref.watch(network::directusClientProvider);
    QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> storeTask = prefs::watchSharedPreferences(ref);
    const std::shared_ptr<prefs::PreferenceStore> store = co_await std::move(storeTask);
    const EventsRepository repo(client, cache::DirectusListCache(store));
    QCoro::Task<std::optional<DirectusEvent>> pending = repo.getPublishedById(id);
    co_return co_await std::move(pending);
}

} // namespace

const state::FutureProvider<QList<DirectusEvent>> publishedDirectusEventsProvider{
    QStringLiteral("publishedDirectusEventsProvider"), [](state::Ref ref) { return buildCatalog(ref); },
    state::Lifetime::AutoDispose};

const state::FutureProvider<std::optional<QDateTime>> eventsCacheSavedAtProvider{
    QStringLiteral("eventsCacheSavedAtProvider"), [](state::Ref ref) { return buildCacheSavedAt(ref); },
    state::Lifetime::AutoDispose};

const state::StateProvider<EventCatalogSegment> eventCatalogSegmentProvider{
    QStringLiteral("eventCatalogSegmentProvider"), EventCatalogSegment::all};

const state::Family<state::FutureProvider<std::optional<DirectusEvent>>, QString> directusEventByIdProvider{
    QStringLiteral("directusEventByIdProvider"), [](state::Ref ref, QString id) { return buildEventById(ref, id); },
    state::Lifetime::AutoDispose};

} // namespace verta::events
