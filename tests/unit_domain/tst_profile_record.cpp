/*
 * Checks how a profile row in JSON turns into a Profile and back, and how profiles are merged,
 * counted, built for a signed-in user and shown on screen. A slot ending in _data fills a table,
 * and the slot of the same name runs once for each of its rows. Expected profiles come from two
 * sources: edited(), which changes a default Profile, and fullProfile(), the C++ twin of the JSON
 * in kFullRow. The twins and the two key lists describe one row layout, so a new column has to be
 * added to all of them together. Reading tests go through fromJson(), and readsRow() also feeds
 * the written result back in, which ties reader and writer to each other.
 */
#include "domain_fixtures.h"
#include "features/profile/domain/profile.h"
#include "features/profile/domain/profile_field_display.h"
#include "l10n/app_localizations.h"
#include "platform/supabase/supabase_session.h"
#include "test_registry.h"

#include <QtTest>
#include <functional>

using verta::profile::CallVisibility;
using verta::profile::Profile;
using verta::testing::jsonObject;

// QTest keeps the cells of a data table by meta type, so Profile and the optional text have to be
// known to it before addColumn and QFETCH can use them. The declarations stand at global scope
// because the macro specialises a template of the global namespace.
Q_DECLARE_METATYPE(verta::profile::Profile)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace verta::profile {
// Failure messages show the row form of the profiles compared.
char *toString(const Profile &p)
{
    // QCOMPARE finds this overload by argument-dependent lookup, which is why it sits in the
    // namespace of Profile. It frees the returned buffer with delete[], and QTest::toString
    // allocates it that way. Two unequal profiles can print the same text: missing permissions and
    // an empty permissions map are both written as {}.
    return QTest::toString(QString::fromUtf8(QJsonDocument(p.toJson()).toJson(QJsonDocument::Compact)));
}
} // namespace verta::profile

namespace {

// Starts from the defaults, so a table row names just the fields that differ from them. The fields
// left alone are compared too: a reader that changes one by mistake fails the row.
Profile edited(const std::function<void(Profile &)> &edit)
{
    Profile p;
    edit(p);
    return p;
}

// Holds all 38 keys, the 26 always written and the 12 optional ones. writesValues() compares the
// whole object with what toJson() gives for fullProfile(), so an extra, missing or differently
// typed value here fails that test as well as the reading one.
const QByteArray kFullRow = R"({
  "id": "5f0c6a1e-0000-4000-8000-000000000001", "email": "rider@example.kz",
  "first_name": "Айгуль", "last_name": "Серикова", "middle_name": "Маратовна",
  "phone": "+77010000001", "birth_date": "1994-03-08", "city": "Алматы", "nickname": "aigul",
  "experience": "experienced", "emergency_contact": "Марат", "emergency_phone": "+77010000002",
  "role": "admin", "agreed_to_terms": true, "agreed_to_safety": true, "agreed_to_photo": true,
  "is_author": true, "agreed_to_rules": true, "subadmin_permissions": {"news": true, "zones": ["a"]},
  "avatar_url": "https://cdn.example.kz/a.png", "geo_lat": 43.25, "geo_lng": 76.95,
  "interface_locale": "kk", "call_available": true, "call_visibility": "selected",
  "call_allowlist": ["u-1", "u-2"], "call_notify_background_only": true, "gender": "female",
  "passport_series": "N", "passport_number": "0123456", "passport_date": "2015-06-01",
  "license_number": "L-77", "license_asn": "ASN-1", "sports_rank": "КМС", "driver_license": "B",
  "country": "Казахстан", "region": "Алматинская", "vehicle_defaults": {"vehicle_brand": "УАЗ", "vehicle_year": "1989"}
})";

// Values are chosen away from the defaults, for example "experienced" instead of "beginner",
// "admin" instead of "user" and Selected instead of All. A column that the reader skips then shows
// up as a difference instead of matching by chance.
Profile fullProfile()
{
    Profile p;
    p.id = QStringLiteral("5f0c6a1e-0000-4000-8000-000000000001");
    p.email = QStringLiteral("rider@example.kz");
    p.firstName = QStringLiteral("Айгуль");
    p.lastName = QStringLiteral("Серикова");
    p.middleName = QStringLiteral("Маратовна");
    p.phone = QStringLiteral("+77010000001");
    p.birthDate = QStringLiteral("1994-03-08");
    p.city = QStringLiteral("Алматы");
    p.nickname = QStringLiteral("aigul");
    p.experience = QStringLiteral("experienced");
    p.emergencyContact = QStringLiteral("Марат");
    p.emergencyPhone = QStringLiteral("+77010000002");
    p.role = QStringLiteral("admin");
    p.agreedToTerms = p.agreedToSafety = p.agreedToPhoto = p.isAuthor = p.agreedToRules = true;
    p.subadminPermissions = jsonObject(R"({"news": true, "zones": ["a"]})");
    p.avatarUrl = QStringLiteral("https://cdn.example.kz/a.png");
    p.geoLat = 43.25;
    p.geoLng = 76.95;
    p.interfaceLocale = QStringLiteral("kk");
    p.callAvailable = true;
    p.callVisibility = CallVisibility::Selected;
    p.callAllowlist = {QStringLiteral("u-1"), QStringLiteral("u-2")};
    p.callNotifyBackgroundOnly = true;
    p.gender = QStringLiteral("female");
    p.passportSeries = QStringLiteral("N");
    p.passportNumber = QStringLiteral("0123456");
    p.passportDate = QStringLiteral("2015-06-01");
    p.licenseNumber = QStringLiteral("L-77");
    p.licenseAsn = QStringLiteral("ASN-1");
    p.sportsRank = QStringLiteral("КМС");
    p.driverLicense = QStringLiteral("B");
    p.country = QStringLiteral("Казахстан");
    p.region = QStringLiteral("Алматинская");
    p.vehicleDefaults = jsonObject(R"({"vehicle_brand": "УАЗ", "vehicle_year": "1989"})");
    return p;
}

// The keys every row form carries, whatever the profile holds.
const QStringList kAlwaysWritten = {
    "id",
    "email",
    "first_name",
    "last_name",
    "phone",
    "birth_date",
    "city",
    "nickname",
    "experience",
    "emergency_contact",
    "emergency_phone",
    "role",
    "agreed_to_terms",
    "agreed_to_safety",
    "agreed_to_photo",
    "is_author",
    "agreed_to_rules",
    "subadmin_permissions",
    "avatar_url",
    "geo_lat",
    "geo_lng",
    "call_available",
    "call_visibility",
    "call_allowlist",
    "call_notify_background_only",
    "vehicle_defaults",
};
// Keys of optional fields, left out of the row when the field holds none. Emptiness is not treated
// alike: a blank interface_locale is left out too, while an empty gender is still written. The
// optional e-mail, avatar and coordinates belong to the list above, since they are written as
// null.
const QStringList kWrittenWhenPresent = {
    "middle_name",    "interface_locale", "gender",      "passport_series", "passport_number", "passport_date",
    "license_number", "license_asn",      "sports_rank", "driver_license",  "country",         "region",
};

// Takes the list by value, so the shared constants keep their order while the copy is sorted.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// QTest calls the private slots as test functions through the meta object, so a new test needs to
// be a slot here, and its table a slot with the same name plus _data.
class ProfileRecordTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The type of each value streamed into a row must match its column exactly, as QTest checks it
    // at run time. A bare string literal would not count as a QByteArray, hence the explicit
    // constructors.
    void readsRow_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<Profile>("expected");

        QTest::newRow("empty row gives the defaults") << QByteArray("{}") << Profile{};
        QTest::newRow("every column") << kFullRow << fullProfile();
        // A null must give the default and not an empty text: birth_date falls back to
        // "1970-01-01", experience to "beginner" and role to "user", the same as when the key is
        // absent.
        QTest::newRow("nulls read like missing keys")
            << QByteArray(R"({"id": null, "email": null, "first_name": null, "middle_name": null,
                "birth_date": null, "nickname": null, "experience": null, "role": null,
                "agreed_to_terms": null, "subadmin_permissions": null, "geo_lat": null,
                "interface_locale": null, "call_visibility": null, "call_allowlist": null,
                "gender": null, "vehicle_defaults": null})")
            << Profile{};
        // 77011234567 does not fit in 32 bits and must come out in full digits, without an
        // exponent, while 12.5 keeps its fraction. The number 20240501 becomes the text "20240501"
        // and is not turned into a dashed date.
        QTest::newRow("numbers and booleans read as their text") << QByteArray(
            R"({"id": 17, "phone": 77011234567, "first_name": 12.5, "city": true, "birth_date": 20240501, "gender": 1})")
                                                                 << edited([](Profile &p) {
                                                                        p.id = "17";
                                                                        p.phone = "77011234567";
                                                                        p.firstName = "12.5";
                                                                        p.city = "true";
                                                                        p.birthDate = "20240501";
                                                                        p.gender = "1";
                                                                    });
        // The first name keeps its blanks, but e-mail and region lose theirs. Optional texts with
        // nothing left after trimming become none, so the three spaces of middle_name and the
        // empty avatar_url both match the default.
        QTest::newRow("plain texts untrimmed, optional texts trimmed or none")
            << QByteArray(R"({"first_name": "  Ann ", "email": "  a@b.kz ", "middle_name": "   ",
                "avatar_url": "", "region": " Юг ", "interface_locale": "  "})")
            << edited([](Profile &p) {
                   p.firstName = "  Ann ";
                   p.email = "a@b.kz";
                   p.region = "Юг";
               });
        QTest::newRow("pseudonym stands in for a missing nickname")
            << QByteArray(R"({"pseudonym": "Wolf"})") << edited([](Profile &p) { p.nickname = "Wolf"; });
        QTest::newRow("pseudonym stands in for a null nickname")
            << QByteArray(R"({"nickname": null, "pseudonym": 7})") << edited([](Profile &p) { p.nickname = "7"; });
        // The pseudonym is consulted when nickname is missing or null, not when it is empty. A
        // member who cleared the nickname therefore keeps an empty one, which equals the default
        // profile.
        QTest::newRow("an empty nickname wins over the pseudonym")
            << QByteArray(R"({"nickname": "", "pseudonym": "Wolf"})") << Profile{};
        QTest::newRow("role trimmed") << QByteArray(R"({"role": "  admin "})")
                                      << edited([](Profile &p) { p.role = "admin"; });
        QTest::newRow("blank role is user") << QByteArray(R"({"role": "   "})") << Profile{};
        QTest::newRow("role keeps its letter case")
            << QByteArray(R"({"role": "Admin"})") << edited([](Profile &p) { p.role = "Admin"; });
        QTest::newRow("coordinates from numbers and number texts")
            << QByteArray(R"({"geo_lat": 55.75, "geo_lng": " 37.6 "})") << edited([](Profile &p) {
                   p.geoLat = 55.75;
                   p.geoLng = 37.6;
               });
        // Number texts are read with a decimal point whatever the language: " 37.6 " is accepted
        // after trimming, "55,75" is not cut down to 55 but rejected as a whole.
        QTest::newRow("coordinates with a decimal comma or no number are none")
            << QByteArray(R"({"geo_lat": "55,75", "geo_lng": "north"})") << Profile{};
        // Text-to-number conversion in Qt accepts "nan" and "inf", but JSON has no such numbers
        // and Qt writes them as null. Kept as values, they would be lost on the way back, and a
        // NaN would not even equal itself in the comparison.
        QTest::newRow("coordinates that JSON cannot carry back are none")
            << QByteArray(R"({"geo_lat": "NaN", "geo_lng": "inf"})") << Profile{};
        // Coordinates are stricter than the text columns above, where true is read as the text
        // "true". Here a boolean or an array gives none, not 1.
        QTest::newRow("coordinate of another kind is none")
            << QByteArray(R"({"geo_lat": true, "geo_lng": [1]})") << Profile{};
        // The order of the surviving entries is kept, so five entries become "u-1", "5", "u-2".
        QTest::newRow("allow-list trimmed, empty and null entries dropped, numbers as text")
            << QByteArray(R"({"call_allowlist": ["  u-1 ", "", 5, null, "u-2"]})") << edited([](Profile &p) {
                   p.callAllowlist = {"u-1", "5", "u-2"};
               });
        // A text is not split at its commas; a value that is not an array gives no entries at all.
        QTest::newRow("allow-list as text is empty") << QByteArray(R"({"call_allowlist": "u-1,u-2"})") << Profile{};
        QTest::newRow("allow-list as object is empty")
            << QByteArray(R"({"call_allowlist": {"u-1": true}})") << Profile{};
        QTest::newRow("call visibility trimmed")
            << QByteArray(R"({"call_visibility": " selected "})")
            << edited([](Profile &p) { p.callVisibility = CallVisibility::Selected; });
        QTest::newRow("call visibility hidden")
            << QByteArray(R"({"call_visibility": "hidden"})")
            << edited([](Profile &p) { p.callVisibility = CallVisibility::Hidden; });
        // Matching ignores blanks around the word but not letter case. Anything unrecognised falls
        // back to All, so "Hidden" with a capital does not hide the member.
        QTest::newRow("call visibility capitalised is all")
            << QByteArray(R"({"call_visibility": "Hidden"})") << Profile{};
        QTest::newRow("call visibility unknown is all") << QByteArray(R"({"call_visibility": "friends"})") << Profile{};
        // A wrong kind of value is dropped, not wrapped: both fields end up as if the column were
        // missing.
        QTest::newRow("maps that are not objects")
            << QByteArray(R"({"vehicle_defaults": "УАЗ", "subadmin_permissions": [1]})") << Profile{};
        QTest::newRow("unknown columns ignored")
            << QByteArray(R"({"fcm_token": "tok", "push_platform": "android", "id": "u"})")
            << edited([](Profile &p) { p.id = "u"; });
    }
    void readsRow()
    {
        QFETCH(QByteArray, row);
        QFETCH(Profile, expected);
        const QJsonObject json = jsonObject(row);
        // An object that is empty for any row but "{}" points to a mistyped literal. Without this
        // check such a row would still pass when it expects Profile{}, because an empty object
        // reads as the defaults too.
        QVERIFY(!json.isEmpty() || row == "{}");

        const Profile read = Profile::fromJson(json);
        QCOMPARE(read, expected);
        // The same row as a QVariantMap must give the same profile. There nulls, lists and nested
        // objects arrive as QVariants, so conversions that work for JSON values have to work for
        // these as well.
        QCOMPARE(Profile::fromMap(json.toVariantMap()), expected);

        // The row form reads back as the same profile (what the offline snapshot relies on); only
        // missing permissions come back as an empty map, the form they are written in.
        const QJsonObject written = read.toJson();
        QVERIFY(!written.contains(QStringLiteral("pseudonym")));
        QVERIFY(!written.contains(QStringLiteral("fcm_token")));
        Profile expectedBack = expected;
        if (!expectedBack.subadminPermissions)
            expectedBack.subadminPermissions = QJsonObject();
        // Goes through bytes and not straight from object to object, so whatever the JSON text
        // cannot carry would be lost here and noticed.
        const QByteArray stored = QJsonDocument(written).toJson(QJsonDocument::Compact);
        QCOMPARE(Profile::fromJson(QJsonDocument::fromJson(stored).object()), expectedBack);
    }

    // The value column holds raw JSON, so a text needs its own quotes inside the literal: 1 is the
    // number, "1" in quotes the text. Exactly four forms in this table mean true: true, "true", 1
    // and "1". No trimming or case folding is applied, unlike for roles or visibility.
    void readsFlags_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("text true") << QByteArray(R"("true")") << true;
        QTest::newRow("number 1") << QByteArray("1") << true;
        QTest::newRow("text 1") << QByteArray(R"("1")") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("text yes") << QByteArray(R"("yes")") << false;
        QTest::newRow("number 2") << QByteArray("2") << false;
        QTest::newRow("number 0") << QByteArray("0") << false;
        QTest::newRow("text TRUE") << QByteArray(R"("TRUE")") << false;
        QTest::newRow("padded text true") << QByteArray(R"(" true")") << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("object") << QByteArray("{}") << false;
    }
    void readsFlags()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, expected);
        // Pairs each column with a pointer to its member, so one loop can try the value on all
        // seven flags. A new boolean column needs a line here to be covered.
        const std::pair<const char *, bool Profile::*> flags[] = {
            {"agreed_to_terms", &Profile::agreedToTerms},
            {"agreed_to_safety", &Profile::agreedToSafety},
            {"agreed_to_photo", &Profile::agreedToPhoto},
            {"is_author", &Profile::isAuthor},
            {"agreed_to_rules", &Profile::agreedToRules},
            {"call_available", &Profile::callAvailable},
            {"call_notify_background_only", &Profile::callNotifyBackgroundOnly},
        };
        for (const auto &[key, member] : flags) {
            const Profile p = Profile::fromJson(jsonObject("{\"" + QByteArray(key) + "\": " + value + "}"));
            // The row built for is_author and the text "1" is {"is_author": "1"}. The key is given
            // as the message because the name of the data row tells the value tried but not the
            // column.
            QVERIFY2(p.*member == expected, key);
            // Whatever form was read, a real JSON boolean is written: the text "1" comes back as
            // true, the number 2 as false.
            QCOMPARE(p.toJson().value(QLatin1String(key)), QJsonValue(expected));
        }
        QCOMPARE(Profile::fromJson({}).isAuthor, false);
    }

    void recognisesAdministrators_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("admin");
        QTest::newRow("admin") << "admin" << true;
        QTest::newRow("super_admin") << "super_admin" << true;
        QTest::newRow("padded admin") << " admin  " << true;
        QTest::newRow("Admin") << "Admin" << false;
        QTest::newRow("moderator") << "moderator" << false;
        QTest::newRow("blank") << "  " << false;
    }
    // The role goes through fromJson() and is not set directly, so its clean-up is part of the
    // result: " admin  " is trimmed to "admin" and counts, while a blank role becomes "user" and
    // does not.
    void recognisesAdministrators()
    {
        QFETCH(QString, role);
        QFETCH(bool, admin);
        QJsonObject row;
        row.insert(QStringLiteral("role"), role);
        QCOMPARE(Profile::fromJson(row).isPortalAdmin(), admin);
    }

    void writesKeys_data()
    {
        QTest::addColumn<Profile>("profile");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("defaults: only the always-written keys") << Profile{} << kAlwaysWritten;
        QTest::newRow("every field") << fullProfile() << kAlwaysWritten + kWrittenWhenPresent;
        QTest::newRow("blank language left out")
            << edited([](Profile &p) { p.interfaceLocale = "  "; }) << kAlwaysWritten;
        // An empty text is a present value for gender, so the key stays. Compare the blank
        // language one row up, whose key disappears.
        QTest::newRow("blank gender still written")
            << edited([](Profile &p) { p.gender = ""; }) << kAlwaysWritten + QStringList{"gender"};
        // Takes one optional field away from a full profile to show that its key goes alone and
        // does not take the other optional keys with it.
        Profile withoutGender = fullProfile();
        withoutGender.gender.reset();
        QStringList keysWithoutGender = kAlwaysWritten + kWrittenWhenPresent;
        keysWithoutGender.removeOne("gender");
        QTest::newRow("gender none left out") << withoutGender << keysWithoutGender;
    }
    void writesKeys()
    {
        QFETCH(Profile, profile);
        QFETCH(QStringList, keys);
        // Both sides are sorted because the set of keys matters, not the order in which the
        // constants list them.
        QCOMPARE(sorted(profile.toJson().keys()), sorted(keys));
    }

    void writesValues()
    {
        const QJsonObject defaults = Profile{}.toJson();
        // For a missing key value() returns an undefined value, and isNull() is false for that.
        // The loop therefore proves both that the keys are present and that they hold null.
        for (const char *key : {"email", "avatar_url", "geo_lat", "geo_lng"})
            QVERIFY2(defaults.value(QLatin1String(key)).isNull(), key);
        // Missing permissions are written as an empty object and not as null, which is why
        // readsRow() adjusts its expectation before comparing the second reading.
        QCOMPARE(defaults.value("subadmin_permissions"), QJsonValue(QJsonObject()));
        QCOMPARE(defaults.value("vehicle_defaults"), QJsonValue(QJsonObject()));
        QCOMPARE(defaults.value("call_allowlist"), QJsonValue(QJsonArray()));
        QCOMPARE(defaults.value("call_visibility"), QJsonValue("all"));
        QCOMPARE(defaults.value("birth_date"), QJsonValue("1970-01-01"));
        QCOMPARE(defaults.value("experience"), QJsonValue("beginner"));
        QCOMPARE(defaults.value("role"), QJsonValue("user"));

        const QJsonObject full = fullProfile().toJson();
        QCOMPARE(full, jsonObject(kFullRow));
        QCOMPARE(full.value("call_visibility"), QJsonValue("selected"));
        // Hidden needs its own check, since the defaults cover "all" and the full profile covers
        // "selected".
        QCOMPARE(
            edited([](Profile &p) { p.callVisibility = CallVisibility::Hidden; }).toJson().value("call_visibility"),
            QJsonValue("hidden"));
    }

    // Visibility travels as int, so the comparison works on plain numbers. Reading and writing
    // back normalises the text: "\thidden " returns as "hidden", and "SELECTED", which is not
    // recognised, returns as "all".
    void callVisibilityStorage_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("visibility");
        QTest::addColumn<QString>("written");
        QTest::newRow("all") << "all" << int(CallVisibility::All) << "all";
        QTest::newRow("selected") << "selected" << int(CallVisibility::Selected) << "selected";
        QTest::newRow("hidden padded") << "\thidden " << int(CallVisibility::Hidden) << "hidden";
        QTest::newRow("empty") << "" << int(CallVisibility::All) << "all";
        QTest::newRow("SELECTED") << "SELECTED" << int(CallVisibility::All) << "all";
    }
    void callVisibilityStorage()
    {
        QFETCH(QString, stored);
        QFETCH(int, visibility);
        QFETCH(QString, written);
        const CallVisibility read = verta::profile::callVisibilityFromStorage(stored);
        QCOMPARE(int(read), visibility);
        QCOMPARE(verta::profile::callVisibilityToStorage(read), written);
    }

    // The two profiles disagree in each group of fields, so every check can tell which side won.
    // Role is the clearest case: the incoming "super_admin" must lose to the stored "admin".
    void mergesOverExisting()
    {
        const Profile existing = fullProfile();
        Profile incoming;
        incoming.id = "new-id";
        incoming.firstName = "Ann";
        incoming.nickname = "ann";
        incoming.agreedToTerms = true;
        incoming.role = "super_admin";
        incoming.interfaceLocale = "en";
        incoming.callVisibility = CallVisibility::Hidden;
        incoming.callAvailable = false;
        incoming.passportNumber = "999";

        const Profile merged = Profile::mergeWithExisting(existing, incoming);
        // The member's own fields come from the incoming profile, an empty middle name included.
        QCOMPARE(merged.id, QString("new-id"));
        QCOMPARE(merged.firstName, QString("Ann"));
        // The incoming profile sets no last name, and its empty text still replaces the stored
        // one. A caller has to pass these fields complete, because an unset one erases what was
        // stored.
        QCOMPARE(merged.lastName, QString());
        QCOMPARE(merged.middleName, std::nullopt);
        QCOMPARE(merged.birthDate, QString("1970-01-01"));
        QCOMPARE(merged.nickname, QString("ann"));
        QCOMPARE(merged.experience, QString("beginner"));
        QCOMPARE(merged.agreedToTerms, true);
        QCOMPARE(merged.agreedToSafety, false);
        QCOMPARE(merged.agreedToPhoto, false);
        // Optional fields: incoming where it has one, else the stored one.
        QCOMPARE(merged.passportNumber, std::optional<QString>("999"));
        QCOMPARE(merged.email, existing.email);
        QCOMPARE(merged.avatarUrl, existing.avatarUrl);
        QCOMPARE(merged.geoLat, existing.geoLat);
        QCOMPARE(merged.geoLng, existing.geoLng);
        QCOMPARE(merged.gender, existing.gender);
        QCOMPARE(merged.passportSeries, existing.passportSeries);
        QCOMPARE(merged.region, existing.region);
        QCOMPARE(merged.vehicleDefaults, existing.vehicleDefaults);
        // Administration's and the call settings' columns stay as stored.
        QCOMPARE(merged.role, QString("admin"));
        QCOMPARE(merged.isAuthor, true);
        QCOMPARE(merged.agreedToRules, true);
        QCOMPARE(merged.subadminPermissions, existing.subadminPermissions);
        QCOMPARE(merged.interfaceLocale, existing.interfaceLocale);
        QCOMPARE(merged.callAvailable, true);
        QCOMPARE(merged.callVisibility, CallVisibility::Selected);
        QCOMPARE(merged.callAllowlist, existing.callAllowlist);
        QCOMPARE(merged.callNotifyBackgroundOnly, true);

        // Vehicle defaults are replaced as a whole when the incoming profile has them. The result
        // holds just the new brand; the stored vehicle_year of 1989 is not carried over.
        incoming.vehicleDefaults = jsonObject(R"({"vehicle_brand": "Нива"})");
        QCOMPARE(Profile::mergeWithExisting(existing, incoming).vehicleDefaults, incoming.vehicleDefaults);
    }

    void replacesCallSettings_data()
    {
        QTest::addColumn<int>("visibility");
        QTest::addColumn<bool>("available");
        QTest::newRow("all") << int(CallVisibility::All) << true;
        QTest::newRow("selected") << int(CallVisibility::Selected) << true;
        QTest::newRow("hidden") << int(CallVisibility::Hidden) << false;
    }
    void replacesCallSettings()
    {
        QFETCH(int, visibility);
        QFETCH(bool, available);
        Profile before = fullProfile();
        // Starts from the opposite of the expected value, so the check below passes only if
        // availability is set from the visibility. Hidden gives false, the other two give true.
        before.callAvailable = !available;
        const QStringList allowlist{"u-9"};
        const Profile after = before.withCallSettings(CallVisibility(visibility), allowlist);
        QCOMPARE(int(after.callVisibility), visibility);
        QCOMPARE(after.callAllowlist, allowlist);
        QCOMPARE(after.callAvailable, available);
        // The full profile has this flag on, so false here means that new call settings reset it.
        QCOMPARE(after.callNotifyBackgroundOnly, false);
        // Puts the four call fields back to their former values. If the result equals the starting
        // profile, nothing outside them was touched.
        Profile rest = after;
        rest.callVisibility = before.callVisibility;
        rest.callAllowlist = before.callAllowlist;
        rest.callAvailable = before.callAvailable;
        rest.callNotifyBackgroundOnly = before.callNotifyBackgroundOnly;
        QCOMPARE(rest, before);
    }

    // The count goes up to 12. A default profile already scores 1, because its birth date
    // "1970-01-01" is a non-empty text, and so the row with four fields set expects 5.
    void countsApplicationFields_data()
    {
        QTest::addColumn<Profile>("profile");
        QTest::addColumn<int>("filled");
        QTest::newRow("defaults: only the birth date") << Profile{} << 1;
        QTest::newRow("every field") << fullProfile() << 12;
        QTest::newRow("name, phone, birth date and city") << edited([](Profile &p) {
            p.lastName = "Серикова";
            p.firstName = "Айгуль";
            p.phone = "+7701";
            p.city = "Алматы";
        }) << 5;
        // Blank texts and the stored placeholder count as empty, with blanks around the
        // placeholder ignored. The birth date is overwritten as well; with its default left in
        // place the result would be 1.
        QTest::newRow("placeholder and blank texts are unset") << edited([](Profile &p) {
            p.lastName = " Не указано ";
            p.firstName = "   ";
            p.birthDate = "Не указано";
            p.gender = "";
            p.country = "Не указано";
        }) << 0;
        // The birth date is cleared first so that its default does not add 1 and hide whether one
        // of the following fields is counted.
        QTest::newRow("fields not counted") << edited([](Profile &p) {
            p.birthDate = "";
            p.middleName = "М";
            p.passportDate = "2015-06-01";
            p.sportsRank = "КМС";
            p.region = "Юг";
            p.vehicleDefaults = jsonObject(R"({"vehicle_brand": "УАЗ"})");
        }) << 0;
    }
    void countsApplicationFields()
    {
        QFETCH(Profile, profile);
        QFETCH(int, filled);
        QCOMPARE(profile.applicationProfileFilledCount(), filled);
    }

    void fallbackForSignedInUser_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("name");
        QTest::newRow("local part") << "rider.one@example.kz"
                                    << "rider.one";
        // The part before the @ is " rider ", which is trimmed for the name. The e-mail itself is
        // expected unchanged, with its leading blank.
        QTest::newRow("padded local part") << " rider @example.kz"
                                           << "rider";
        QTest::newRow("no e-mail") << ""
                                   << "";
    }
    void fallbackForSignedInUser()
    {
        QFETCH(QString, email);
        QFETCH(QString, name);
        verta::supabase::User user;
        user.id = "user-1";
        user.email = email;
        const Profile p = Profile::fallbackForUser(user);

        Profile expected;
        expected.id = "user-1";
        // Without an e-mail the field stays none, which is not equal to an optional holding an
        // empty text. Name and nickname are plain texts and are simply empty.
        if (!email.isEmpty())
            expected.email = email;
        expected.firstName = name;
        expected.nickname = name;
        expected.callAvailable = true;
        QCOMPARE(p, expected);
        QCOMPARE(p.role, QString("user"));
        QCOMPARE(p.birthDate, QString("1970-01-01"));
    }

    // The placeholder may itself be stored in a profile, in Russian whatever the language of the
    // interface. It is treated like a missing value and shown in the requested language, so " Не
    // указано" appears as "Not specified" in English.
    void displaysFieldValues_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("value trimmed") << "ru" << std::optional<QString>("  Алматы ") << "Алматы";
        QTest::newRow("none ru") << "ru" << std::optional<QString>() << "Не указано";
        QTest::newRow("blank kk") << "kk" << std::optional<QString>(" \t") << "Көрсетілмеген";
        QTest::newRow("stored placeholder en") << "en" << std::optional<QString>(" Не указано") << "Not specified";
        QTest::newRow("value en") << "en" << std::optional<QString>("B") << "B";
    }
    void displaysFieldValues()
    {
        QFETCH(QString, locale);
        QFETCH(std::optional<QString>, value);
        QFETCH(QString, shown);
        QCOMPARE(verta::profile::profileFieldForDisplay(verta::l10n::lookupAppLocalizations(locale), value), shown);
    }
};

// The generated meta-object code included below needs the complete class, so it has to come after
// the definition. A Q_OBJECT class declared in a .cpp file does not link without it.
VERTA_TEST_CLASS(ProfileRecordTest)
#include "tst_profile_record.moc"
