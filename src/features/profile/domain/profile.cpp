/*
 * Converts between profile rows and Profile values and holds the rules that decide what a profile
 * means. Reading goes through small lenient parsers that replace unusable input with a default or
 * none, so fromJson() has no failure path; toJson() is its counterpart and decides for each column
 * whether a missing value is written as null or left out. mergeWithExisting() combines a new
 * profile with the stored one before writing, and the filled count and isUnset() are what the
 * application prefill and its status build on. The methods share no mutable state, and those
 * deriving a new profile return a copy.
 */
#include "features/profile/domain/profile.h"

#include "platform/json/json_text.h"
#include "platform/supabase/supabase_session.h"

#include <QJsonArray>
#include <cmath>

namespace verta::profile {

using utils::jsonValuePresent;
using utils::jsonValueText;

namespace {

// Compared with the trimmed text in isUnset(), case included. A field that holds this placeholder
// has text but counts as not filled.
const QString kNotSpecified = QStringLiteral("Не указано");

// The value's text untrimmed; `fallback` when the key is missing or null.
QString textAsIs(const QJsonObject &row, const char *key, const QString &fallback = {})
{
    // Presence is tested rather than emptiness, so an empty text stored in the row is kept as it
    // is: "experience" stored as "" stays "", and only a missing or null one becomes "beginner".
    const QJsonValue v = row.value(QLatin1String(key));
    return jsonValuePresent(v) ? jsonValueText(v) : fallback;
}

// The value's text trimmed; none when that is empty (or the key is missing or null).
std::optional<QString> emptyToNull(const QJsonObject &row, const char *key)
{
    const QString text = jsonValueText(row.value(QLatin1String(key))).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Accepts true, the texts "true" and "1", and the number 1. Everything else is false, including
// "TRUE", " true " and 2, so an unexpected value never grants a consent or a permission flag.
bool parseBool(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isString())
        return v.toString() == QLatin1String("true") || v.toString() == QLatin1String("1");
    return v.isDouble() && v.toDouble() == 1.0;
}

// A missing, null or blank role becomes the ordinary "user". Case is preserved, and
// isPortalAdmin() compares exactly, so "Admin" is not taken as an administrator.
QString normalizeRole(const QJsonValue &v)
{
    const QString role = jsonValueText(v).trimmed();
    return role.isEmpty() ? QStringLiteral("user") : role;
}

// Only a real JSON object is taken; a text that contains JSON gives none. The caller decides what
// none means: subadminPermissions keeps it, while vehicleDefaults turns it into an empty object.
std::optional<QJsonObject> parseJsonMap(const QJsonValue &v)
{
    return v.isObject() ? std::optional<QJsonObject>(v.toObject()) : std::nullopt;
}

// A finite real from a number or a number text; JSON cannot carry NaN or infinities back.
std::optional<double> parseDouble(const QJsonValue &v)
{
    std::optional<double> d;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (jsonValuePresent(v)) {
        bool ok = false;
        const double parsed = jsonValueText(v).trimmed().toDouble(&ok);
        if (ok)
            d = parsed;
    }
    if (d && !std::isfinite(*d))
        return std::nullopt;
    return d;
}

// Anything but an array gives an empty list. Blank elements are dropped, while order and
// duplicates are kept: ["a", " ", "a"] gives "a", "a".
QStringList parseUuidList(const QJsonValue &v)
{
    QStringList ids;
    if (!v.isArray())
        return ids;
    for (const QJsonValue &element : v.toArray()) {
        const QString id = jsonValueText(element).trimmed();
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

// Keeps the key in the row with an explicit null, in contrast to putIfPresent(), which omits the
// key. The choice matters when writing: a null is a value for the column, an absent key leaves the
// column out of the write.
QJsonValue nullable(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonValue nullable(const std::optional<double> &number)
{
    return number ? QJsonValue(*number) : QJsonValue(QJsonValue::Null);
}

void putIfPresent(QJsonObject &json, const char *key, const std::optional<QString> &text)
{
    if (text)
        json.insert(QLatin1String(key), *text);
}

// Tests only whether the optional holds something, not what it holds: an incoming empty text or a
// coordinate of 0 still replaces the existing value.
template<typename T>
std::optional<T> orExisting(const std::optional<T> &incoming, const std::optional<T> &existing)
{
    return incoming ? incoming : existing;
}

} // namespace

// The comparison is case-sensitive after trimming. A missing column arrives here as empty text and
// so gives All.
CallVisibility callVisibilityFromStorage(const QString &text)
{
    const QString t = text.trimmed();
    if (t == QLatin1String("selected"))
        return CallVisibility::Selected;
    if (t == QLatin1String("hidden"))
        return CallVisibility::Hidden;
    return CallVisibility::All;
}

QString callVisibilityToStorage(CallVisibility visibility)
{
    // There is no default label, so compilers can warn when an enumerator is added without a case.
    // All leaves the switch and shares the final return, which also covers a value outside the
    // enumeration.
    switch (visibility) {
    case CallVisibility::Selected: return QStringLiteral("selected");
    case CallVisibility::Hidden: return QStringLiteral("hidden");
    case CallVisibility::All: break;
    }
    return QStringLiteral("all");
}

Profile Profile::fromJson(const QJsonObject &row)
{
    // "pseudonym" is consulted only when "nickname" is missing or null; a nickname stored as empty
    // text stays empty. toJson() writes only "nickname", so the value moves to that key on the
    // next write.
    const QJsonValue nicknameValue = row.value(QLatin1String("nickname"));
    const QString nickname =
        jsonValuePresent(nicknameValue) ? jsonValueText(nicknameValue) : textAsIs(row, "pseudonym");
    // C++ requires designated initializers in the order in which the members are declared, so a
    // new field must take the same position here as in the struct. withheldFilledKeys is not read
    // from the row and starts empty; ProfileSnapshots::loadForUser() fills it afterwards.
    return Profile{
        .id = textAsIs(row, "id"),
        .email = emptyToNull(row, "email"),
        .firstName = textAsIs(row, "first_name"),
        .lastName = textAsIs(row, "last_name"),
        .middleName = emptyToNull(row, "middle_name"),
        .phone = textAsIs(row, "phone"),
        .birthDate = textAsIs(row, "birth_date", QStringLiteral("1970-01-01")),
        .city = textAsIs(row, "city"),
        .nickname = nickname,
        .experience = textAsIs(row, "experience", QStringLiteral("beginner")),
        .emergencyContact = textAsIs(row, "emergency_contact"),
        .emergencyPhone = textAsIs(row, "emergency_phone"),
        .role = normalizeRole(row.value(QLatin1String("role"))),
        .agreedToTerms = parseBool(row.value(QLatin1String("agreed_to_terms"))),
        .agreedToSafety = parseBool(row.value(QLatin1String("agreed_to_safety"))),
        .agreedToPhoto = parseBool(row.value(QLatin1String("agreed_to_photo"))),
        .isAuthor = parseBool(row.value(QLatin1String("is_author"))),
        .agreedToRules = parseBool(row.value(QLatin1String("agreed_to_rules"))),
        .subadminPermissions = parseJsonMap(row.value(QLatin1String("subadmin_permissions"))),
        .avatarUrl = emptyToNull(row, "avatar_url"),
        .geoLat = parseDouble(row.value(QLatin1String("geo_lat"))),
        .geoLng = parseDouble(row.value(QLatin1String("geo_lng"))),
        .interfaceLocale = emptyToNull(row, "interface_locale"),
        .callAvailable = parseBool(row.value(QLatin1String("call_available"))),
        .callVisibility = callVisibilityFromStorage(jsonValueText(row.value(QLatin1String("call_visibility")))),
        .callAllowlist = parseUuidList(row.value(QLatin1String("call_allowlist"))),
        .callNotifyBackgroundOnly = parseBool(row.value(QLatin1String("call_notify_background_only"))),
        .gender = emptyToNull(row, "gender"),
        .passportSeries = emptyToNull(row, "passport_series"),
        .passportNumber = emptyToNull(row, "passport_number"),
        .passportDate = emptyToNull(row, "passport_date"),
        .licenseNumber = emptyToNull(row, "license_number"),
        .licenseAsn = emptyToNull(row, "license_asn"),
        .sportsRank = emptyToNull(row, "sports_rank"),
        .driverLicense = emptyToNull(row, "driver_license"),
        .country = emptyToNull(row, "country"),
        .region = emptyToNull(row, "region"),
        .vehicleDefaults = parseJsonMap(row.value(QLatin1String("vehicle_defaults"))).value_or(QJsonObject()),
    };
}

// Converts the map to a JSON object first, so both entry points follow the same parsing rules.
Profile Profile::fromMap(const QVariantMap &row)
{
    return fromJson(QJsonObject::fromVariantMap(row));
}

// The keys must be spelled as fromJson() reads them, since the offline snapshot is read back
// through it. withheldFilledKeys is deliberately absent from the row; ProfileSnapshots::save()
// adds its own mask instead.
QJsonObject Profile::toJson() const
{
    QJsonObject json;
    json.insert(QLatin1String("id"), id);
    json.insert(QLatin1String("email"), nullable(email));
    json.insert(QLatin1String("first_name"), firstName);
    json.insert(QLatin1String("last_name"), lastName);
    putIfPresent(json, "middle_name", middleName);
    json.insert(QLatin1String("phone"), phone);
    json.insert(QLatin1String("birth_date"), birthDate);
    json.insert(QLatin1String("city"), city);
    json.insert(QLatin1String("nickname"), nickname);
    json.insert(QLatin1String("experience"), experience);
    json.insert(QLatin1String("emergency_contact"), emergencyContact);
    json.insert(QLatin1String("emergency_phone"), emergencyPhone);
    json.insert(QLatin1String("role"), role);
    json.insert(QLatin1String("agreed_to_terms"), agreedToTerms);
    json.insert(QLatin1String("agreed_to_safety"), agreedToSafety);
    json.insert(QLatin1String("agreed_to_photo"), agreedToPhoto);
    json.insert(QLatin1String("is_author"), isAuthor);
    json.insert(QLatin1String("agreed_to_rules"), agreedToRules);
    // None is written as an empty object, so reading the row back gives an empty object and not
    // none.
    json.insert(QLatin1String("subadmin_permissions"), subadminPermissions.value_or(QJsonObject()));
    json.insert(QLatin1String("avatar_url"), nullable(avatarUrl));
    json.insert(QLatin1String("geo_lat"), nullable(geoLat));
    json.insert(QLatin1String("geo_lng"), nullable(geoLng));
    // The blank test works on trimmed text, but the value is written untrimmed.
    if (interfaceLocale && !interfaceLocale->trimmed().isEmpty())
        json.insert(QLatin1String("interface_locale"), *interfaceLocale);
    json.insert(QLatin1String("call_available"), callAvailable);
    json.insert(QLatin1String("call_visibility"), callVisibilityToStorage(callVisibility));
    json.insert(QLatin1String("call_allowlist"), QJsonArray::fromStringList(callAllowlist));
    json.insert(QLatin1String("call_notify_background_only"), callNotifyBackgroundOnly);
    putIfPresent(json, "gender", gender);
    putIfPresent(json, "passport_series", passportSeries);
    putIfPresent(json, "passport_number", passportNumber);
    putIfPresent(json, "passport_date", passportDate);
    putIfPresent(json, "license_number", licenseNumber);
    putIfPresent(json, "license_asn", licenseAsn);
    putIfPresent(json, "sports_rank", sportsRank);
    putIfPresent(json, "driver_license", driverLicense);
    putIfPresent(json, "country", country);
    putIfPresent(json, "region", region);
    json.insert(QLatin1String("vehicle_defaults"), vehicleDefaults);
    return json;
}

// toJson() does include these three keys, so code that writes a member's own row has to remove
// them using this list.
const QStringList &Profile::administrationOnlyKeys()
{
    static const QStringList keys{QStringLiteral("role"), QStringLiteral("is_author"),
                                  QStringLiteral("subadmin_permissions")};
    return keys;
}

bool Profile::isPortalAdmin() const
{
    return role == QLatin1String("admin") || role == QLatin1String("super_admin");
}

int Profile::applicationProfileFilledCount() const
{
    // Each field is paired with its row key because withheldFilledKeys names fields by that key; a
    // key spelled differently here would leave a withheld document uncounted. The number of
    // entries has to stay equal to ApplicationProfileStatus::kCountedFields, which is the divisor
    // of the progress.
    const std::pair<const char *, std::optional<QString>> fields[] = {
        {"last_name", lastName},
        {"first_name", firstName},
        {"phone", phone},
        {"birth_date", birthDate},
        {"city", city},
        {"gender", gender},
        {"passport_series", passportSeries},
        {"passport_number", passportNumber},
        {"license_number", licenseNumber},
        {"license_asn", licenseAsn},
        {"driver_license", driverLicense},
        {"country", country},
    };
    int filled = 0;
    for (const auto &[key, field] : fields) {
        // A field counts once even when it is both held and listed as withheld. With only a last
        // name held and "passport_series" withheld, the result is 2.
        if (!isUnset(field) || withheldFilledKeys.contains(QLatin1String(key)))
            ++filled;
    }
    return filled;
}

// The common test for "not filled", used by the count, the prefill readers and the snapshot mask,
// so changing it shifts all three together.
bool Profile::isUnset(const std::optional<QString> &text)
{
    if (!text)
        return true;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() || trimmed == kNotSpecified;
}

Profile Profile::fallbackForUser(const supabase::User &user)
{
    // Takes the part before the first "@", or the whole text when there is none. With an empty
    // email both names are empty and the email field stays none.
    const QString localPart = user.email.section(QLatin1Char('@'), 0, 0).trimmed();
    Profile fallback;
    fallback.id = user.id;
    if (!user.email.isEmpty())
        fallback.email = user.email;
    fallback.firstName = localPart;
    fallback.nickname = localPart;
    // The struct default is false; a new user starts reachable, which agrees with the default
    // visibility All.
    fallback.callAvailable = true;
    return fallback;
}

Profile Profile::mergeWithExisting(const Profile &existing, const Profile &incoming)
{
    // Starting from incoming means that a field not mentioned below comes from it, so a column
    // added to Profile follows incoming unless a line is added here.
    Profile merged = incoming;
    merged.email = orExisting(incoming.email, existing.email);
    merged.avatarUrl = orExisting(incoming.avatarUrl, existing.avatarUrl);
    merged.geoLat = orExisting(incoming.geoLat, existing.geoLat);
    merged.geoLng = orExisting(incoming.geoLng, existing.geoLng);
    merged.gender = orExisting(incoming.gender, existing.gender);
    merged.passportSeries = orExisting(incoming.passportSeries, existing.passportSeries);
    merged.passportNumber = orExisting(incoming.passportNumber, existing.passportNumber);
    merged.passportDate = orExisting(incoming.passportDate, existing.passportDate);
    merged.licenseNumber = orExisting(incoming.licenseNumber, existing.licenseNumber);
    merged.licenseAsn = orExisting(incoming.licenseAsn, existing.licenseAsn);
    merged.sportsRank = orExisting(incoming.sportsRank, existing.sportsRank);
    merged.driverLicense = orExisting(incoming.driverLicense, existing.driverLicense);
    merged.country = orExisting(incoming.country, existing.country);
    merged.region = orExisting(incoming.region, existing.region);
    // The vehicle data is replaced as a whole and not key by key: an incoming object with only a
    // brand drops a model stored before, and an empty one keeps everything stored.
    merged.vehicleDefaults = incoming.vehicleDefaults.isEmpty() ? existing.vehicleDefaults : incoming.vehicleDefaults;

    // These are taken from existing whatever incoming holds, even when it differs, so a change to
    // the role, language or call settings cannot be made through this merge.
    merged.role = existing.role;
    merged.isAuthor = existing.isAuthor;
    merged.agreedToRules = existing.agreedToRules;
    merged.subadminPermissions = existing.subadminPermissions;
    merged.interfaceLocale = existing.interfaceLocale;
    merged.callAvailable = existing.callAvailable;
    merged.callVisibility = existing.callVisibility;
    merged.callAllowlist = existing.callAllowlist;
    merged.callNotifyBackgroundOnly = existing.callNotifyBackgroundOnly;
    return merged;
}

// Sets the four call fields together so that they stay consistent: Hidden gives callAvailable
// false, while All and Selected give true. The allow-list is stored for every visibility, not just
// Selected. The profile it is called on is unchanged, so the caller must use the returned copy.
Profile Profile::withCallSettings(CallVisibility visibility, const QStringList &allowlist) const
{
    Profile copy = *this;
    copy.callVisibility = visibility;
    copy.callAllowlist = allowlist;
    copy.callAvailable = visibility != CallVisibility::Hidden;
    copy.callNotifyBackgroundOnly = false;
    return copy;
}

} // namespace verta::profile
