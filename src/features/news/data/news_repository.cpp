/*
 * Reads news from the content server by trying sort keys in turn and, within each key, visibility
 * filters from narrow to open, until some rows come back. Those rows are sorted by their own
 * dates, merged into the cache and mapped to items. The unfiltered read loads the cache first,
 * since that decides how many keys are tried and what is left to show on failure. The filtered
 * read turns to the cache only when offline, and the by-id read looks there before anything else.
 * Cache writes are started but not awaited, so an answer does not wait for the disk.
 */
#include "features/news/data/news_repository.h"

#include "core/core_logging.h"
#include "core/network/connectivity_checks.h"
#include "features/news/domain/news_chronology.h"
#include "platform/errors/errors.h"

#include <exception>

namespace verta::news {

namespace {

const QString kCollection = QStringLiteral("news");
// Used both in the request and in computing the answer's window, which must be judged by the same
// limit the server was given.
constexpr qsizetype kListLimit = 100;

NewsOnlineCheck defaultOnlineCheck(std::shared_ptr<network::DirectusClient> client)
{
    // The captured pointer keeps the client alive as long as the check exists. The configuration
    // is read at each call, so a later change to it is seen.
    return [client] { return network::isLikelyOnline(network::connectivitySource(), client->config()); };
}

// Joins the entries of one request; the server requires separate filter entries to hold together.
// For the first pass, event 7 and key "-date" the query is filter[status][_eq]=published,
// filter[events][_eq]=7, sort=-date, fields=*, limit=100. The pass is copied first, so the shared
// static list stays unchanged.
network::DirectusQuery listQuery(const network::DirectusQuery &pass, const network::DirectusQuery &extra,
                                 const QString &sort)
{
    network::DirectusQuery q = pass;
    q += extra;
    q.append({QStringLiteral("sort"), sort});
    q.append({QStringLiteral("fields"), QStringLiteral("*")});
    q.append({QStringLiteral("limit"), QString::number(kListLimit)});
    return q;
}

void logSortKeyFailure(const QString &sort, const AppException &e)
{
    qCWarning(lcDirectus).noquote() << QStringLiteral("news sort ") + sort + QStringLiteral(" failed: ") + e.text();
}

// Waits for a write of the news cache that a read began and logs its failure. The merge is in
// memory at once, so the read gives its list without waiting; the cache then holds what its file
// holds, and the next read writes again.
template<class T>
QCoro::Task<void> logFailedWrite(QCoro::Task<T> written)
{
    // Catches everything, not only AppException: the task is not awaited by keepWriting, so
    // whatever escaped here would go unreported.
    try {
        co_await std::move(written);
    } catch (...) {
        qCWarning(lcCache).noquote() << QStringLiteral("news not saved: ") + errorText(std::current_exception());
    }
}

template<class T>
void keepWriting(QCoro::Task<T> written)
{
    logFailedWrite(std::move(written)); // runs on by itself; a failure never leaves it
}

} // namespace

// Members are initialised in the order of their declaration, so m_client is set before the default
// check takes it. The parameter `client` has been moved from by then and would hand over a null
// pointer.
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
    // The minus asks for descending order. The list begins with the two keys of
    // sortKeysWithCache(), so a read with cached rows makes the same attempts and just stops
    // sooner.
    static const QStringList keys{QStringLiteral("-published_at"), QStringLiteral("-date_created"),
                                  QStringLiteral("-created_at"), QStringLiteral("-date"), QStringLiteral("-id")};
    return keys;
}

// A pass is sent only when those before it gave no rows, so rows marked "live" are not asked for
// while a "published" one matches. The entry without a filter must stay last: runFetchVisibleRows
// checks visibility on the device for the last pass alone and takes the rows of the others as they
// are.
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

QString NewsRepository::offlineItemMessage()
{
    return QStringLiteral("Нет сети, а эта новость не сохранена на устройстве. Подключитесь к интернету и откройте её "
                          "ещё раз.");
}

network::DirectusQuery NewsRepository::_extraFiltersForList(const NewsListFilter &filter)
{
    network::DirectusQuery q;
    if (filter.featuredOnly)
        q.append({QStringLiteral("filter[is_featured][_eq]"), QStringLiteral("true")});
    // A missing event id and one of spaces alone both mean no event filter; " 7 " is sent as "7".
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

QCoro::Task<QList<DirectusNewsItem>> NewsRepository::listPublished() const
{
    return runListPublished(*this, false);
}

QCoro::Task<QList<DirectusNewsItem>> NewsRepository::readFeed() const
{
    return runListPublished(*this, true);
}

QCoro::Task<QList<DirectusNewsItem>> NewsRepository::listPublishedFiltered(NewsListFilter filter,
                                                                           EveryRequestFailed failed) const
{
    return runListPublishedFiltered(*this, std::move(filter), failed);
}

// A cache that was never filled and an empty one look the same to the caller: both give an empty
// list.
QList<DirectusNewsItem> NewsRepository::cachedItems() const
{
    return _mapNews(m_cache.loadNewsJson().value_or(QList<QJsonObject>()));
}

QString NewsRepository::baseUrl() const
{
    return m_client->config().baseUrl().value_or(QString());
}

QCoro::Task<std::optional<DirectusNewsItem>> NewsRepository::getPublishedById(QString id) const
{
    return runGetPublishedById(*this, std::move(id));
}

// Passes on the rows alone. A filtered answer says nothing about news outside its filter, so the
// hidden ids and the window are dropped here and the caller can only add to the cache.
QCoro::Task<QList<QJsonObject>> NewsRepository::runFetchVisible(NewsRepository self, network::DirectusQuery extra,
                                                                QString sort)
{
    QCoro::Task<VisibleRows> pending = runFetchVisibleRows(std::move(self), std::move(extra), std::move(sort));
    VisibleRows visible = co_await std::move(pending);
    co_return std::move(visible.rows);
}

// Returns the rows of the first pass that has any. If the two filtered passes are empty and the
// open one gives five rows of which two are drafts, the result has three rows and two hidden ids.
// An exception from a request skips the remaining passes of this sort key; the caller then goes on
// to the next key.
QCoro::Task<NewsRepository::VisibleRows> NewsRepository::runFetchVisibleRows(NewsRepository self,
                                                                             network::DirectusQuery extra, QString sort)
{
    const QList<network::DirectusQuery> &passes = visibilityPasses();
    const qsizetype last = passes.size() - 1;
    for (qsizetype i = 0; i < passes.size(); ++i) {
        QCoro::Task<QList<QJsonObject>> pending =
            self.m_client->getItems(kCollection, listQuery(passes.at(i), extra, sort));
        QList<QJsonObject> rows = co_await std::move(pending);
        // What the answer speaks for is judged in the server's order, by its sort key: the
        // device orders rows by a time of its own, which may not be that key.
        cache::DirectusListCache::AnswerWindow window = cache::DirectusListCache::listWindow(rows, sort, kListLimit);
        if (i < last) {
            // The hidden ids stay empty here: the server's filter left the other rows out, so
            // their ids are unknown.
            if (!rows.isEmpty())
                co_return VisibleRows{std::move(rows), {}, std::move(window)};
            continue;
        }
        // Without a status filter the server returns drafts and archived rows too.
        VisibleRows visible;
        visible.window = std::move(window);
        for (const QJsonObject &row : rows) {
            if (newsRowVisibleToReader(row))
                visible.rows.append(row);
            else
                visible.hiddenIds.insert(cache::DirectusListCache::rowId(row));
        }
        co_return visible;
    }
    // Reached only if the list of passes is empty, since the last pass returns inside the loop.
    co_return VisibleRows{};
}

QCoro::Task<QList<DirectusNewsItem>> NewsRepository::runListPublished(NewsRepository self, bool wholeCache)
{
    // Taken before the first wait: this copy is what the read falls back on, whatever happens to
    // the cache meanwhile.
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
    // A key that answers without rows is not final; the next one is tried. With nothing cached
    // that makes up to 5 keys times 3 passes, 15 requests, before an empty list is returned; with
    // cached rows it is at most 6.
    for (const QString &sort : sorts) {
        VisibleRows answer;
        try {
            QCoro::Task<VisibleRows> pending = runFetchVisibleRows(self, {}, sort);
            answer = co_await std::move(pending);
        } catch (const AppException &e) {
            logSortKeyFailure(sort, e);
            lastError = std::current_exception();
            continue;
        }
        // Nothing is merged for such a key, so an empty answer cannot clear the cache.
        if (answer.rows.isEmpty())
            continue;
        // A complete unfiltered answer: what it no longer holds of its window leaves the cache.
        const QList<QJsonObject> sorted = sortNewsRowsNewestFirst(answer.rows);
        // The window was computed from the server's order, so sorting the rows first does not
        // disturb it. The date function is the one the rows were sorted by, which keeps the cache
        // and the answer in the same order of time.
        keepWriting(self.m_cache.mergeNewsAnswer(sorted, std::move(answer.hiddenIds), &newsChronologyMsFromJson,
                                                 std::move(answer.window)));
        if (!wholeCache)
            co_return _mapNews(sorted);
        // Depends on the merge above having started: it changes the cache in memory at once, so
        // this load already holds the fresh rows beside the older ones.
        co_return _mapNews(self.m_cache.loadNewsJson().value_or(QList<QJsonObject>()));
    }
    if (!cached.isEmpty())
        co_return _mapNews(cached);
    // One failed key is enough to raise when no key gave rows and nothing is cached. The empty
    // list below is left for the case where every key answered and had nothing to show.
    if (lastError)
        std::rethrow_exception(lastError);
    co_return QList<DirectusNewsItem>();
}

QCoro::Task<QList<DirectusNewsItem>>
NewsRepository::runListPublishedFiltered(NewsRepository self, NewsListFilter filter, EveryRequestFailed failed)
{
    // `failed` has no effect on this path: the default filter follows the unfiltered read's own
    // rule of cached rows first, then the error.
    if (filter.isDefault()) {
        QCoro::Task<QList<DirectusNewsItem>> all = runListPublished(self, false);
        QList<DirectusNewsItem> items = co_await std::move(all);
        co_return items;
    }
    QCoro::Task<bool> check = self.m_isOnline();
    const bool online = co_await std::move(check);
    // Offline with nothing cached throws whatever `failed` says, as that choice covers only
    // requests that were sent.
    if (!online) {
        const QList<QJsonObject> cached = self.m_cache.loadNewsJson().value_or(QList<QJsonObject>());
        if (cached.isEmpty())
            throw AppException(offlineNoCacheFilteredMessage());
        co_return NewsOfflineFilter::apply(_mapNews(cached), filter);
    }

    const network::DirectusQuery extra = _extraFiltersForList(filter);
    QList<QJsonObject> rows;
    std::exception_ptr lastError;
    bool answered = false;
    // All the keys are tried, since this read has no cached rows to fall back on while online.
    for (const QString &sort : allSortKeys()) {
        try {
            QCoro::Task<QList<QJsonObject>> pending = runFetchVisible(self, extra, sort);
            rows = co_await std::move(pending);
            // One request that came back counts, even without rows: if the first key fails and the
            // others are empty, the result is an empty list and not the first key's error.
            answered = true;
        } catch (const AppException &e) {
            logSortKeyFailure(sort, e);
            lastError = std::current_exception();
            continue;
        }
        if (!rows.isEmpty())
            break;
    }
    // lastError is set here, because with no answer every key ended in the handler above.
    if (!answered && failed == EveryRequestFailed::Raise)
        std::rethrow_exception(lastError);
    const QList<QJsonObject> sorted = sortNewsRowsNewestFirst(rows);
    keepWriting(self.m_cache.mergeNewsJson(sorted, &newsChronologyMsFromJson));
    // The filter is applied once more on the device because the author is not part of the request.
    // It runs after the merge, so the cache also gains the rows the author filter drops.
    co_return NewsOfflineFilter::apply(_mapNews(sorted), filter);
}

QCoro::Task<std::optional<DirectusNewsItem>> NewsRepository::runGetPublishedById(NewsRepository self, QString id)
{
    if (id.trimmed().isEmpty())
        co_return std::nullopt; // a screen without an item (one being left) reads nothing
    // The loop holds its own copy of the list and does not wait inside, so the rows cannot change
    // under it.
    for (const QJsonObject &row : self.m_cache.loadNewsJson().value_or(QList<QJsonObject>())) {
        if (cache::DirectusListCache::rowId(row) != id)
            continue;
        // A cached copy that is hidden does not end the read: the server is asked, since the item
        // may be visible again by now.
        DirectusNewsItem item = DirectusNewsItem::fromJson(row);
        if (!item.id().isEmpty() && newsRowVisibleToReader(row))
            co_return item;
    }
    QCoro::Task<bool> check = self.m_isOnline();
    const bool online = co_await std::move(check);
    if (!online)
        throw AppException(offlineItemMessage());

    QCoro::Task<std::optional<QJsonObject>> pending =
        self.m_client->getItem(kCollection, id, {{QStringLiteral("fields"), QStringLiteral("*")}});
    const std::optional<QJsonObject> row = co_await std::move(pending);
    if (!row || !newsRowVisibleToReader(*row)) {
        // Withdrawn or hidden: a copy of it goes from the cache.
        keepWriting(self.m_cache.removeNews(id));
        co_return std::nullopt;
    }
    // Merges one row without a window, so the other cached news stay as they are.
    keepWriting(self.m_cache.mergeNewsJson(QList<QJsonObject>{*row}, &newsChronologyMsFromJson));
    co_return DirectusNewsItem::fromJson(*row);
}

} // namespace verta::news
