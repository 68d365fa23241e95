#pragma once

#include "features/profile/domain/profile.h"
#include "platform/supabase/supabase_session.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace verta::profile {

// The user of the hosted back end's current session; none when nobody is signed in or the client
// has not been initialised.
std::optional<supabase::User> signedInUser();

// Reads and writes the signed-in member's own row of `profiles` and uploads the avatar, through
// the process-wide back-end client. Holds no state: copies are interchangeable.
//
// Writes never carry the columns only administration changes (Profile::administrationOnlyKeys()),
// so a member cannot grant themselves a role or authorship, and an ordinary save never overwrites
// what an administrator set. Failures of the back end are passed on unchanged.
class ProfileRepository {
public:
    static const QString kTable;        // "profiles"
    static const QString kAvatarBucket; // "avatars"

    // The row whose id is `authUserId`, or none when there is none. A failure is logged as
    // "getByAuthUserId failed: ..." on verta.supabase and rethrown.
    QCoro::Task<std::optional<Profile>> getByAuthUserId(QString authUserId) const;

    // Inserts or updates the row by id with the profile's columns and returns the stored row.
    // Columns the profile leaves out (an optional field that is none) keep their stored value.
    QCoro::Task<Profile> upsert(Profile profile) const;
    // The same, and those of `clearedColumns` that are clearableColumns() and none in the profile
    // (a field cleared in the edit form, e.g. "gender") are written as null.
    QCoro::Task<Profile> upsert(Profile profile, QStringList clearedColumns) const;

    // Makes sure the signed-in member has a row: none when nobody is signed in; the stored row
    // unchanged when it exists and no profile is given; otherwise the stored result of writing
    // `profile` merged over the stored row (Profile::mergeWithExisting), `profile` itself when
    // there is no row, or the minimal profile of the user (Profile::fallbackForUser).
    QCoro::Task<std::optional<Profile>> ensureCurrentUserProfile() const;
    QCoro::Task<std::optional<Profile>> ensureCurrentUserProfile(std::optional<Profile> profile) const;

    // Sets `interface_locale` of the row whose id is `userId`.
    QCoro::Task<void> setInterfaceLocale(QString userId, QString languageCode) const;

    // Writes the call settings of `profile` (its row's id) by an update of exactly the four call
    // columns (callSettingsColumns()), so what others changed in the row meanwhile (push tokens,
    // a role) stays. Returns the stored row; StateError "profile_missing" when no row was updated.
    QCoro::Task<Profile> updateCallSettings(Profile profile) const;
    // The update body of updateCallSettings: call_visibility, call_allowlist, call_available and
    // call_notify_background_only of `profile`.
    static QJsonObject callSettingsColumns(const Profile &profile);

    // Stores the image as "<userId>/avatar.<ext>" in the public bucket `avatars` (overwriting,
    // cache control 3600 s) and returns its public URL. A user id that is empty or not a single
    // path segment is refused with StorageError "invalid_path".
    QCoro::Task<QString> uploadAvatarAndGetPublicUrl(QByteArray bytes, QString contentType, QString userId) const;

    // "png", "webp" or "gif" for those image types; "jpg" for anything else.
    static QString avatarExtensionForContentType(const QString &contentType);
    // The optional columns an upsert leaves alone when their field is none, and so the ones
    // `clearedColumns` may name.
    static const QStringList &clearableColumns();
    // The body the repository writes for `profile`.
    static QJsonObject rowForWrite(const Profile &profile, const QStringList &clearedColumns = {});

    bool operator==(const ProfileRepository &) const = default;
};

} // namespace verta::profile
