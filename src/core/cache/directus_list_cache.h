#pragma once

#include "core/cache/cache_clock.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace verta::prefs {
class PreferenceStore;
}

namespace verta::cache {

// The offline copy of the content server's `news` and `events` rows, kept in the preference store
// as the raw JSON objects the server returned. Fresh rows are merged in by id; nothing is ever
// removed. Every call goes through the store; the decoded rows of the text last read or written
// are kept in memory (per store and key) and used again while the stored text is that same
// text, so a merge does not decode and encode the whole list again.
//
// A merge is asynchronous: the merged rows are in place at once (a load right after the call
// gives them), while the list's JSON text is made and written to the store by one writer thread,
// in the order of the merges; the task ends when the write is done and carries its failure.
class DirectusListCache {
public:
    static const QString kNewsKey;       // "directus_list_cache_news_v2"
    static const QString kEventsKey;     // "directus_list_cache_events_v2"
    static const QString kEventsAtMsKey; // "directus_list_cache_events_at_ms"

    explicit DirectusListCache(std::shared_ptr<prefs::PreferenceStore> store, Clock clock = {});

    // The cached rows in their stored order; none when nothing usable is stored (a missing or
    // empty entry, text that is not JSON, or JSON that is not an array). Array entries that are
    // not objects are skipped.
    std::optional<QList<QJsonObject>> loadNewsJson() const;
    std::optional<QList<QJsonObject>> loadEventsJson() const;

    // The time of a row, in milliseconds since the epoch, by which news rows are ordered.
    using RowTime = qint64 (*)(const QJsonObject &row);

    // Merge fresh rows into the cache by their `id` text: a known id is replaced in its place, a
    // new one appended, a row without id dropped. News rows are then stored newest first by
    // `newsTime` (the news feature's chronology; rows of equal time keep their order); event rows
    // keep that order and the write time is recorded. A failing write ends the task with
    // verta::AppException; the rows in memory then give way to what the store holds.
    QCoro::Task<void> mergeNewsJson(QList<QJsonObject> rows, RowTime newsTime);
    QCoro::Task<void> mergeEventsJson(QList<QJsonObject> rows);

    // Blocks until every merge begun so far is written (at the end of the process).
    static void waitForPendingWrites();

    // The local time of the last write of the event rows; none when they were never written.
    std::optional<QDateTime> eventsCachedAt() const;

    // The text form of a row's `id` (a number as its digits); empty when it has none.
    static QString rowId(const QJsonObject &row);

private:
    struct Row;
    struct Decoded;
    struct Written;
    // The rows of the entry; `stored`, when given, receives the stored text they stand for.
    std::shared_ptr<const Decoded> decoded(const QString &key, QString *stored = nullptr) const;
    std::optional<QList<QJsonObject>> load(const QString &key) const;
    static QCoro::Task<void> runMerge(std::shared_ptr<prefs::PreferenceStore> store, QString key,
                                      QList<QJsonObject> fresh, RowTime newestFirstBy, std::optional<qint64> atMs);

    std::shared_ptr<prefs::PreferenceStore> m_store;
    Clock m_clock;
};

} // namespace verta::cache
