/*
 * Keeps offline lists of news and event rows by merging fresh server rows into the cached ones and
 * handing the result to the folder's lists. Each merge takes the same path: a MergeRules value
 * says what may leave and how rows are ordered, mergedRows builds the new list from the current
 * state, and CachedList::replace puts it in place. News and events differ only in those rules and
 * in the write time: news is sorted by time and passes none, events keep their places and pass the
 * clock's. A window from listWindow has to be built from the answer before the merge that uses it.
 */
#include "core/cache/directus_list_cache.h"

#include "core/cache/cache_folder.h"
#include "core/utils/directus_date.h"
#include "platform/json/json_text.h"
#include "platform/prefs/preference_store.h"

#include <QHash>
#include <algorithm>

namespace verta::cache {

const QString DirectusListCache::kNewsKey = QStringLiteral("directus_list_cache_news_v2");
const QString DirectusListCache::kEventsKey = QStringLiteral("directus_list_cache_events_v2");
const QString DirectusListCache::kEventsAtMsKey = QStringLiteral("directus_list_cache_events_at_ms");

// Only the folder found for the store is kept. The store is dereferenced here, so it must not be
// null.
DirectusListCache::DirectusListCache(std::shared_ptr<prefs::PreferenceStore> store, Clock clock)
    : DirectusListCache(CacheFolder::of(*store), std::move(clock))
{
}

DirectusListCache::DirectusListCache(std::shared_ptr<CacheFolder> folder, Clock clock)
    : m_folder(std::move(folder)), m_clock(clock ? std::move(clock) : systemClock())
{
}

namespace {

std::optional<QList<QJsonObject>> rowsOf(CachedList &list)
{
    const auto state = list.state();
    // A usable list without rows gives an empty list, which callers can tell apart from none.
    if (!state->usable)
        return std::nullopt;
    QList<QJsonObject> out;
    out.reserve(state->rows.size());
    for (const CachedRow &row : state->rows)
        out.append(row.json);
    return out;
}

// The rows with their ids made unique, as an insertion-ordered map by id would keep them: a later
// row of an id takes the place of the first one, a row without id is dropped. `positions`, when
// given, receives each id's index.
QList<CachedRow> uniqueById(QList<CachedRow> rows, QHash<QString, qsizetype> *positions)
{
    QHash<QString, qsizetype> own;
    QHash<QString, qsizetype> &at = positions ? *positions : own;
    at.reserve(rows.size());
    QList<CachedRow> out;
    out.reserve(rows.size());
    for (CachedRow &row : rows) {
        if (row.id.isEmpty())
            continue;
        if (const auto it = at.constFind(row.id); it != at.cend()) {
            out[*it] = std::move(row);
        } else {
            // The size before the append is the index the row is about to get. Rows with ids a, b,
            // a end as two rows: the second a at index 0 and b at index 1.
            at.insert(row.id, out.size());
            out.append(std::move(row));
        }
    }
    return out;
}

// What one merge does besides merging.
struct MergeRules {
    DirectusListCache::RowTime newestFirstBy = nullptr; // news: ordered and trimmed by time
    DirectusListCache::AnswerWindow window;             // a complete answer: its window is the truth
    QSet<QString> hiddenIds;
};

// A value the content server sorts by, as a number: a date-time by its instant, a number or an
// integer text by its value; none for anything else.
std::optional<double> sortValue(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    // Integer text is tried before dates, so "2024" compares as the number 2024. Present-day
    // instants in milliseconds are far below 2^53, so the double holds them exactly.
    const qint64 n = text.toLongLong(&ok);
    if (ok)
        return double(n);
    if (const std::optional<qint64> ms = utils::parseDirectusDateTimeMs(text))
        return double(*ms);
    return std::nullopt;
}

// The cached rows of `list` with `fresh` merged in, by the rules; in memory at once.
QList<CachedRow> mergedRows(CachedList &list, const QList<QJsonObject> &fresh, const MergeRules &rules)
{
    QList<CachedRow> freshRows;
    freshRows.reserve(fresh.size());
    for (const QJsonObject &row : fresh)
        freshRows.append(CachedRow{DirectusListCache::rowId(row), row, {}, std::nullopt});
    QHash<QString, qsizetype> freshPositions;
    freshRows = uniqueById(std::move(freshRows), &freshPositions);
    // Fills a row's time only when it has none yet, so newestFirstBy does not run again for cached
    // rows that already carry theirs. It must not be called when the rules give no time function.
    const auto timeOf = [&rules](CachedRow &row) {
        if (!row.timeMs)
            row.timeMs = rules.newestFirstBy(row.json);
        return *row.timeMs;
    };

    // The cached rows in their places, those of a fresh id replaced; then the new ids.
    QList<CachedRow> rows;
    const auto known = list.state();
    if (known->usable) {
        // The pass over the ids is skipped when the state already vouches for them. Repeated
        // cached ids would otherwise each take a copy of the same fresh row.
        QList<CachedRow> cached = known->uniqueIds ? known->rows : uniqueById(known->rows, nullptr);
        QList<bool> placed(freshRows.size(), false);
        rows.reserve(cached.size() + freshRows.size());
        for (CachedRow &row : cached) {
            const auto it = freshPositions.constFind(row.id);
            // The order of these tests matters: a fresh id is looked up first, so a row the answer
            // holds stays even when its id is also hidden or it lies inside the window. Only
            // cached rows the answer lacks can be dropped.
            if (it != freshPositions.cend()) {
                rows.append(freshRows.at(*it));
                placed[*it] = true;
            } else if (rules.hiddenIds.contains(row.id)) {
                continue; // hidden now
            } else if (rules.window && rules.window(row.json)) {
                continue; // inside the answered window, yet no longer answered: withdrawn
            } else {
                rows.append(std::move(row));
            }
        }
        // Fresh rows that replaced no cached one are appended in the order they arrived. Those
        // already placed were copied above, so moving the others out of freshRows is harmless.
        for (qsizetype i = 0; i < freshRows.size(); ++i) {
            if (!placed.at(i))
                rows.append(std::move(freshRows[i]));
        }
    } else {
        rows = std::move(freshRows);
    }
    if (rules.newestFirstBy) {
        // Every time is filled in before the sort, because the comparison dereferences timeMs
        // without a check.
        for (CachedRow &row : rows)
            timeOf(row);
        std::stable_sort(rows.begin(), rows.end(),
                         [](const CachedRow &a, const CachedRow &b) { return *a.timeMs > *b.timeMs; });
        if (rows.size() > DirectusListCache::kMaxRows)
            rows.resize(DirectusListCache::kMaxRows); // the oldest go
    } else if (rows.size() > DirectusListCache::kMaxRows) {
        // Events are in merge order, so the surplus is cut from the front: of 1005 rows the first
        // 5 go. News, sorted newest first, is cut at the end instead.
        rows.remove(0, rows.size() - DirectusListCache::kMaxRows); // those merged first go
    }
    return rows;
}

QList<QJsonObject> jsonOf(const QList<CachedRow> &rows)
{
    QList<QJsonObject> out;
    out.reserve(rows.size());
    for (const CachedRow &row : rows)
        out.append(row.json);
    return out;
}

// Replaces the list and gives its rows as JSON once the write has ended. The JSON is taken first
// because the rows are then moved into the list.
QCoro::Task<QList<QJsonObject>> replaceAndGive(CachedList &list, QList<CachedRow> rows,
                                               std::optional<qint64> writtenAtMs)
{
    QList<QJsonObject> merged = jsonOf(rows);
    // A QCoro task starts running when it is called, so replace() is under way before this
    // coroutine first suspends. That lets a load right after the call see the merged rows.
    QCoro::Task<void> written = list.replace(std::move(rows), writtenAtMs);
    co_await std::move(written);
    co_return merged;
}

// Builds the list without `id` and stores it. This is a plain function, not a coroutine: `id` is
// read only before it returns, so the reference need not outlive the call.
QCoro::Task<void> removeRow(CachedList &list, const QString &id, std::optional<qint64> writtenAtMs)
{
    const auto state = list.state();
    QList<CachedRow> rows;
    rows.reserve(state->rows.size());
    bool found = false;
    for (const CachedRow &row : state->uniqueIds ? state->rows : uniqueById(state->rows, nullptr)) {
        if (row.id == id)
            found = true;
        else
            rows.append(row);
    }
    // An unknown id gives a task that is already finished, and the list is neither replaced nor
    // written.
    if (!found)
        return []() -> QCoro::Task<void> { co_return; }();
    return list.replace(std::move(rows), writtenAtMs);
}

} // namespace

std::optional<QList<QJsonObject>> DirectusListCache::loadNewsJson() const
{
    return rowsOf(m_folder->news());
}

std::optional<QList<QJsonObject>> DirectusListCache::loadEventsJson() const
{
    return rowsOf(m_folder->events());
}

QString DirectusListCache::rowId(const QJsonObject &row)
{
    return utils::jsonValueText(row.value(QLatin1String("id")));
}

// No window and no hidden ids are set, so cached rows leave only through the row limit. Use
// mergeNewsAnswer when the answer may also withdraw rows.
QCoro::Task<void> DirectusListCache::mergeNewsJson(QList<QJsonObject> rows, RowTime newsTime)
{
    MergeRules rules;
    rules.newestFirstBy = newsTime;
    return m_folder->news().replace(mergedRows(m_folder->news(), rows, rules), std::nullopt);
}

DirectusListCache::AnswerWindow DirectusListCache::listWindow(const QList<QJsonObject> &answered, const QString &sort,
                                                              qsizetype limit)
{
    // An empty list is also what an answer without a list of rows reads as: it tells nothing.
    if (answered.isEmpty())
        return [](const QJsonObject &) { return false; };
    if (answered.size() < limit)
        return [](const QJsonObject &) { return true; };
    // Only the first sort key is used: "-published_at,id" gives the field published_at,
    // descending.
    const QString first = sort.section(QLatin1Char(','), 0, 0).trimmed();
    const bool descending = first.startsWith(QLatin1Char('-'));
    const QString field = descending ? first.mid(1) : first;
    // The last value answered: the least of a descending read, the greatest of an ascending one.
    std::optional<double> last;
    // The bound is the extreme over all rows rather than the value of the final row, so rows
    // without a sortable value are passed over and their order does not matter.
    for (const QJsonObject &row : answered) {
        if (const std::optional<double> v = sortValue(row.value(field)))
            last = !last ? *v : descending ? std::min(*last, *v) : std::max(*last, *v);
    }
    if (!last)
        return [](const QJsonObject &) { return false; };
    // With a full descending answer of values 30, 20 and 10 the bound is 10: a cached row of 15 is
    // inside, those of 10 and 5 are outside. The field and bound are captured by value because the
    // window outlives this call.
    return [field, descending, last = *last](const QJsonObject &row) {
        const std::optional<double> v = sortValue(row.value(field));
        return v && (descending ? *v > last : *v < last);
    };
}

QCoro::Task<QList<QJsonObject>> DirectusListCache::mergeNewsAnswer(QList<QJsonObject> visible, QSet<QString> hiddenIds,
                                                                   RowTime newsTime, AnswerWindow window)
{
    MergeRules rules;
    rules.newestFirstBy = newsTime;
    rules.window = std::move(window);
    rules.hiddenIds = std::move(hiddenIds);
    return replaceAndGive(m_folder->news(), mergedRows(m_folder->news(), visible, rules), std::nullopt);
}

// No time function is set, so rows keep their places, and the clock's present time becomes the
// write time that eventsCachedAt() reports.
QCoro::Task<QList<QJsonObject>> DirectusListCache::mergeEventsAnswer(QList<QJsonObject> visible,
                                                                     QSet<QString> hiddenIds, AnswerWindow window)
{
    MergeRules rules;
    rules.window = std::move(window);
    rules.hiddenIds = std::move(hiddenIds);
    return replaceAndGive(m_folder->events(), mergedRows(m_folder->events(), visible, rules),
                          m_clock().toMSecsSinceEpoch());
}

QCoro::Task<void> DirectusListCache::removeNews(QString id)
{
    return removeRow(m_folder->news(), id, std::nullopt);
}

// The earlier write time is passed on, since removing one row does not make the remaining events
// any fresher. eventsCachedAt() thus gives the same time as before.
QCoro::Task<void> DirectusListCache::removeEvent(QString id)
{
    return removeRow(m_folder->events(), id, m_folder->events().state()->writtenAtMs);
}

// Default rules only replace, append and trim; the write time is renewed even when `rows` is
// empty.
QCoro::Task<void> DirectusListCache::mergeEventsJson(QList<QJsonObject> rows)
{
    return m_folder->events().replace(mergedRows(m_folder->events(), rows, MergeRules{}),
                                      m_clock().toMSecsSinceEpoch());
}

// The wait is static and takes no folder, so it is not tied to one cache object.
void DirectusListCache::waitForPendingWrites()
{
    CacheFolder::waitForWrites();
}

std::optional<QDateTime> DirectusListCache::eventsCachedAt() const
{
    const std::optional<qint64> ms = m_folder->events().state()->writtenAtMs;
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms);
}

} // namespace verta::cache
