#pragma once

#include "core/cache/profile_snapshot_cache.h"
#include "features/profile/domain/profile.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

namespace verta::profile {

// The offline profile snapshot in the profile's own terms: cache::ProfileSnapshotCache keeps the
// stored row (and never the identity-document fields, only whether each was filled, so that a
// profile served offline counts them: Profile::withheldFilledKeys); this makes a Profile of that
// row and back.
// It is served only to the member whose id it holds. Errors are the cache's: a failing write
// throws verta::AppException.
class ProfileSnapshots {
public:
    explicit ProfileSnapshots(std::shared_ptr<prefs::PreferenceStore> store, cache::Clock clock = {});

    void save(const Profile &profile);
    std::optional<Profile> loadForUser(const QString &userId) const;
    std::optional<QDateTime> savedAtForUser(const QString &userId) const;

private:
    cache::ProfileSnapshotCache m_cache;
};

} // namespace verta::profile
