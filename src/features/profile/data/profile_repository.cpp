/*
 * Reads and writes the member's profile row and uploads the avatar through the process-wide
 * client. The public methods hand their arguments to free coroutines, which build a request, await
 * it and, for rows, parse the JSON that comes back. Whole-row writes pass through rowForWrite,
 * which drops the administration columns; language and call settings use narrow updates that leave
 * the other columns alone. Except where signedInUser() finds no client first, the calls need it to
 * be initialised already.
 */
#include "features/profile/data/profile_repository.h"

#include "platform/errors/errors.h"
#include "platform/log/platform_logging.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QJsonArray>
#include <QJsonValue>

namespace verta::profile {

const QString ProfileRepository::kTable = QStringLiteral("profiles");
const QString ProfileRepository::kAvatarBucket = QStringLiteral("avatars");

std::optional<supabase::User> signedInUser()
{
    if (!supabase::supabaseClient())
        return std::nullopt;
    std::optional<supabase::User> user = supabase::supabaseClient()->currentUser();
    // A user with an empty id counts as not signed in, because the id is what selects the profile
    // row.
    if (!user || user->id.isEmpty())
        return std::nullopt;
    return user;
}

namespace {

// Dereferences without a test, so the client must exist. A user returned by signedInUser() implies
// that it did at that moment; callers that bring their own id have to ensure it themselves.
supabase::SupabaseClient &client()
{
    return *supabase::supabaseClient();
}

// The coroutines live outside the class: a repository is often a temporary read from the state
// container, and a member coroutine would keep a pointer to it across its suspensions.

QCoro::Task<std::optional<Profile>> fetchRow(QString authUserId)
{
    std::optional<QJsonObject> row;
    try {
        // The query is a named local, so it stays alive in the coroutine frame while the request
        // is pending.
        const supabase::PostgrestQuery query =
            client().from(ProfileRepository::kTable).select(QStringLiteral("*")).eq(QStringLiteral("id"), authUserId);
        auto task = query.maybeObject();
        row = co_await std::move(task);
    } catch (const std::exception &e) {
        qCWarning(lcSupabase).noquote() << QStringLiteral("getByAuthUserId failed: ") + errorText(e) + QLatin1Char('\n')
                                               + QStringLiteral("(no stack trace available)");
        // Rethrows the same exception object, so callers can still tell kinds of failure apart. A
        // missing row does not come this way: it is an empty result, handled below.
        throw;
    }
    if (!row)
        co_return std::nullopt;
    co_return Profile::fromJson(*row);
}

QCoro::Task<Profile> writeRow(Profile profile, QStringList clearedColumns)
{
    const QJsonObject body = ProfileRepository::rowForWrite(profile, clearedColumns);
    supabase::UpsertOptions options;
    // Naming the id as the conflict column makes a write for an existing id update that row
    // instead of failing on a duplicate key.
    options.onConflict = QStringLiteral("id");
    supabase::PostgrestQuery query = client().from(ProfileRepository::kTable);
    // Asks for the stored row back, so the returned profile also shows columns that were not sent,
    // such as those kept from before or set by administration.
    query.upsert(body, options).select(QStringLiteral("*"));
    auto task = query.object();
    const QJsonObject stored = co_await std::move(task);
    co_return Profile::fromJson(stored);
}

QCoro::Task<std::optional<Profile>> ensureRow(std::optional<Profile> given)
{
    const std::optional<supabase::User> user = signedInUser();
    if (!user)
        co_return std::nullopt;
    auto readTask = fetchRow(user->id);
    const std::optional<Profile> existing = co_await std::move(readTask);
    // Without a given profile an existing row is returned as it is, so repeated calls do not write
    // again.
    if (existing && !given)
        co_return std::optional<Profile>(*existing);

    // From here a write is certain. No given profile means there is no row either, so the fallback
    // is used; a given one is merged when a row exists and written as it is when none does.
    Profile toWrite;
    if (!given)
        toWrite = Profile::fallbackForUser(*user);
    else if (existing)
        toWrite = Profile::mergeWithExisting(*existing, *given);
    else
        toWrite = *given;
    // No columns are named as cleared, so optional fields that are none in the merged profile are
    // left out of the body and not set to null.
    auto writeTask = writeRow(toWrite, QStringList());
    Profile stored = co_await std::move(writeTask);
    co_return std::optional<Profile>(std::move(stored));
}

QCoro::Task<void> writeInterfaceLocale(QString userId, QString languageCode)
{
    supabase::PostgrestQuery query = client().from(ProfileRepository::kTable);
    // The id filter confines the update to one member's row; without it the request would address
    // the whole table. No row is asked back, so the task does not tell whether one matched.
    query.update(QJsonObject{{QStringLiteral("interface_locale"), languageCode}}).eq(QStringLiteral("id"), userId);
    auto task = query.execute();
    co_await std::move(task);
}

QCoro::Task<Profile> writeCallSettings(Profile profile)
{
    supabase::PostgrestQuery query = client().from(ProfileRepository::kTable);
    query.update(ProfileRepository::callSettingsColumns(profile))
        .eq(QStringLiteral("id"), profile.id)
        .select(QStringLiteral("*"));
    // Asks for a list because an update that matches no row then comes back as an empty array,
    // which is turned into "profile_missing" below.
    auto task = query.rows();
    const QJsonArray stored = co_await std::move(task);
    if (stored.isEmpty() || !stored.first().isObject())
        throw StateError(QStringLiteral("profile_missing"));
    co_return Profile::fromJson(stored.first().toObject());
}

// Accepts "u1" and refuses "", "  ", ".", "..", "a/b" and "a\b". Both kinds of slash are refused,
// so the id cannot add a folder level.
bool isSinglePathSegment(const QString &text)
{
    return !text.trimmed().isEmpty() && text != QLatin1String(".") && text != QLatin1String("..")
           && !text.contains(QLatin1Char('/')) && !text.contains(QLatin1Char('\\'));
}

QCoro::Task<QString> uploadAvatar(QByteArray bytes, QString contentType, QString userId)
{
    // The id names the member's folder in the bucket; anything that is not one plain segment
    // would write elsewhere.
    if (!isSinglePathSegment(userId))
        throw StorageError(QStringLiteral("Invalid user id for the avatar path"), 0, QStringLiteral("invalid_path"));
    // User "u1" with "image/png" gives "u1/avatar.png". The extension is part of the path, so
    // overwriting replaces an image of the same extension; a later WebP becomes a separate object.
    const QString path =
        userId + QStringLiteral("/avatar.") + ProfileRepository::avatarExtensionForContentType(contentType);
    supabase::FileOptions options;
    // A blank type is not sent and the option keeps its default, while the path still ends in
    // "jpg".
    if (!contentType.trimmed().isEmpty())
        options.contentType = contentType;
    options.cacheControl = QStringLiteral("3600");
    options.upsert = true;
    const supabase::StorageClient storage = client().storage();
    auto task = storage.upload(ProfileRepository::kAvatarBucket, path, std::move(bytes), options);
    co_await std::move(task);
    // Reached only when the upload did not throw, so a caller does not receive a URL for a failed
    // upload.
    co_return storage.publicUrl(ProfileRepository::kAvatarBucket, path);
}

} // namespace

// Must match the optional fields that Profile::toJson leaves out when unset. A column missing from
// this list cannot be cleared, because rowForWrite passes over its name without an error.
const QStringList &ProfileRepository::clearableColumns()
{
    static const QStringList keys{
        QStringLiteral("middle_name"),     QStringLiteral("interface_locale"), QStringLiteral("gender"),
        QStringLiteral("passport_series"), QStringLiteral("passport_number"),  QStringLiteral("passport_date"),
        QStringLiteral("license_number"),  QStringLiteral("license_asn"),      QStringLiteral("sports_rank"),
        QStringLiteral("driver_license"),  QStringLiteral("country"),          QStringLiteral("region")};
    return keys;
}

QCoro::Task<std::optional<Profile>> ProfileRepository::getByAuthUserId(QString authUserId) const
{
    return fetchRow(std::move(authUserId));
}

QCoro::Task<Profile> ProfileRepository::upsert(Profile profile) const
{
    return writeRow(std::move(profile), QStringList());
}

QCoro::Task<Profile> ProfileRepository::upsert(Profile profile, QStringList clearedColumns) const
{
    return writeRow(std::move(profile), std::move(clearedColumns));
}

QCoro::Task<std::optional<Profile>> ProfileRepository::ensureCurrentUserProfile() const
{
    return ensureRow(std::nullopt);
}

// Passing none here is the same as calling the overload without arguments.
QCoro::Task<std::optional<Profile>> ProfileRepository::ensureCurrentUserProfile(std::optional<Profile> profile) const
{
    return ensureRow(std::move(profile));
}

QCoro::Task<void> ProfileRepository::setInterfaceLocale(QString userId, QString languageCode) const
{
    return writeInterfaceLocale(std::move(userId), std::move(languageCode));
}

QCoro::Task<Profile> ProfileRepository::updateCallSettings(Profile profile) const
{
    return writeCallSettings(std::move(profile));
}

// Each column added here is overwritten whenever call settings are saved, with whatever the
// caller's possibly older profile holds.
QJsonObject ProfileRepository::callSettingsColumns(const Profile &profile)
{
    return QJsonObject{{QStringLiteral("call_visibility"), callVisibilityToStorage(profile.callVisibility)},
                       {QStringLiteral("call_allowlist"), QJsonArray::fromStringList(profile.callAllowlist)},
                       {QStringLiteral("call_available"), profile.callAvailable},
                       {QStringLiteral("call_notify_background_only"), profile.callNotifyBackgroundOnly}};
}

QCoro::Task<QString> ProfileRepository::uploadAvatarAndGetPublicUrl(QByteArray bytes, QString contentType,
                                                                    QString userId) const
{
    return uploadAvatar(std::move(bytes), std::move(contentType), std::move(userId));
}

// The comparison is exact and case-sensitive: "image/PNG" or a type with parameters after it gives
// "jpg".
QString ProfileRepository::avatarExtensionForContentType(const QString &contentType)
{
    if (contentType == QLatin1String("image/png"))
        return QStringLiteral("png");
    if (contentType == QLatin1String("image/webp"))
        return QStringLiteral("webp");
    if (contentType == QLatin1String("image/gif"))
        return QStringLiteral("gif");
    return QStringLiteral("jpg");
}

QJsonObject ProfileRepository::rowForWrite(const Profile &profile, const QStringList &clearedColumns)
{
    // Administration columns are removed before the cleared ones are added, so one of them could
    // return as null if clearableColumns() ever named it; the two lists have to stay apart.
    QJsonObject row = profile.toJson();
    for (const QString &key : Profile::administrationOnlyKeys())
        row.remove(key);
    // With "gender" cleared and absent from the row, the body carries gender as null and the
    // stored value is erased. If the profile still holds a gender, that value is written. A name
    // such as "id" is ignored, since it is not clearable.
    for (const QString &key : clearedColumns) {
        // Only the optional fields the row form leaves out when unset can be cleared, and a value
        // the profile holds wins.
        if (clearableColumns().contains(key) && !row.contains(key))
            row.insert(key, QJsonValue::Null);
    }
    return row;
}

} // namespace verta::profile
