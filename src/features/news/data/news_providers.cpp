/*
 * Connects the news data to the state container: a feed shared by those who watch it, one item by
 * id read through that feed, and the news of one event read through a repository made for that
 * read. The feed gets a repository over the content-server client and the preference store, plus a
 * callback that turns author ids into labels by querying the profiles backend. The event read
 * awaits the opening of the preference store, while the feed takes a store that is available
 * synchronously.
 */
#include "features/news/data/news_providers.h"
#include "platform/prefs/shared_preferences_provider.h"

#include "core/cache/directus_list_cache.h"
#include "core/network/network_providers.h"
#include "features/news/data/news_repository.h"
#include "platform/errors/errors.h"
#include "platform/json/json_text.h"
#include "platform/prefs/preference_store.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QJsonArray>
#include <memory>

namespace verta::news {

namespace {

// Ids without a row in the answer are missing from the result, so a caller must be ready for an
// author without a label. An empty list returns before the backend is looked up and so works even
// where none is configured; otherwise a missing backend fails the task.
QCoro::Task<NewsAuthorLabels> readAuthorLabels(state::Ref ref, QStringList ids)
{
    NewsAuthorLabels labels;
    if (ids.isEmpty())
        co_return labels;
    // The client is read at the time of each call, not watched: labels are loaded long after the
    // feed was built, and a changed client must not rebuild the feed.
    const std::shared_ptr<supabase::SupabaseClient> backend = ref.read(supabase::supabaseClientProvider);
    if (!backend)
        throw AppException(QStringLiteral("Сервер профилей не настроен"));
    QCoro::Task<QJsonArray> query = backend->from(QStringLiteral("profiles"))
                                        .select(QStringLiteral("id, first_name, last_name, nickname"))
                                        .in(QStringLiteral("id"), ids)
                                        .rows();
    const QJsonArray rows = co_await std::move(query);
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        const QString id = utils::jsonValueText(row.value(QStringLiteral("id")));
        if (!id.isEmpty())
            labels.insert(id, profileDisplayLabel(row));
    }
    co_return labels;
}

std::shared_ptr<NewsFeed> buildFeed(state::Ref ref)
{
    // Both dependencies are watched, so a new client or store gives a new feed. The label callback
    // keeps its own copy of `ref`, as it runs after this function has returned.
    const std::shared_ptr<network::DirectusClient> client = ref.watch(network::directusClientProvider);
    const std::shared_ptr<prefs::PreferenceStore> store = ref.watch(prefs::preferenceStoreProvider);
    return std::make_shared<NewsFeed>(NewsRepository(client, cache::DirectusListCache(store)),
                                      [ref](QStringList ids) { return readAuthorLabels(ref, std::move(ids)); });
}

QCoro::Task<std::optional<DirectusNewsItem>> buildNewsById(state::Ref ref, QString id)
{
    // The local pointer keeps the feed alive until the read ends, even if the container lets go of
    // it while this coroutine waits.
    const std::shared_ptr<NewsFeed> feed = ref.watch(publishedDirectusNewsProvider);
    QCoro::Task<std::optional<DirectusNewsItem>> reading = feed->readItem(std::move(id));
    std::optional<DirectusNewsItem> item = co_await std::move(reading);
    co_return item;
}

QCoro::Task<QList<DirectusNewsItem>> buildEventRelatedNews(state::Ref ref, QString eventId)
{
    const std::shared_ptr<network::DirectusClient> client = ref.watch(network::directusClientProvider);
    QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> opening = prefs::watchSharedPreferences(ref);
    const std::shared_ptr<prefs::PreferenceStore> store = co_await std::move(opening);
    const NewsRepository repo(client, cache::DirectusListCache(store));
    NewsListFilter filter;
    filter.eventId = std::move(eventId);
    // The read runs with its default failure mode: when every request fails online, the event's
    // page gets an empty list, not an error. Offline with an empty cache it still throws.
    QCoro::Task<QList<DirectusNewsItem>> reading = repo.listPublishedFiltered(filter);
    QList<DirectusNewsItem> items = co_await std::move(reading);
    co_return items;
}

} // namespace

const state::Provider<std::shared_ptr<NewsFeed>> publishedDirectusNewsProvider{
    QStringLiteral("publishedDirectusNewsProvider"), &buildFeed};

const state::Family<state::FutureProvider<std::optional<DirectusNewsItem>>, QString> directusNewsByIdProvider{
    QStringLiteral("directusNewsByIdProvider"), &buildNewsById, state::Lifetime::AutoDispose};

const state::Family<state::FutureProvider<QList<DirectusNewsItem>>, QString> eventRelatedNewsProvider{
    QStringLiteral("eventRelatedNewsProvider"),
    [](state::Ref ref, QString eventId) { return buildEventRelatedNews(ref, eventId); }, state::Lifetime::AutoDispose};

} // namespace verta::news
