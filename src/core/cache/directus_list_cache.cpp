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

std::optional<QList<QJsonObject>> DirectusListCache::load(const QString &key) const
{
    const std::optional<QString> stored = m_store->getString(key);
    if (!stored || stored->isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        // Unreadable: treated as an empty cache, so the caller goes to the network; the next
        // merge replaces the entry.
        log::line(QStringLiteral("[cache] unreadable entry ignored: ") + key);
        return std::nullopt;
    }
    QList<QJsonObject> rows;
    for (const QJsonValue &entry : doc.array()) {
        if (entry.isObject())
            rows.append(entry.toObject());
    }
    return rows;
}

QString DirectusListCache::rowId(const QJsonObject &row)
{
    return utils::jsonValueText(row.value(QStringLiteral("id")));
}

QList<QJsonObject> DirectusListCache::merged(const QString &key, const QList<QJsonObject> &fresh) const
{
    QList<QJsonObject> rows;
    QHash<QString, qsizetype> positionOfId;
    const auto put = [&](const QJsonObject &row) {
        const QString id = rowId(row);
        if (id.isEmpty())
            return;
        if (const auto it = positionOfId.constFind(id); it != positionOfId.cend()) {
            rows[*it] = row;
        } else {
            positionOfId.insert(id, rows.size());
            rows.append(row);
        }
    };
    for (const QJsonObject &row : load(key).value_or(QList<QJsonObject>()))
        put(row);
    for (const QJsonObject &row : fresh)
        put(row);
    return rows;
}

void DirectusListCache::write(const QString &key, const QList<QJsonObject> &rows)
{
    QJsonArray array;
    for (const QJsonObject &row : rows)
        array.append(row);
    m_store->setString(key, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

void DirectusListCache::mergeNewsJson(const QList<QJsonObject> &rows)
{
    write(kNewsKey, news::sortNewsRowsNewestFirst(merged(kNewsKey, rows)));
}

void DirectusListCache::mergeEventsJson(const QList<QJsonObject> &rows)
{
    write(kEventsKey, merged(kEventsKey, rows));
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
