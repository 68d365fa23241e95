#include "features/news/data/news_repository.h"

#include "core/network/connectivity_checks.h"
#include "features/news/domain/news_chronology.h"
#include "platform/errors/errors.h"
#include "platform/log/log.h"

#include <exception>

namespace verta::news {

namespace {

const QString kCollection = QStringLiteral("news");

NewsOnlineCheck defaultOnlineCheck(std::shared_ptr<network::DirectusClient> client)
{
    return [client] { return network::isLikelyOnline(network::connectivitySource(), client->config()); };
}

network::DirectusQuery listQuery(const network::DirectusQuery &pass, const network::DirectusQuery &extra,
                                 const QString &sort)
{
    network::DirectusQuery q = pass;
    q += extra;
    q.append({QStringLiteral("sort"), sort});
    q.append({QStringLiteral("fields"), QStringLiteral("*")});
    q.append({QStringLiteral("limit"), QStringLiteral("100")});
    return q;
}

void logSortKeyFailure(const QString &sort, const AppException &e)
{
    log::line(QStringLiteral("[directus] news sort ") + sort + QStringLiteral(" failed: ") + e.text());
}

} // namespace

NewsRepository::NewsRepository(std::shared_ptr<network::DirectusClient> client, cache::DirectusListCache cache,
                               NewsOnlineCheck isOnline)
    : m_client(std::move(client)), m_cache(std::move(cache)),
      m_isOnline(isOnline ? std::move(isOnline) : defaultOnlineCheck(m_client))
{
}

const QStringList &NewsRepository::sortKeysWithCache()
{
    static const QStringList keys{QStringLiteral("-published_at"), QStringLiteral("-date_created")};
    return keys;
}

const QStringList &NewsRepository::allSortKeys()
{
    static const QStringList keys{QStringLiteral("-published_at"), QStringLiteral("-date_created"),
                                  QStringLiteral("-created_at"), QStringLiteral("-date"), QStringLiteral("-id")};
    return keys;
}

const QList<network::DirectusQuery> &NewsRepository::visibilityPasses()
{
    static const QList<network::DirectusQuery> passes{
        {{QStringLiteral("filter[status][_eq]"), QStringLiteral("published")}},
        {{QStringLiteral("filter[_or][0][status][_eq]"), QStringLiteral("published")},
         {QStringLiteral("filter[_or][1][status][_eq]"), QStringLiteral("live")},
         {QStringLiteral("filter[_or][2][status][_eq]"), QStringLiteral("active")},
         {QStringLiteral("filter[_or][3][status][_eq]"), QStringLiteral("Опубликовано")}},
        {},
    };
    return passes;
}

QString NewsRepository::offlineNoCacheMessage()
{
    return QStringLiteral("Нет сети и нет сохранённой ленты новостей. Подключитесь к интернету хотя бы раз.");
}

QString NewsRepository::offlineNoCacheFilteredMessage()
{
    return QStringLiteral("Нет сети и нет сохранённой ленты новостей.");
}

network::DirectusQuery NewsRepository::_extraFiltersForList(const NewsListFilter &filter)
{
    network::DirectusQuery q;
    if (filter.featuredOnly)
        q.append({QStringLiteral("filter[is_featured][_eq]"), QStringLiteral("true")});
    const QString event = filter.eventId.value_or(QString()).trimmed();
    if (!event.isEmpty())
        q.append({QStringLiteral("filter[events][_eq]"), event});
    return q;
}

QList<DirectusNewsItem> NewsRepository::_mapNews(const QList<QJsonObject> &rows)
{
    QList<DirectusNewsItem> items;
    items.reserve(rows.size());
    for (const QJsonObject &row : rows) {
        DirectusNewsItem item = DirectusNewsItem::fromJson(row);
        if (!item.id().isEmpty())
            items.append(std::move(item));
    }
    return sortNewsNewestFirst(std::move(items));
}

// The public reads hand a copy of the repository to a static coroutine, so a read never depends
// on the object it was started from.

QCoro::Task<QList<QJsonObject>> NewsRepository::_fetchVisibleNewsRows(network::DirectusQuery extraFilters,
                                                                      QString sort) const
{
    return runFetchVisible(*this, std::move(extraFilters), std::move(sort));
}

QCoro::Task<QList<DirectusNewsItem>> NewsRepository::listPublished() const
{
    return runListPublished(*this);
}

QCoro::Task<QList<DirectusNewsItem>> NewsRepository::listPublishedFiltered(NewsListFilter filter) const
{
    return runListPublishedFiltered(*this, std::move(filter));
}

QCoro::Task<std::optional<DirectusNewsItem>> NewsRepository::getPublishedById(QString id) const
{
    return runGetPublishedById(*this, std::move(id));
}

QCoro::Task<QList<QJsonObject>> NewsRepository::runFetchVisible(NewsRepository self, network::DirectusQuery extra,
                                                                QString sort)
{
    const QList<network::DirectusQuery> &passes = visibilityPasses();
    const qsizetype last = passes.size() - 1;
    for (qsizetype i = 0; i < passes.size(); ++i) {
        QCoro::Task<QList<QJsonObject>> pending =
            self.m_client->getItems(kCollection, listQuery(passes.at(i), extra, sort));
        QList<QJsonObject> rows = co_await std::move(pending);
        if (i < last) {
            if (!rows.isEmpty())
                co_return rows;
            continue;
        }
        // Without a status filter the server returns drafts and archived rows too.
        QList<QJsonObject> visible;
        for (const QJsonObject &row : rows)
            if (newsRowVisibleToReader(row))
                visible.append(row);
        co_return visible;
    }
    co_return QList<QJsonObject>();
}

QCoro::Task<QList<DirectusNewsItem>> NewsRepository::runListPublished(NewsRepository self)
{
    const QList<QJsonObject> cached = self.m_cache.loadNewsJson().value_or(QList<QJsonObject>());
    QCoro::Task<bool> check = self.m_isOnline();
    const bool online = co_await std::move(check);
    if (!online) {
        if (cached.isEmpty())
            throw AppException(offlineNoCacheMessage());
        co_return _mapNews(cached);
    }

    // With rows to fall back on, only the two usual sort keys are worth a try.
    const QStringList &sorts = cached.isEmpty() ? allSortKeys() : sortKeysWithCache();
    std::exception_ptr lastError;
    for (const QString &sort : sorts) {
        QList<QJsonObject> rows;
        try {
            QCoro::Task<QList<QJsonObject>> pending = runFetchVisible(self, {}, sort);
            rows = co_await std::move(pending);
        } catch (const AppException &e) {
            logSortKeyFailure(sort, e);
            lastError = std::current_exception();
            continue;
        }
        if (rows.isEmpty())
            continue;
        const QList<QJsonObject> sorted = sortNewsRowsNewestFirst(rows);
        QCoro::Task<void> written = self.m_cache.mergeNewsJson(sorted, &newsChronologyMsFromJson);
        co_await std::move(written);
        co_return _mapNews(sorted);
    }
    if (!cached.isEmpty())
        co_return _mapNews(cached);
    if (lastError)
        std::rethrow_exception(lastError);
    co_return QList<DirectusNewsItem>();
}

QCoro::Task<QList<DirectusNewsItem>> NewsRepository::runListPublishedFiltered(NewsRepository self,
                                                                              NewsListFilter filter)
{
    if (filter.isDefault()) {
        QCoro::Task<QList<DirectusNewsItem>> all = runListPublished(self);
        QList<DirectusNewsItem> items = co_await std::move(all);
        co_return items;
    }
    QCoro::Task<bool> check = self.m_isOnline();
    const bool online = co_await std::move(check);
    if (!online) {
        const QList<QJsonObject> cached = self.m_cache.loadNewsJson().value_or(QList<QJsonObject>());
        if (cached.isEmpty())
            throw AppException(offlineNoCacheFilteredMessage());
        co_return NewsOfflineFilter::apply(_mapNews(cached), filter);
    }

    const network::DirectusQuery extra = _extraFiltersForList(filter);
    QList<QJsonObject> rows;
    for (const QString &sort : allSortKeys()) {
        try {
            QCoro::Task<QList<QJsonObject>> pending = runFetchVisible(self, extra, sort);
            rows = co_await std::move(pending);
        } catch (const AppException &e) {
            logSortKeyFailure(sort, e);
            continue;
        }
        if (!rows.isEmpty())
            break;
    }
    const QList<QJsonObject> sorted = sortNewsRowsNewestFirst(rows);
    QCoro::Task<void> written = self.m_cache.mergeNewsJson(sorted, &newsChronologyMsFromJson);
    co_await std::move(written);
    co_return NewsOfflineFilter::apply(_mapNews(sorted), filter);
}

QCoro::Task<std::optional<DirectusNewsItem>> NewsRepository::runGetPublishedById(NewsRepository self, QString id)
{
    for (const QJsonObject &row : self.m_cache.loadNewsJson().value_or(QList<QJsonObject>())) {
        if (cache::DirectusListCache::rowId(row) != id)
            continue;
        DirectusNewsItem item = DirectusNewsItem::fromJson(row);
        if (!item.id().isEmpty() && newsRowVisibleToReader(row))
            co_return item;
    }
    QCoro::Task<bool> check = self.m_isOnline();
    const bool online = co_await std::move(check);
    if (!online)
        co_return std::nullopt;

    QCoro::Task<std::optional<QJsonObject>> pending =
        self.m_client->getItem(kCollection, id, {{QStringLiteral("fields"), QStringLiteral("*")}});
    const std::optional<QJsonObject> row = co_await std::move(pending);
    if (!row || !newsRowVisibleToReader(*row))
        co_return std::nullopt;
    QCoro::Task<void> written = self.m_cache.mergeNewsJson(QList<QJsonObject>{*row}, &newsChronologyMsFromJson);
    co_await std::move(written);
    co_return DirectusNewsItem::fromJson(*row);
}

} // namespace verta::news
