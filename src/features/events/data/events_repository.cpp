#include "features/events/data/events_repository.h"

#include "core/core_logging.h"
#include "core/network/connectivity_checks.h"
#include "core/utils/directus_date.h"
#include "platform/errors/errors.h"
#include "platform/json/json_text.h"

#include <algorithm>

namespace verta::events {

const QString EventsRepository::kFullFields = QStringLiteral(
    "id,status,title,date_from,date_to,location,description,is_featured,logo,registration_open,"
    "registration_deadline,organizer_kind,notification_emails,gallery,gallery.directus_files_id,is_kelvro,is_privileged,show_on_dravon,"
    "show_on_ulvenar,show_on_brakmoor,series_slug,translations.title,translations.description,"
    "translations.languages_code");
const QString EventsRepository::kPlainFields = QStringLiteral(
    "id,status,title,date_from,date_to,location,description,is_featured,logo,registration_open,"
    "registration_deadline,organizer_kind,notification_emails,gallery,gallery.directus_files_id,is_kelvro,is_privileged,show_on_dravon,"
    "show_on_ulvenar,show_on_brakmoor,series_slug");
const QString EventsRepository::kAllFields = QStringLiteral("*,gallery.directus_files_id");
const QString EventsRepository::kTranslationFilterKey =
    QStringLiteral("deep[translations][_filter][languages_code][_eq]");
const QString EventsRepository::kTranslationFilterValue = QStringLiteral("ru");

namespace {

const QString kListSort = QStringLiteral("date_from");
// The list reads name no limit: the content server answers its default page of 100 rows.
constexpr qsizetype kServerPage = 100;

bool hasRows(const std::optional<QList<QJsonObject>> &rows)
{
    return rows && !rows->isEmpty();
}

std::optional<QDateTime> parsedTrimmed(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return utils::parseDirectusDateTime(t);
}

int compareInstants(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    if (a && b)
        return *a < *b ? -1 : (*b < *a ? 1 : 0);
    if (a)
        return -1;
    if (b)
        return 1;
    return 0;
}

// The reads run on a copy of the repository: the caller's object may be gone when they resume.

QCoro::Task<QList<QJsonObject>> loadRows(std::shared_ptr<const network::DirectusClient> client, QString fields,
                                         bool withTranslationFilter, bool quick)
{
    network::DirectusQuery query{{QStringLiteral("sort"), kListSort}, {QStringLiteral("fields"), fields}};
    if (withTranslationFilter)
        query.append({EventsRepository::kTranslationFilterKey, EventsRepository::kTranslationFilterValue});
    if (quick) {
        QCoro::Task<QList<QJsonObject>> pending = client->getItemsQuick(std::move(query));
        co_return co_await std::move(pending);
    }
    QCoro::Task<QList<QJsonObject>> pending = client->getItems(QStringLiteral("events"), std::move(query));
    co_return co_await std::move(pending);
}

// Waits for a write of the events cache that a read began and logs its failure. The merge is in
// memory at once, so the read gives its list without waiting.
QCoro::Task<void> logFailedWrite(QCoro::Task<QList<QJsonObject>> written)
{
    try {
        co_await std::move(written);
    } catch (...) {
        qCWarning(lcCache).noquote() << QStringLiteral("events not saved: ") + errorText(std::current_exception());
    }
}

QCoro::Task<QList<DirectusEvent>> listPublishedOn(EventsRepository repo, bool wholeCache)
{
    cache::DirectusListCache cache = repo.cache();
    const std::optional<QList<QJsonObject>> cached = cache.loadEventsJson();

    QCoro::Task<bool> probe = network::isLikelyOnline();
    const bool online = co_await std::move(probe);
    if (!online) {
        if (hasRows(cached))
            co_return EventsRepository::_mapAndSortEvents(*cached);
        throw AppException(EventsRepository::offlineWithoutCacheMessage());
    }

    std::optional<QList<QJsonObject>> rows;
    try {
        QCoro::Task<QList<QJsonObject>> first = repo._loadEventsRows(EventsRepository::kFullFields, true);
        rows = co_await std::move(first);
    } catch (const AppException &e) {
        qCWarning(lcDirectus).noquote() << QStringLiteral("events preferred failed: ") + e.text();
    }

    if (!rows) {
        std::optional<AppException> secondError;
        try {
            QCoro::Task<QList<QJsonObject>> second =
                repo._loadEventsRows(EventsRepository::kPlainFields, false, hasRows(cached));
            rows = co_await std::move(second);
        } catch (const AppException &e) {
            secondError = e;
        }
        if (secondError) {
            if (hasRows(cached))
                co_return EventsRepository::_mapAndSortEvents(*cached);
            throw AppException(*secondError);
        }
    }

    // A complete answer: the cached events of its window that it no longer holds were deleted
    // or withdrawn. A failing write of the cache is no read failure: it reaches the caller.
    QCoro::Task<QList<QJsonObject>> written =
        cache.mergeEventsAnswer(*rows, {}, cache::DirectusListCache::listWindow(*rows, kListSort, kServerPage));
    if (wholeCache) {
        logFailedWrite(std::move(written)); // runs on by itself; a failure never leaves it
        co_return EventsRepository::_mapAndSortEvents(cache.loadEventsJson().value_or(QList<QJsonObject>()));
    }
    co_await std::move(written);
    co_return EventsRepository::_mapAndSortEvents(*rows);
}

QCoro::Task<std::optional<DirectusEvent>> getPublishedByIdOn(EventsRepository repo, QString id)
{
    cache::DirectusListCache cache = repo.cache();
    QCoro::Task<bool> probe = network::isLikelyOnline();
    const bool online = co_await std::move(probe);

    if (!online) {
        if (const auto cached = cache.loadEventsJson()) {
            for (const QJsonObject &row : *cached) {
                if (utils::jsonValueText(row.value(QStringLiteral("id"))) == id)
                    co_return DirectusEvent::fromJson(DirectusEventI18n::mergeRuTranslations(row));
            }
        }
    }

    const QList<network::DirectusQuery> attempts{
        {{QStringLiteral("fields"), EventsRepository::kFullFields},
         {EventsRepository::kTranslationFilterKey, EventsRepository::kTranslationFilterValue}},
        {{QStringLiteral("fields"), EventsRepository::kPlainFields}},
        {{QStringLiteral("fields"), EventsRepository::kAllFields}},
    };
    const std::shared_ptr<const network::DirectusClient> client = repo.client();
    std::optional<QJsonObject> row;
    std::exception_ptr failure;
    for (qsizetype i = 0; i < attempts.size(); ++i) {
        failure = nullptr;
        // A named field list the public role may not read all of is refused like a missing
        // event: only the refusal of "*", which gives whatever may be read, means no event.
        const auto forbidden = i + 1 < attempts.size() ? network::DirectusClient::Forbidden::Failure
                                                       : network::DirectusClient::Forbidden::NoItem;
        try {
            QCoro::Task<std::optional<QJsonObject>> pending =
                client->getItem(QStringLiteral("events"), id, attempts.at(i), forbidden);
            row = co_await std::move(pending);
        } catch (const AppException &) {
            failure = std::current_exception();
        }
        if (!failure)
            break; // an answer: the row, or none for an item the server does not have
    }
    // Every read failed: that is a failure to tell (offline: that the event is not saved), not
    // an event that does not exist.
    if (failure && !online)
        throw AppException(EventsRepository::offlineEventMessage());
    if (failure)
        std::rethrow_exception(failure);
    if (!row) {
        // Deleted or withdrawn: a copy of it goes from the cache.
        QCoro::Task<void> removed = cache.removeEvent(id);
        co_await std::move(removed);
        co_return std::nullopt;
    }

    QCoro::Task<void> written = cache.mergeEventsJson(QList<QJsonObject>{*row});
    co_await std::move(written);
    co_return DirectusEvent::fromJson(DirectusEventI18n::mergeRuTranslations(*row));
}

} // namespace

EventsRepository::EventsRepository(std::shared_ptr<const network::DirectusClient> client,
                                   cache::DirectusListCache cache)
    : m_client(std::move(client)), m_cache(std::move(cache))
{
}

QString EventsRepository::offlineWithoutCacheMessage()
{
    return QStringLiteral("Нет сети и нет сохранённого каталога. Подключитесь к интернету хотя бы раз.");
}

QString EventsRepository::offlineEventMessage()
{
    return QStringLiteral("Нет сети, и это мероприятие не сохранено на устройстве. Подключитесь к интернету и "
                          "нажмите «Повторить».");
}

QCoro::Task<QList<DirectusEvent>> EventsRepository::listPublished() const
{
    return listPublishedOn(*this, false);
}

QCoro::Task<QList<DirectusEvent>> EventsRepository::readCatalogue() const
{
    return listPublishedOn(*this, true);
}

QCoro::Task<std::optional<DirectusEvent>> EventsRepository::getPublishedById(QString id) const
{
    return getPublishedByIdOn(*this, std::move(id));
}

QCoro::Task<QList<QJsonObject>> EventsRepository::_loadEventsRows(QString fields, bool withTranslationFilter,
                                                                  bool quick) const
{
    return loadRows(m_client, std::move(fields), withTranslationFilter, quick);
}

QList<DirectusEvent> EventsRepository::_mapAndSortEvents(const QList<QJsonObject> &rows)
{
    QList<DirectusEvent> events;
    events.reserve(rows.size());
    for (const QJsonObject &row : rows) {
        DirectusEvent e = DirectusEvent::fromJson(DirectusEventI18n::mergeRuTranslations(row));
        if (!e.id.isEmpty())
            events.append(std::move(e));
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const DirectusEvent &a, const DirectusEvent &b) { return _compareCalendarOrder(a, b) < 0; });
    return events;
}

int EventsRepository::_compareCalendarOrder(const DirectusEvent &a, const DirectusEvent &b)
{
    const std::optional<QDateTime> fromA = parsedTrimmed(a.dateFrom);
    const std::optional<QDateTime> fromB = parsedTrimmed(b.dateFrom);
    if (fromA || fromB)
        return compareInstants(fromA, fromB);
    return compareInstants(parsedTrimmed(a.dateCreated.value_or(QString())),
                           parsedTrimmed(b.dateCreated.value_or(QString())));
}

} // namespace verta::events
