#include "core/cache/directus_list_cache.h"

#include "core/cache/cache_folder.h"
#include "platform/json/json_text.h"
#include "platform/prefs/preference_store.h"

#include <QHash>
#include <algorithm>

namespace verta::cache {

const QString DirectusListCache::kNewsKey = QStringLiteral("directus_list_cache_news_v2");
const QString DirectusListCache::kEventsKey = QStringLiteral("directus_list_cache_events_v2");
const QString DirectusListCache::kEventsAtMsKey = QStringLiteral("directus_list_cache_events_at_ms");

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
            at.insert(row.id, out.size());
            out.append(std::move(row));
        }
    }
    return out;
}

// What one merge does besides merging.
struct MergeRules {
    DirectusListCache::RowTime newestFirstBy = nullptr; // news: ordered and trimmed by time
    bool pruneWindow = false;                           // a complete answer: its window is the truth
    QSet<QString> hiddenIds;
};

// The cached rows of `list` with `fresh` merged in, by the rules; in memory at once.
QList<CachedRow> mergedRows(CachedList &list, const QList<QJsonObject> &fresh, const MergeRules &rules)
{
    QList<CachedRow> freshRows;
    freshRows.reserve(fresh.size());
    for (const QJsonObject &row : fresh)
        freshRows.append(CachedRow{DirectusListCache::rowId(row), row, {}, std::nullopt});
    QHash<QString, qsizetype> freshPositions;
    freshRows = uniqueById(std::move(freshRows), &freshPositions);
    const auto timeOf = [&rules](CachedRow &row) {
        if (!row.timeMs)
            row.timeMs = rules.newestFirstBy(row.json);
        return *row.timeMs;
    };
    std::optional<qint64> oldestAnswered;
    if (rules.pruneWindow && rules.newestFirstBy) {
        for (CachedRow &row : freshRows)
            oldestAnswered = std::min(oldestAnswered.value_or(timeOf(row)), timeOf(row));
    }

    // The cached rows in their places, those of a fresh id replaced; then the new ids.
    QList<CachedRow> rows;
    const auto known = list.state();
    if (known->usable) {
        QList<CachedRow> cached = known->uniqueIds ? known->rows : uniqueById(known->rows, nullptr);
        QList<bool> placed(freshRows.size(), false);
        rows.reserve(cached.size() + freshRows.size());
        for (CachedRow &row : cached) {
            const auto it = freshPositions.constFind(row.id);
            if (it != freshPositions.cend()) {
                rows.append(freshRows.at(*it));
                placed[*it] = true;
            } else if (rules.hiddenIds.contains(row.id)) {
                continue; // hidden now
            } else if (oldestAnswered && timeOf(row) > *oldestAnswered) {
                continue; // inside the answered window, yet no longer answered: withdrawn
            } else {
                rows.append(std::move(row));
            }
        }
        for (qsizetype i = 0; i < freshRows.size(); ++i) {
            if (!placed.at(i))
                rows.append(std::move(freshRows[i]));
        }
    } else {
        rows = std::move(freshRows);
    }
    if (rules.newestFirstBy) {
        for (CachedRow &row : rows)
            timeOf(row);
        std::stable_sort(rows.begin(), rows.end(),
                         [](const CachedRow &a, const CachedRow &b) { return *a.timeMs > *b.timeMs; });
        if (rows.size() > DirectusListCache::kMaxRows)
            rows.resize(DirectusListCache::kMaxRows); // the oldest go
    } else if (rows.size() > DirectusListCache::kMaxRows) {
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

QCoro::Task<QList<QJsonObject>> replaceAndGive(std::shared_ptr<CacheFolder> folder, QList<CachedRow> rows)
{
    QList<QJsonObject> merged = jsonOf(rows);
    QCoro::Task<void> written = folder->news().replace(std::move(rows), std::nullopt);
    co_await std::move(written);
    co_return merged;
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

QCoro::Task<void> DirectusListCache::mergeNewsJson(QList<QJsonObject> rows, RowTime newsTime)
{
    MergeRules rules;
    rules.newestFirstBy = newsTime;
    return m_folder->news().replace(mergedRows(m_folder->news(), rows, rules), std::nullopt);
}

QCoro::Task<QList<QJsonObject>> DirectusListCache::mergeNewsAnswer(QList<QJsonObject> visible, QSet<QString> hiddenIds,
                                                                   RowTime newsTime)
{
    MergeRules rules;
    rules.newestFirstBy = newsTime;
    rules.pruneWindow = true;
    rules.hiddenIds = std::move(hiddenIds);
    return replaceAndGive(m_folder, mergedRows(m_folder->news(), visible, rules));
}

QCoro::Task<void> DirectusListCache::removeNews(QString id)
{
    const auto state = m_folder->news().state();
    QList<CachedRow> rows;
    rows.reserve(state->rows.size());
    bool found = false;
    for (const CachedRow &row : state->uniqueIds ? state->rows : uniqueById(state->rows, nullptr)) {
        if (row.id == id)
            found = true;
        else
            rows.append(row);
    }
    if (!found)
        return []() -> QCoro::Task<void> { co_return; }();
    return m_folder->news().replace(std::move(rows), std::nullopt);
}

QCoro::Task<void> DirectusListCache::mergeEventsJson(QList<QJsonObject> rows)
{
    return m_folder->events().replace(mergedRows(m_folder->events(), rows, MergeRules{}),
                                      m_clock().toMSecsSinceEpoch());
}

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
