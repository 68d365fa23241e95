#pragma once

#include "core/cache/directus_list_cache.h"
#include "core/network/directus_client.h"
#include "features/events/data/directus_event.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace verta::events {

// Reads the published events from the content server's `events` collection, cache first and
// with an offline fallback. Holds the content-server client and the list cache, nothing else;
// cheap to copy (its reads work on a copy of it, so it may go away while they run).
class EventsRepository {
public:
    // The field lists and the query values of the event reads. `gallery` may be a JSON list or
    // a Files field (many files through a junction collection): every list names it twice, bare
    // and as "gallery.directus_files_id". The content server answers a JSON list for the first
    // and drops the second; for a Files field it answers the junction rows with their file ids
    // (the bare field alone would give the junction rows' own ids, which are no files).
    static const QString kFullFields;
    static const QString kPlainFields;
    static const QString kAllFields;              // "*" and the gallery's file ids
    static const QString kTranslationFilterKey;   // "deep[translations][_filter][languages_code][_eq]"
    static const QString kTranslationFilterValue; // "ru"

    EventsRepository(std::shared_ptr<const network::DirectusClient> client, cache::DirectusListCache cache);

    // The catalogue in calendar order. Offline it serves the cached rows; online it reads with
    // the translation, then without it (the quick read when rows are cached), merging what it
    // gets into the cache, from which the events of the answer's window that it no longer holds
    // leave; when both reads fail it serves the cache, else raises the second read's
    // AppException. Without network and cache: AppException(offlineWithoutCacheMessage()).
    QCoro::Task<QList<DirectusEvent>> listPublished() const;
    // The same read for the catalogue's store: when the server answers, the whole cached
    // catalogue it was merged into (what the answer no longer holds of its window gone), not only
    // the answer's rows; given as soon as it is merged, before the file is written (a failed
    // write is logged as "[cache] events not saved: " and changes no answer).
    QCoro::Task<QList<DirectusEvent>> readCatalogue() const;

    // One event by id: from the cache when offline and cached, else read from the server with
    // three field lists in turn (a refused named list goes on to the next one); none when the
    // server has no such event, whose cached copy then leaves. When all three reads fail, the
    // last AppException is raised (offline: AppException(offlineEventMessage())). A row read is
    // merged into the cache.
    QCoro::Task<std::optional<DirectusEvent>> getPublishedById(QString id) const;

    // One list read of `events`: {"sort": "date_from", "fields": fields} plus the translation
    // filter when asked; the quick read (shorter time-outs) when `quick`.
    QCoro::Task<QList<QJsonObject>> _loadEventsRows(QString fields, bool withTranslationFilter,
                                                    bool quick = false) const;

    // Each row translated and built, rows without id dropped, the rest in calendar order.
    static QList<DirectusEvent> _mapAndSortEvents(const QList<QJsonObject> &rows);
    // <0 when `a` comes first, >0 when `b` does, 0 when they are equal in calendar order.
    static int _compareCalendarOrder(const DirectusEvent &a, const DirectusEvent &b);

    static QString offlineWithoutCacheMessage();
    static QString offlineEventMessage();

    const std::shared_ptr<const network::DirectusClient> &client() const { return m_client; }
    const cache::DirectusListCache &cache() const { return m_cache; }

private:
    std::shared_ptr<const network::DirectusClient> m_client;
    cache::DirectusListCache m_cache;
};

} // namespace verta::events
