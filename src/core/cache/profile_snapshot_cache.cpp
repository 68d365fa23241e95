/*
 * Stores one profile row with its time of saving and gives it back only to the member whose id it
 * holds. Both ways through strip the identity-document fields: save() before storing, load() after
 * reading. The public reads build on each other, savedAtForUser() on loadForUser() and that on
 * load(), so asking for the time can also trigger the rewrite of an old snapshot.
 */
#include "core/cache/profile_snapshot_cache.h"

#include "core/cache/cache_folder.h"

#include "core/core_logging.h"
#include "platform/errors/errors.h"
#include "platform/json/json_text.h"
#include "platform/prefs/preference_store.h"

namespace verta::cache {

const QString ProfileSnapshotCache::kJsonKey = QStringLiteral("profile_snapshot_v1_json");
const QString ProfileSnapshotCache::kAtMsKey = QStringLiteral("profile_snapshot_v1_at_ms");

ProfileSnapshotCache::ProfileSnapshotCache(std::shared_ptr<prefs::PreferenceStore> store, Clock clock)
    : ProfileSnapshotCache(CacheFolder::of(*store), std::move(clock))
{
}

// m_store points into the folder, which m_folder keeps alive. It is initialised from m_folder, so
// m_folder must stay declared before it.
ProfileSnapshotCache::ProfileSnapshotCache(std::shared_ptr<CacheFolder> folder, Clock clock)
    : m_folder(std::move(folder)), m_store(&m_folder->profile()), m_clock(clock ? std::move(clock) : systemClock())
{
}

namespace {

// Removes the identity-document keys from `row`; true when it held any.
bool stripIdentityDocuments(QJsonObject &row)
{
    // The result tells load() whether the stored copy needs rewriting; save() ignores it because
    // it stores the row in any case.
    bool found = false;
    for (const QString &key : ProfileSnapshotCache::identityDocumentKeys()) {
        if (row.contains(key)) {
            row.remove(key);
            found = true;
        }
    }
    return found;
}

} // namespace

const QStringList &ProfileSnapshotCache::identityDocumentKeys()
{
    static const QStringList keys{QStringLiteral("passport_series"), QStringLiteral("passport_number"),
                                  QStringLiteral("passport_date"),   QStringLiteral("license_number"),
                                  QStringLiteral("license_asn"),     QStringLiteral("driver_license")};
    return keys;
}

void ProfileSnapshotCache::save(QJsonObject row)
{
    stripIdentityDocuments(row);
    m_store->setObject(kJsonKey, std::move(row));
    m_store->setInt(kAtMsKey, m_clock().toMSecsSinceEpoch());
}

std::optional<QJsonObject> ProfileSnapshotCache::load() const
{
    bool unreadable = false;
    std::optional<QJsonObject> stored = m_store->getObject(kJsonKey, &unreadable);
    if (!stored) {
        // A snapshot that cannot be read is logged, while one that was never stored gives none
        // silently.
        if (unreadable)
            qCWarning(lcCache).noquote() << QStringLiteral("unreadable profile snapshot ignored");
        return std::nullopt;
    }
    QJsonObject row = std::move(*stored);
    if (stripIdentityDocuments(row)) {
        // Written by a version that kept them: the file loses them now, the time of saving stays.
        try {
            m_store->setObject(kJsonKey, row);
            qCInfo(lcCache).noquote() << QStringLiteral("identity-document fields removed from the profile snapshot");
        } catch (const std::exception &e) {
            // The failure ends here because `row` is already stripped: the caller gets it without
            // those fields even though the stored copy could not be replaced.
            qCWarning(lcCache).noquote() << QStringLiteral(
                                                "profile snapshot not rewritten without identity-document fields: ")
                                                + errorText(e);
        }
    }
    return row;
}

std::optional<QJsonObject> ProfileSnapshotCache::loadForUser(const QString &userId) const
{
    // Without this test an empty id would equal the empty text of a snapshot that has no id, and
    // its row would be handed out.
    if (userId.isEmpty())
        return std::nullopt;
    std::optional<QJsonObject> snapshot = load();
    if (!snapshot || utils::jsonValueText(snapshot->value(QLatin1String("id"))) != userId)
        return std::nullopt;
    return snapshot;
}

std::optional<QDateTime> ProfileSnapshotCache::savedAtForUser(const QString &userId) const
{
    // Ownership is checked before the time is read, since the time entry itself does not say whose
    // snapshot it belongs to.
    if (!loadForUser(userId))
        return std::nullopt;
    const std::optional<qint64> ms = m_store->getInt(kAtMsKey);
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms);
}

} // namespace verta::cache
