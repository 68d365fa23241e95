#pragma once

#include "core/cache/cache_clock.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace verta::prefs {
class PreferenceStore;
}

namespace verta::cache {

class CacheFolder;

// The offline copy of the content server's `news` and `events` rows, each list in a file of its
// own in the installation's cache folder (CacheFolder), as the raw JSON objects the server
// returned. Fresh rows are merged in by id. Each list is read from its file once, at its first
// use, and then kept in memory: a merge is in place at once (a load right after the call gives
// its rows), while the file is written by one writer thread, off the window's thread, in the
// order of the merges; the task ends when the write is done. A write that fails is logged and
// fails nothing: the rows that arrived are shown all the same.
//
// The lists do not grow without end: each keeps at most kMaxRows rows (the newest news, the
// events merged last); a complete unfiltered answer removes the cached rows of its window that it
// no longer holds (mergeNewsAnswer, mergeEventsAnswer), and an item found gone is removed
// (removeNews, removeEvent).
class DirectusListCache {
public:
    // The entries an earlier version kept in the preference file; they move into the files.
    static const QString kNewsKey;       // "directus_list_cache_news_v2"
    static const QString kEventsKey;     // "directus_list_cache_events_v2"
    static const QString kEventsAtMsKey; // "directus_list_cache_events_at_ms"

    // Ten full answers of the content server (a list read asks for 100 rows): what a reader
    // scrolls back through offline, about 1 MB of news.
    static constexpr qsizetype kMaxRows = 1000;

    // The caches of `store`'s installation (CacheFolder::of).
    explicit DirectusListCache(std::shared_ptr<prefs::PreferenceStore> store, Clock clock = {});
    explicit DirectusListCache(std::shared_ptr<CacheFolder> folder, Clock clock = {});

    // The cached rows in their stored order; none when nothing usable is stored (no file, a file
    // that is not JSON or holds no list). Entries that are not objects are skipped.
    std::optional<QList<QJsonObject>> loadNewsJson() const;
    std::optional<QList<QJsonObject>> loadEventsJson() const;

    // The time of a row, in milliseconds since the epoch, by which news rows are ordered.
    using RowTime = qint64 (*)(const QJsonObject &row);
    // Whether an answer speaks for a cached row: such a row that the answer does not hold is no
    // longer on the server (or no longer public).
    using AnswerWindow = std::function<bool(const QJsonObject &row)>;

    // The window of a list answer read with the content server's `sort` (its first key counts:
    // "-published_at", "date_from") and at most `limit` rows. An empty answer speaks for no row
    // (a malformed one reads as empty too); one of fewer rows than `limit` is the whole list:
    // every row. A full one may have been cut: only the rows whose value of the sort
    // field the server orders strictly before the last value answered (dates by instant, numbers
    // by value); a row without such a value, or of the last value itself, may lie beyond the cut
    // and is outside.
    static AnswerWindow listWindow(const QList<QJsonObject> &answered, const QString &sort, qsizetype limit);

    // Merge fresh rows into the cache by their `id` text: a known id is replaced in its place, a
    // new one appended, a row without id dropped. News rows are then stored newest first by
    // `newsTime` (rows of equal time keep their order); event rows keep that order and the write
    // time is recorded. A failing write is logged; the rows in memory then give way to what the
    // file holds.
    QCoro::Task<void> mergeNewsJson(QList<QJsonObject> rows, RowTime newsTime);
    QCoro::Task<void> mergeEventsJson(QList<QJsonObject> rows);
    // A complete unfiltered answer of the server (`visible` rows, and the ids of rows it gave
    // with a hidden status): merged as above, and a cached row inside `window` that the answer
    // does not hold, or whose id is among `hiddenIds`, leaves the cache. Gives the merged list
    // (news newest first, events in their order), which is in memory at once; the task ends when
    // it is written.
    QCoro::Task<QList<QJsonObject>> mergeNewsAnswer(QList<QJsonObject> visible, QSet<QString> hiddenIds,
                                                    RowTime newsTime, AnswerWindow window);
    QCoro::Task<QList<QJsonObject>> mergeEventsAnswer(QList<QJsonObject> visible, QSet<QString> hiddenIds,
                                                      AnswerWindow window);
    // The row of `id` leaves the cache (nothing when it holds none).
    QCoro::Task<void> removeNews(QString id);
    QCoro::Task<void> removeEvent(QString id);

    // Blocks until every write begun so far is done (at the end of the process).
    static void waitForPendingWrites();

    // The local time of the last write of the event rows; none when they were never written.
    std::optional<QDateTime> eventsCachedAt() const;

    // The text form of a row's `id` (a number as its digits); empty when it has none.
    static QString rowId(const QJsonObject &row);

private:
    std::shared_ptr<CacheFolder> m_folder;
    Clock m_clock;
};

} // namespace verta::cache
