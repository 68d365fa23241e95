#pragma once

#include "core/cache/cache_clock.h"

#include <QJsonObject>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace verta::prefs {
class PreferenceStore;
}

namespace verta::cache {

class CacheFolder;
class CachedDocument;

// The last profile loaded online, kept in a file of its own in the installation's cache folder
// (CacheFolder::profile(), written off the window's thread) so the cabinet can show it without
// network. It holds the profile's stored form (the row the profile feature makes of it,
// whose "id" is the member's id). There is one snapshot per device; it is handed out only to the member whose
// id it holds, so a member never sees the profile of whoever was signed in before.
//
// The file is plain text, so the snapshot never holds the identity-document fields
// (identityDocumentKeys(): passport series, number and date, the licence numbers): save() leaves
// them out, and a snapshot stored with them (by an earlier version) is rewritten without them when
// it is first read. The profile served from the snapshot therefore has none of them (offline, the
// cabinet and the application pre-fill see them as unset); every other field is kept. No profile
// write starts from the snapshot: the edit form reads the row itself, and an upsert leaves a
// column that is none untouched.
class ProfileSnapshotCache {
public:
    // The snapshot's entries, in its file (and in the preference file of an earlier version).
    static const QString kJsonKey; // "profile_snapshot_v1_json"
    static const QString kAtMsKey; // "profile_snapshot_v1_at_ms"

    // The row keys of the identity-document fields, never stored in the snapshot.
    static const QStringList &identityDocumentKeys();

    // The snapshot of `store`'s installation (CacheFolder::of).
    explicit ProfileSnapshotCache(std::shared_ptr<prefs::PreferenceStore> store, Clock clock = {});
    explicit ProfileSnapshotCache(std::shared_ptr<CacheFolder> folder, Clock clock = {});

    // Stores the profile's row (without its identity-document fields) and the time of saving: in
    // memory at once, in the file by the writer thread (a failing write is logged).
    void save(QJsonObject row);

    // The stored row when it belongs to `userId`; none for another member, an empty id, or
    // nothing readable stored. Removes identity-document fields found in the stored snapshot
    // (whoever it belongs to); a failure of that rewrite is logged and the read goes on.
    std::optional<QJsonObject> loadForUser(const QString &userId) const;

    // The local time the snapshot of `userId` was saved; none when there is no snapshot of theirs.
    std::optional<QDateTime> savedAtForUser(const QString &userId) const;

private:
    std::optional<QJsonObject> load() const;

    std::shared_ptr<CacheFolder> m_folder;
    CachedDocument *m_store; // the folder's snapshot file
    Clock m_clock;
};

} // namespace verta::cache
