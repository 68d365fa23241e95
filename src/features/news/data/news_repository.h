#pragma once

#include "core/cache/directus_list_cache.h"
#include "core/network/directus_client.h"
#include "features/news/data/directus_news_item.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace verta::news {

// Asks whether the device is online: a network interface is up and the content server answers.
using NewsOnlineCheck = std::function<QCoro::Task<bool>()>;

// Reads the published news from the content server's `news` collection and keeps the rows it
// receives in the news list cache, which it serves when the device is offline or the content
// server fails. A complete unfiltered answer removes from the cache what it no longer holds of
// its window, and a by-id read that finds an item gone or hidden removes it. A read gives its
// answer as soon as it is merged (the cache in memory holds it at once) and leaves the file to be
// written: a failed write is logged as "[cache] news not saved: " and changes no answer. Holds
// no state of its own: copies share the client and the cache.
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

    // What a filtered read online gives when every request failed: an empty list, or the last
    // content-server error.
    enum class EveryRequestFailed { GiveEmpty, Raise };

    // The published news, newest first: fresh rows when the server gives any (merged into the
    // cache), else the cached rows, else the last content-server error (or an empty list).
    QCoro::Task<QList<DirectusNewsItem>> listPublished() const;
    // The same read for the feed: when the server answers, the whole cached list it was merged
    // into (what the answer no longer holds of its window gone), not only the fresh rows; given
    // before that list's file is written.
    QCoro::Task<QList<DirectusNewsItem>> readFeed() const;
    // The published news that pass the filter. Online it never serves the cache: requests that
    // fail are passed over; when all of them failed, the list is empty or the last error.
    QCoro::Task<QList<DirectusNewsItem>>
    listPublishedFiltered(NewsListFilter filter, EveryRequestFailed failed = EveryRequestFailed::GiveEmpty) const;
    // One visible item: from the cache without a request when it is there, else from the server
    // when online (a content-server error other than "no such item" propagates; an item gone or
    // hidden leaves the cache), else AppException(offlineItemMessage()); a blank id is no item and
    // is never read.
    QCoro::Task<std::optional<DirectusNewsItem>> getPublishedById(QString id) const;
    // The cached list as items (no request).
    QList<DirectusNewsItem> cachedItems() const;
    // The content server's base URL ("" when not configured), for the pictures' addresses.
    QString baseUrl() const;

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
    static QString offlineItemMessage();            // one item, not cached

    const cache::DirectusListCache &cache() const { return m_cache; }

private:
    // The visible rows of one sort key, and the ids of the hidden rows the last pass gave.
    struct VisibleRows {
        QList<QJsonObject> rows;
        QSet<QString> hiddenIds;
        cache::DirectusListCache::AnswerWindow window; // the cached rows the answer speaks for
    };
    static QCoro::Task<QList<DirectusNewsItem>> runListPublished(NewsRepository self, bool wholeCache);
    static QCoro::Task<QList<DirectusNewsItem>> runListPublishedFiltered(NewsRepository self, NewsListFilter filter,
                                                                         EveryRequestFailed failed);
    static QCoro::Task<VisibleRows> runFetchVisibleRows(NewsRepository self, network::DirectusQuery extra,
                                                        QString sort);
    static QCoro::Task<std::optional<DirectusNewsItem>> runGetPublishedById(NewsRepository self, QString id);
    static QCoro::Task<QList<QJsonObject>> runFetchVisible(NewsRepository self, network::DirectusQuery extra,
                                                           QString sort);

    std::shared_ptr<network::DirectusClient> m_client;
    cache::DirectusListCache m_cache;
    NewsOnlineCheck m_isOnline;
};

} // namespace verta::news
