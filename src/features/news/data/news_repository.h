#pragma once

#include "core/cache/directus_list_cache.h"
#include "core/network/directus_client.h"
#include "features/news/data/directus_news_item.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace verta::news {

// Asks whether the device is online: a network interface is up and the content server answers.
using NewsOnlineCheck = std::function<QCoro::Task<bool>()>;

// Reads the published news from the content server's `news` collection and keeps every row it
// receives in the news list cache, which it serves when the device is offline or the content
// server fails. Holds no state of its own: copies share the client and the store.
//
// Errors: content-server failures arrive as AppException (the client's texts); they move the
// read on to the next sort key and, when every key failed, end in the cache or the last of them.
// Any other exception ends a read at once.
class NewsRepository {
public:
    // `isOnline` defaults to network::isLikelyOnline with the client's configuration and the
    // process-wide connectivity source.
    NewsRepository(std::shared_ptr<network::DirectusClient> client, cache::DirectusListCache cache,
                   NewsOnlineCheck isOnline = {});

    // The published news, newest first: fresh rows when the server gives any (merged into the
    // cache), else the cached rows, else the last content-server error (or an empty list).
    QCoro::Task<QList<DirectusNewsItem>> listPublished() const;
    // The published news that pass the filter. Online it never serves the cache: requests that
    // fail are passed over and the list is empty when all of them failed.
    QCoro::Task<QList<DirectusNewsItem>> listPublishedFiltered(NewsListFilter filter) const;
    // One visible item: from the cache without a request when it is there, else from the server
    // when online (a content-server error other than 404 propagates), else none.
    QCoro::Task<std::optional<DirectusNewsItem>> getPublishedById(QString id) const;

    // The rows of one sort key through the three visibility passes (published; any of the
    // published statuses; no status filter, with hidden statuses dropped here).
    QCoro::Task<QList<QJsonObject>> _fetchVisibleNewsRows(network::DirectusQuery extraFilters, QString sort) const;
    // The filter's query entries: featured only and the event; the author is never sent.
    static network::DirectusQuery _extraFiltersForList(const NewsListFilter &filter);
    // Rows to items: those without id dropped, newest first.
    static QList<DirectusNewsItem> _mapNews(const QList<QJsonObject> &rows);

    // The sort keys in the order they are tried.
    static const QStringList &sortKeysWithCache(); // when the cache holds rows
    static const QStringList &allSortKeys();
    // The query entries of each visibility pass, in order.
    static const QList<network::DirectusQuery> &visibilityPasses();

    static QString offlineNoCacheMessage();         // unfiltered list
    static QString offlineNoCacheFilteredMessage(); // filtered list

    const cache::DirectusListCache &cache() const { return m_cache; }

private:
    static QCoro::Task<QList<DirectusNewsItem>> runListPublished(NewsRepository self);
    static QCoro::Task<QList<DirectusNewsItem>> runListPublishedFiltered(NewsRepository self, NewsListFilter filter);
    static QCoro::Task<std::optional<DirectusNewsItem>> runGetPublishedById(NewsRepository self, QString id);
    static QCoro::Task<QList<QJsonObject>> runFetchVisible(NewsRepository self, network::DirectusQuery extra,
                                                           QString sort);

    std::shared_ptr<network::DirectusClient> m_client;
    cache::DirectusListCache m_cache;
    NewsOnlineCheck m_isOnline;
};

} // namespace verta::news
