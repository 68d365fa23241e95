/*
 * Turns a Profile into the row the snapshot cache stores and back again, adding one integer that
 * tells which identity-document fields were filled. save() derives that integer from the full row
 * before the cache receives it, and loadForUser() expands it into withheldFilledKeys, so both
 * directions rely on the same key order.
 */
#include "features/profile/data/profile_snapshots.h"

namespace verta::profile {

ProfileSnapshots::ProfileSnapshots(std::shared_ptr<prefs::PreferenceStore> store, cache::Clock clock)
    : m_cache(std::move(store), std::move(clock))
{
}

namespace {
// Which identity-document fields were filled, one bit per key of identityDocumentKeys() (neither
// their values nor their names lie in the snapshot); absent when none was.
const QString kFilledKey = QStringLiteral("identity_documents_filled");
} // namespace

void ProfileSnapshots::save(const Profile &profile)
{
    QJsonObject row = profile.toJson();
    const QStringList &keys = cache::ProfileSnapshotCache::identityDocumentKeys();
    int filled = 0;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QJsonValue value = row.value(keys.at(i));
        // A key that is already withheld counts too, so saving a profile that came from a snapshot
        // keeps its marks. With keys 0 and 2 filled the mask is 1 | 4 = 5.
        if ((value.isString() && !Profile::isUnset(value.toString())) || value.isDouble()
            || profile.withheldFilledKeys.contains(keys.at(i)))
            filled |= 1 << i;
    }
    if (filled)
        row.insert(kFilledKey, filled);
    m_cache.save(row);
}

std::optional<Profile> ProfileSnapshots::loadForUser(const QString &userId) const
{
    const std::optional<QJsonObject> row = m_cache.loadForUser(userId);
    if (!row)
        return std::nullopt;
    Profile profile = Profile::fromJson(*row);
    const QStringList &keys = cache::ProfileSnapshotCache::identityDocumentKeys();
    // A row without the mask reads as 0, which marks no key.
    const int filled = row->value(kFilledKey).toInt();
    for (qsizetype i = 0; i < keys.size(); ++i)
        if (filled & (1 << i))
            profile.withheldFilledKeys.append(keys.at(i));
    return profile;
}

std::optional<QDateTime> ProfileSnapshots::savedAtForUser(const QString &userId) const
{
    return m_cache.savedAtForUser(userId);
}

} // namespace verta::profile
