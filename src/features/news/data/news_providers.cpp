#include "features/news/data/news_providers.h"
#include "platform/prefs/shared_preferences_provider.h"

#include "core/cache/directus_list_cache.h"
#include "core/network/network_providers.h"
#include "features/news/data/news_repository.h"
#include "platform/errors/errors.h"
#include "platform/json/json_text.h"
#include "platform/log/log.h"
#include "platform/prefs/preference_store.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QJsonArray>
#include <QSet>
#include <memory>

namespace verta::news {

namespace {

// What the news list keeps across its rebuilds: which build is the latest, and whether the next
// build comes from a finished background refresh (and so must not start another one).
struct NewsRefreshState {
    quint64 generation = 0;
    bool skipNextRefresh = false;
};

// Lives as long as the news list watches it, so a list disposed and read again starts afresh.
const state::Provider<std::shared_ptr<NewsRefreshState>> newsRefreshStateProvider{
    QStringLiteral("newsRefreshStateProvider"), [](state::Ref) { return std::make_shared<NewsRefreshState>(); },
    state::Lifetime::AutoDispose};

QCoro::Task<> runNewsBackgroundRefresh(state::Ref ref, NewsRepository repo, std::shared_ptr<NewsRefreshState> refresh,
                                       quint64 generation)
{
    bool refreshed = false;
    try {
        QCoro::Task<QList<DirectusNewsItem>> pending = repo.listPublished();
        co_await std::move(pending);
        refreshed = true;
    } catch (const std::exception &e) {
        log::line(QStringLiteral("[directus] news background refresh: ") + errorText(e));
    } catch (...) {
        log::line(QStringLiteral("[directus] news background refresh: Unknown error"));
    }
    // A newer build (another filter, a retry) or the list's disposal makes this result stale.
    if (!refreshed || !ref.mounted() || refresh->generation != generation)
        co_return;
    refresh->skipNextRefresh = true;
    ref.invalidateSelf();
}

QCoro::Task<QList<DirectusNewsItem>> buildPublishedNews(state::Ref ref)
{
    const NewsListFilter filter = ref.watch(newsListFilterProvider);
    const std::shared_ptr<NewsRefreshState> refresh = ref.watch(newsRefreshStateProvider);
    const std::shared_ptr<network::DirectusClient> client = ref.watch(network::directusClientProvider);
    const quint64 generation = ++refresh->generation;
    const bool mayRefresh = !std::exchange(refresh->skipNextRefresh, false);

    QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> opening = prefs::watchSharedPreferences(ref);
    const std::shared_ptr<prefs::PreferenceStore> store = co_await std::move(opening);
    const cache::DirectusListCache cache(store);
    const QList<QJsonObject> cached = cache.loadNewsJson().value_or(QList<QJsonObject>());
    const NewsRepository repo(client, cache);

    if (filter.isDefault() && !cached.isEmpty()) {
        if (mayRefresh)
            runNewsBackgroundRefresh(ref, repo, refresh, generation); // not awaited
        co_return NewsRepository::_mapNews(cached);
    }
    QCoro::Task<QList<DirectusNewsItem>> reading =
        filter.isDefault() ? repo.listPublished() : repo.listPublishedFiltered(filter);
    QList<DirectusNewsItem> items = co_await std::move(reading);
    co_return items;
}

QCoro::Task<std::optional<DirectusNewsItem>> buildNewsById(state::Ref ref, QString id)
{
    const std::shared_ptr<network::DirectusClient> client = ref.watch(network::directusClientProvider);
    QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> opening = prefs::watchSharedPreferences(ref);
    const std::shared_ptr<prefs::PreferenceStore> store = co_await std::move(opening);
    const NewsRepository repo(client, cache::DirectusListCache(store));
    QCoro::Task<std::optional<DirectusNewsItem>> reading = repo.getPublishedById(std::move(id));
    std::optional<DirectusNewsItem> item = co_await std::move(reading);
    co_return item;
}

QCoro::Task<NewsAuthorLabels> buildAuthorLabels(state::Ref ref)
{
    QCoro::Task<QList<DirectusNewsItem>> listing = ref.watchFuture(publishedDirectusNewsProvider);
    const QList<DirectusNewsItem> items = co_await std::move(listing);

    QStringList ids;
    QSet<QString> seen;
    for (const DirectusNewsItem &item : items) {
        const QString author = item.author().trimmed();
        if (author.isEmpty() || !isLikelyAuthorUuid(author) || seen.contains(author))
            continue;
        seen.insert(author);
        ids.append(author);
    }
    NewsAuthorLabels labels;
    if (ids.isEmpty())
        co_return labels;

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

QCoro::Task<QList<DirectusNewsItem>> buildEventRelatedNews(state::Ref ref, QString eventId)
{
    const std::shared_ptr<network::DirectusClient> client = ref.watch(network::directusClientProvider);
    QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> opening = prefs::watchSharedPreferences(ref);
    const std::shared_ptr<prefs::PreferenceStore> store = co_await std::move(opening);
    const NewsRepository repo(client, cache::DirectusListCache(store));
    NewsListFilter filter;
    filter.eventId = std::move(eventId);
    QCoro::Task<QList<DirectusNewsItem>> reading = repo.listPublishedFiltered(filter);
    QList<DirectusNewsItem> items = co_await std::move(reading);
    co_return items;
}

} // namespace

const state::StateProvider<NewsListFilter> newsListFilterProvider{QStringLiteral("newsListFilterProvider"),
                                                                  NewsListFilter{}};

const state::FutureProvider<QList<DirectusNewsItem>> publishedDirectusNewsProvider{
    QStringLiteral("publishedDirectusNewsProvider"), &buildPublishedNews, state::Lifetime::AutoDispose};

const state::Family<state::FutureProvider<std::optional<DirectusNewsItem>>, QString> directusNewsByIdProvider{
    QStringLiteral("directusNewsByIdProvider"), &buildNewsById, state::Lifetime::AutoDispose};

const state::FutureProvider<NewsAuthorLabels> newsAuthorLabelsProvider{QStringLiteral("newsAuthorLabelsProvider"),
                                                                       &buildAuthorLabels};

const state::Family<state::FutureProvider<QList<DirectusNewsItem>>, QString> eventRelatedNewsProvider{
    QStringLiteral("eventRelatedNewsProvider"),
    [](state::Ref ref, QString eventId) { return buildEventRelatedNews(ref, eventId); }, state::Lifetime::AutoDispose};

} // namespace verta::news
