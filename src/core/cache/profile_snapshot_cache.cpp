#include "core/cache/profile_snapshot_cache.h"

#include "platform/log/log.h"
#include "platform/prefs/preference_store.h"

#include <QJsonDocument>

namespace verta::cache {

const QString ProfileSnapshotCache::kJsonKey = QStringLiteral("profile_snapshot_v1_json");
const QString ProfileSnapshotCache::kAtMsKey = QStringLiteral("profile_snapshot_v1_at_ms");

ProfileSnapshotCache::ProfileSnapshotCache(std::shared_ptr<prefs::PreferenceStore> store,
                                           Clock clock)
    : m_store(std::move(store)),
      m_clock(clock ? std::move(clock) : systemClock())
{
}

void ProfileSnapshotCache::save(const profile::Profile &profile)
{
    m_store->setString(kJsonKey, QString::fromUtf8(QJsonDocument(profile.toJson()).toJson(QJsonDocument::Compact)));
    m_store->setInt(kAtMsKey, m_clock().toMSecsSinceEpoch());
}

std::optional<profile::Profile> ProfileSnapshotCache::load() const
{
    const std::optional<QString> stored = m_store->getString(kJsonKey);
    if (!stored || stored->isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        log::line(QStringLiteral("[cache] unreadable profile snapshot ignored"));
        return std::nullopt;
    }
    return profile::Profile::fromJson(doc.object());
}

std::optional<profile::Profile> ProfileSnapshotCache::loadForUser(const QString &userId) const
{
    if (userId.isEmpty())
        return std::nullopt;
    std::optional<profile::Profile> snapshot = load();
    if (!snapshot || snapshot->id != userId)
        return std::nullopt;
    return snapshot;
}

std::optional<QDateTime> ProfileSnapshotCache::savedAtForUser(const QString &userId) const
{
    if (!loadForUser(userId))
        return std::nullopt;
    const std::optional<qint64> ms = m_store->getInt(kAtMsKey);
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms);
}

} // namespace verta::cache
