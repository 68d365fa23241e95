#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace verta::supabase {
struct User;
}

namespace verta::profile {

// Who may call the member: everybody, only the members of the allow-list, or nobody.
enum class CallVisibility { All, Selected, Hidden };

// "selected" and "hidden" (after trimming) give those values; any other text gives All.
CallVisibility callVisibilityFromStorage(const QString &text);
// "all", "selected" or "hidden".
QString callVisibilityToStorage(CallVisibility visibility);

// One row of the hosted back end's `profiles` table, keyed by the sign-in user id. A plain value:
// build it with designated initializers; the defaults are those of a row without any column.
// The device-token columns of the row are not part of it, and writing it leaves them alone.
struct Profile {
    QString id;
    std::optional<QString> email;
    QString firstName;
    QString lastName;
    std::optional<QString> middleName;
    QString phone;
    QString birthDate = QStringLiteral("1970-01-01"); // year-month-day
    QString city;
    QString nickname;
    QString experience = QStringLiteral("beginner");
    QString emergencyContact;
    QString emergencyPhone;
    QString role = QStringLiteral("user");
    bool agreedToTerms = false;
    bool agreedToSafety = false;
    bool agreedToPhoto = false;
    bool isAuthor = false;
    bool agreedToRules = false;
    std::optional<QJsonObject> subadminPermissions; // carried through unread
    std::optional<QString> avatarUrl;
    std::optional<double> geoLat; // degrees, WGS-84
    std::optional<double> geoLng;
    std::optional<QString> interfaceLocale;
    bool callAvailable = false;
    CallVisibility callVisibility = CallVisibility::All;
    QStringList callAllowlist; // user ids
    bool callNotifyBackgroundOnly = false;
    std::optional<QString> gender;
    std::optional<QString> passportSeries;
    std::optional<QString> passportNumber;
    std::optional<QString> passportDate;
    std::optional<QString> licenseNumber;
    std::optional<QString> licenseAsn;
    std::optional<QString> sportsRank;
    std::optional<QString> driverLicense;
    std::optional<QString> country;
    std::optional<QString> region;
    QJsonObject vehicleDefaults; // vehicle_brand, vehicle_model, ... as texts
    // The row keys of identity-document fields that are filled though their values are not held
    // (a profile from the offline snapshot, which keeps only whether each was filled). Never
    // written to the back end.
    QStringList withheldFilledKeys;

    // Reads a row leniently: missing, null and wrongly typed values fall back to the defaults
    // above; numbers stand for their text; unknown keys are ignored.
    static Profile fromJson(const QJsonObject &row);
    static Profile fromMap(const QVariantMap &row);

    // The row to write and to keep as the offline snapshot. Optional texts that are none are left
    // out (except email and avatar_url, written as null), so an upsert keeps those columns as they
    // are; interface_locale is left out when blank as well.
    QJsonObject toJson() const;

    // The columns only administration changes; the member's own write leaves them out.
    static const QStringList &administrationOnlyKeys();

    bool isPortalAdmin() const;

    // How many of the twelve fields the electronic application needs are filled (0 to 12); a
    // field named in withheldFilledKeys counts as filled.
    int applicationProfileFilledCount() const;

    // True for none, a blank text, or the placeholder "Не указано" (after trimming).
    static bool isUnset(const std::optional<QString> &text);

    // The minimal profile of a signed-in user who has no row yet.
    static Profile fallbackForUser(const supabase::User &user);

    // The profile to store when `incoming` is written over the stored `existing` row: the member's
    // own fields from `incoming`, the optional ones kept from `existing` where `incoming` has none,
    // and the role, permissions, language and call settings kept from `existing`.
    static Profile mergeWithExisting(const Profile &existing, const Profile &incoming);

    // A copy with new call settings: available unless hidden, notifications not limited to the
    // background.
    Profile withCallSettings(CallVisibility visibility, const QStringList &allowlist) const;

    bool operator==(const Profile &) const = default;
};

} // namespace verta::profile
