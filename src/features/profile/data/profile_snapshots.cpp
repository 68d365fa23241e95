#include "features/profile/data/profile_snapshots.h"

namespace verta::profile {

ProfileSnapshots::ProfileSnapshots(std::shared_ptr<prefs::PreferenceStore> store, cache::Clock clock)
    : m_cache(std::move(store), std::move(clock))
{
}

void ProfileSnapshots::save(const Profile &profile)
{
    m_cache.save(profile.toJson());
}

std::optional<Profile> ProfileSnapshots::loadForUser(const QString &userId) const
{
    const std::optional<QJsonObject> row = m_cache.loadForUser(userId);
    if (!row)
        return std::nullopt;
    return Profile::fromJson(*row);
}

std::optional<QDateTime> ProfileSnapshots::savedAtForUser(const QString &userId) const
{
    return m_cache.savedAtForUser(userId);
}

} // namespace verta::profile
