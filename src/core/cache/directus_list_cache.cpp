#include "core/cache/directus_list_cache.h"

#include "core/utils/json_text.h"
#include "features/news/domain/news_chronology.h"
#include "platform/log/log.h"
#include "platform/prefs/preference_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace verta::cache {

const QString DirectusListCache::kNewsKey = QStringLiteral("directus_list_cache_news_v2");
const QString DirectusListCache::kEventsKey = QStringLiteral("directus_list_cache_events_v2");
const QString DirectusListCache::kEventsAtMsKey = QStringLiteral("directus_list_cache_events_at_ms");

DirectusListCache::DirectusListCache(std::shared_ptr<prefs::PreferenceStore> store, Clock clock)
    : m_store(std::move(store)), m_clock(clock ? std::move(clock) : systemClock())
{
}

std::optional<QList<QJsonObject>> DirectusListCache::loadNewsJson() const { return load(kNewsKey); }

std::optional<QList<QJsonObject>> DirectusListCache::loadEventsJson() const { return load(kEventsKey); }

// One cached row with what a merge needs again: its id, its JSON text and (for news) its time.
struct DirectusListCache::Row {
    QString id;
    QJsonObject json;
    QByteArray text;                    // empty until encoded
    std::optional<qint64> chronologyMs; // news only, once needed
};

// The rows decoded from one stored text, which is kept to recognise it again.
struct DirectusListCache::Decoded {
    QString stored;
    bool usable = false; // false: the text was not a JSON array
    QList<Row> rows;
};

namespace {

struct MemoEntry {
    std::weak_ptr<prefs::PreferenceStore> store;
    std::shared_ptr<const void> decoded;
};

QHash<QPair<const prefs::PreferenceStore *, QString>, MemoEntry> &memo()
{
    static QHash<QPair<const prefs::PreferenceStore *, QString>, MemoEntry> entries;
    return entries;
}

// The same stored text: the store hands out its own string, so an unchanged entry shares the
// buffer of the text we decoded (which the memo keeps alive, so the address cannot be reused).
bool sameText(const QString &a, const QString &b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}

} // namespace

std::shared_ptr<const DirectusListCache::Decoded> DirectusListCache::decoded(const QString &key) const
{
    const std::optional<QString> stored = m_store->getString(key);
    if (!stored || stored->isEmpty())
        return nullptr;
    const auto memoKey = qMakePair(static_cast<const prefs::PreferenceStore *>(m_store.get()), key);
    const auto it = memo().constFind(memoKey);
    if (it != memo().cend() && it->store.lock() == m_store) {
        auto known = std::static_pointer_cast<const Decoded>(it->decoded);
        if (sameText(known->stored, *stored))
            return known;
    }
    auto fresh = std::make_shared<Decoded>();
    fresh->stored = *stored;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        // Unreadable: treated as an empty cache, so the caller goes to the network; the next
        // merge replaces the entry.
        log::line(QStringLiteral("[cache] unreadable entry ignored: ") + key);
    } else {
        fresh->usable = true;
        const QJsonArray array = doc.array();
        fresh->rows.reserve(array.size());
        for (const QJsonValue &entry : array) {
            if (entry.isObject()) {
                const QJsonObject row = entry.toObject();
                fresh->rows.append(Row{rowId(row), row, {}, std::nullopt});
            }
        }
    }
    memo().insert(memoKey, MemoEntry{m_store, fresh});
    return fresh;
}

std::optional<QList<QJsonObject>> DirectusListCache::load(const QString &key) const
{
    const auto rows = decoded(key);
    if (!rows || !rows->usable)
        return std::nullopt;
    QList<QJsonObject> out;
    out.reserve(rows->rows.size());
    for (const Row &row : rows->rows)
        out.append(row.json);
    return out;
}

QString DirectusListCache::rowId(const QJsonObject &row)
{
    return utils::jsonValueText(row.value(QStringLiteral("id")));
}

void DirectusListCache::merge(const QString &key, const QList<QJsonObject> &fresh, bool newestFirst)
{
    QList<Row> rows;
    QHash<QString, qsizetype> positionOfId;
    const auto put = [&](Row row) {
        if (row.id.isEmpty())
            return;
        if (const auto it = positionOfId.constFind(row.id); it != positionOfId.cend()) {
            rows[*it] = std::move(row);
        } else {
            positionOfId.insert(row.id, rows.size());
            rows.append(std::move(row));
        }
    };
    if (const auto known = decoded(key); known && known->usable) {
        rows.reserve(known->rows.size() + fresh.size());
        positionOfId.reserve(known->rows.size() + fresh.size());
        for (const Row &row : known->rows)
            put(row);
    }
    for (const QJsonObject &row : fresh)
        put(Row{rowId(row), row, {}, std::nullopt});

    if (newestFirst) {
        for (Row &row : rows) {
            if (!row.chronologyMs)
                row.chronologyMs = news::newsChronologyMsFromJson(row.json);
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row &a, const Row &b) { return *a.chronologyMs > *b.chronologyMs; });
    }

    QByteArray text;
    text.append('[');
    for (qsizetype i = 0; i < rows.size(); ++i) {
        Row &row = rows[i];
        if (row.text.isEmpty())
            row.text = QJsonDocument(row.json).toJson(QJsonDocument::Compact);
        if (i)
            text.append(',');
        text.append(row.text);
    }
    text.append(']');

    auto written = std::make_shared<Decoded>();
    written->stored = QString::fromUtf8(text);
    written->usable = true;
    written->rows = std::move(rows);
    m_store->setString(key, written->stored);
    memo().insert(qMakePair(static_cast<const prefs::PreferenceStore *>(m_store.get()), key),
                  MemoEntry{m_store, written});
}

void DirectusListCache::mergeNewsJson(const QList<QJsonObject> &rows)
{
    merge(kNewsKey, rows, true);
}

void DirectusListCache::mergeEventsJson(const QList<QJsonObject> &rows)
{
    merge(kEventsKey, rows, false);
    m_store->setInt(kEventsAtMsKey, m_clock().toMSecsSinceEpoch());
}

std::optional<QDateTime> DirectusListCache::eventsCachedAt() const
{
    const std::optional<qint64> ms = m_store->getInt(kEventsAtMsKey);
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms);
}

} // namespace verta::cache
