/*
 * Pins down how portal registrations are read from and written to JSON, and how a filled form
 * becomes participant data, sign-up metadata and a profile. Most tests are tables whose rows give
 * an input and the whole expected record or object, so an unexpected field fails as well as a
 * missing one. The sample form exists twice, as a filled draft and as JSON text, and the two have
 * to be changed together. The toString() overloads are there for Qt Test, which calls them to
 * print values that differ.
 */
#include "features/profile/domain/profile.h"
#include "features/registrations/domain/race_registration.h"
#include "features/registrations/domain/registration_draft.h"
#include "features/registrations/domain/registration_errors.h"
#include "platform/supabase/supabase_session.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace verta::registrations;
using verta::profile::CallVisibility;
using verta::profile::Profile;

// These types are used as table columns. The macro has to stand outside any namespace, so the
// names are written in full.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(verta::registrations::RaceType)
Q_DECLARE_METATYPE(verta::registrations::RegistrationStatus)
Q_DECLARE_METATYPE(verta::registrations::RaceRegistration)
Q_DECLARE_METATYPE(verta::registrations::RegistrationDraft)

namespace verta::registrations {
// Qt Test finds this overload through the argument's namespace, so it must stay in that of
// RaceRegistration. toJson() leaves out created_at and an empty id; both are added under bracketed
// keys, or records that differ only there would print alike. Qt Test frees the returned text.
char *toString(const RaceRegistration &r)
{
    QJsonObject shown = r.toJson();
    shown.insert(QStringLiteral("(id)"), r.id);
    // An unset time prints as null, which tells it apart from an empty text.
    shown.insert(QStringLiteral("(created_at)"), r.createdAt ? QJsonValue(*r.createdAt) : QJsonValue());
    return QTest::toString(QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact)));
}
char *toString(RaceType t)
{
    return QTest::toString(t.value());
}
char *toString(RegistrationStatus s)
{
    return QTest::toString(s.value());
}
} // namespace verta::registrations

namespace {

// QJsonObject keeps its keys sorted, so two objects with the same content give the same text
// whatever order they were filled in.
QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A broken fixture stops the whole run. Without the check it would turn into an empty object,
// which several rows use as valid input.
QJsonObject parse(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", json);
    return doc.object();
}

const QString kUser = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");

// A form with neither middle name nor event id; the tests that need them add them. Its e-mail
// differs from the account's, and one of the three consents is false, so a mix-up with either
// neighbour shows.
RegistrationDraft filledDraft()
{
    return RegistrationDraft{
        .email = QStringLiteral("typed@example.com"),
        .raceType = RaceType::Dravon,
        .eventSlug = QStringLiteral("brakmoor-cup"),
        .eventTitle = QStringLiteral("Кубок Бракмора, 1 этап"),
        .firstName = QStringLiteral("Мария"),
        .lastName = QStringLiteral("Иванова"),
        .middleName = std::nullopt,
        .phone = QStringLiteral("+7 701 000 0002"),
        .birthDate = QStringLiteral("1993-09-30"),
        .city = QStringLiteral("Астана"),
        .nickname = QStringLiteral("maria_trail"),
        .experience = QStringLiteral("amateur"),
        .emergencyContact = QStringLiteral("Иван"),
        .emergencyPhone = QStringLiteral("+7 701 000 0202"),
        .agreedToTerms = true,
        .agreedToSafety = false,
        .agreedToPhoto = true,
        .directusEventId = std::nullopt,
    };
}

// The answers of filledDraft() as JSON members, without braces so that more can follow. The
// e-mail, race type and event are not among them.
const char *kAnswers =
    "\"first_name\":\"Мария\",\"last_name\":\"Иванова\",\"phone\":\"+7 701 000 0002\","
    "\"birth_date\":\"1993-09-30\",\"city\":\"Астана\",\"nickname\":\"maria_trail\","
    "\"experience\":\"amateur\",\"emergency_contact\":\"Иван\",\"emergency_phone\":\"+7 701 000 0202\","
    "\"agreed_to_terms\":true,\"agreed_to_safety\":false,\"agreed_to_photo\":true";

// Puts further members after the shared answers, so the argument must be empty or begin with a
// comma. Malformed text would give an empty object and fail the comparison that uses it.
QJsonObject answersWith(const char *more)
{
    const QByteArray text = QByteArray("{") + kAnswers + more + "}";
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// The portal registration records: reading rows, writing them, and the draft's maps.
class TstRegistrationModels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void raceTypeFromValue_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<RaceType>("expected");
        QTest::newRow("ulvenar") << std::optional<QString>("ulvenar") << RaceType(RaceType::Ulvenar);
        QTest::newRow("brakmoor") << std::optional<QString>("brakmoor") << RaceType(RaceType::Brakmoor);
        QTest::newRow("dravon") << std::optional<QString>("dravon") << RaceType(RaceType::Dravon);
        QTest::newRow("unknown") << std::optional<QString>("unknown") << RaceType(RaceType::Unknown);
        // The match is exact, with neither case folding nor trimming. A near miss reads as Unknown
        // and raises no error.
        QTest::newRow("capital letter") << std::optional<QString>("Brakmoor") << RaceType(RaceType::Unknown);
        QTest::newRow("blanks around") << std::optional<QString>(" brakmoor ") << RaceType(RaceType::Unknown);
        // A race type also has a slug and a label, but only the stored text is recognised:
        // "dravon" matches, "dravon-race" and "DravonRace" do not.
        QTest::newRow("the slug is not the value")
            << std::optional<QString>("dravon-race") << RaceType(RaceType::Unknown);
        QTest::newRow("the label is not the value")
            << std::optional<QString>("DravonRace") << RaceType(RaceType::Unknown);
        QTest::newRow("empty") << std::optional<QString>("") << RaceType(RaceType::Unknown);
        // No value at all is accepted too and gives the same member as unrecognised text.
        QTest::newRow("none") << std::optional<QString>() << RaceType(RaceType::Unknown);
    }
    void raceTypeFromValue()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(RaceType, expected);
        QCOMPARE(RaceType::fromValue(text), expected);
    }

    void statusFromValue_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<RegistrationStatus>("expected");
        QTest::newRow("pending") << std::optional<QString>("pending")
                                 << RegistrationStatus(RegistrationStatus::Pending);
        QTest::newRow("approved") << std::optional<QString>("approved")
                                  << RegistrationStatus(RegistrationStatus::Approved);
        QTest::newRow("rejected") << std::optional<QString>("rejected")
                                  << RegistrationStatus(RegistrationStatus::Rejected);
        QTest::newRow("cancelled") << std::optional<QString>("cancelled")
                                   << RegistrationStatus(RegistrationStatus::Cancelled);
        // Statuses are matched as strictly as race types, capital letters included.
        QTest::newRow("capitalised") << std::optional<QString>("Approved")
                                     << RegistrationStatus(RegistrationStatus::Unknown);
        QTest::newRow("other text") << std::optional<QString>("waiting")
                                    << RegistrationStatus(RegistrationStatus::Unknown);
        // A missing status does not count as pending; it reads as Unknown.
        QTest::newRow("none") << std::optional<QString>() << RegistrationStatus(RegistrationStatus::Unknown);
    }
    void statusFromValue()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(RegistrationStatus, expected);
        QCOMPARE(RegistrationStatus::fromValue(text), expected);
    }

    // Every member reads back from its own stored text.
    void storedTextsReadBack()
    {
        QStringList raceValues;
        for (const RaceType type : RaceType::values()) {
            QCOMPARE(RaceType::fromValue(type.value()), type);
            raceValues << type.value();
        }
        // Fixes both the order of values() and the texts themselves. Rows already stored hold
        // these texts, so a changed one would make them read as Unknown.
        QCOMPARE(raceValues, (QStringList{"ulvenar", "brakmoor", "dravon", "unknown"}));
        for (const RegistrationStatus status : RegistrationStatus::values())
            QCOMPARE(RegistrationStatus::fromValue(status.value()), status);
        // The four statuses with a meaning plus Unknown; a new member has to be counted here.
        QCOMPARE(RegistrationStatus::values().size(), 5);
    }

    void fromJson_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<RaceRegistration>("expected");

        // Both user columns are filled and auth_user_id wins, giving "u-1" and not "u-old". The
        // key "extra" is ignored.
        QTest::newRow("full row") << parse(
            "{\"id\":\"r-1\",\"email\":\"maria@example.com\",\"auth_user_id\":\"u-1\",\"user_id\":\"u-old\","
            "\"race_type\":\"brakmoor\",\"event_slug\":\"brakmoor-cup\",\"event_title\":\"Кубок\","
            "\"status\":\"approved\",\"email_verified\":true,\"participant_data\":{\"city\":\"Астана\"},"
            "\"created_at\":\"2026-01-02T03:04:05Z\",\"extra\":1}")
                                  << RaceRegistration{.id = "r-1",
                                                      .email = "maria@example.com",
                                                      .authUserId = QString("u-1"),
                                                      .raceType = RaceType::Brakmoor,
                                                      .eventSlug = QString("brakmoor-cup"),
                                                      .eventTitle = QString("Кубок"),
                                                      .status = RegistrationStatus::Approved,
                                                      .emailVerified = true,
                                                      .participantData = QJsonObject{{"city", "Астана"}},
                                                      .createdAt = QString("2026-01-02T03:04:05Z")};
        // A row without any keys is no error: it gives the default record, with unknown race type
        // and status and no optional values.
        QTest::newRow("empty row") << QJsonObject() << RaceRegistration{};
        // A JSON null counts as a missing key for texts, enumerated values and participant data
        // alike.
        QTest::newRow("nulls") << parse("{\"id\":null,\"email\":null,\"auth_user_id\":null,\"race_type\":null,"
                                        "\"event_slug\":null,\"status\":null,\"participant_data\":null}")
                               << RaceRegistration{};
        // The capital letter in "Brakmoor" makes the race type Unknown, which is why the expected
        // record names none.
        QTest::newRow("older user_id column")
            << parse("{\"id\":\"r-2\",\"user_id\":\"u-old\",\"race_type\":\"Brakmoor\",\"status\":\"pending\"}")
            << RaceRegistration{.id = "r-2", .authUserId = QString("u-old"), .status = RegistrationStatus::Pending};
        // The fallback looks at the value, not at the presence of the key: a null auth_user_id
        // still lets user_id in.
        QTest::newRow("null auth_user_id falls back too") << parse("{\"auth_user_id\":null,\"user_id\":\"u-old\"}")
                                                          << RaceRegistration{.authUserId = QString("u-old")};
        // 42 and 7 become the texts "42" and "7". Blanks are kept, so " ulvenar" matches no race
        // type, and an empty slug stays a present but empty text instead of becoming unset.
        QTest::newRow("numbers as their digits, no trimming")
            << parse("{\"id\":42,\"email\":\" Maria@Example.com \",\"auth_user_id\":7,\"event_slug\":\"\","
                     "\"event_title\":\"  \",\"race_type\":\" ulvenar\"}")
            << RaceRegistration{.id = "42",
                                .email = " Maria@Example.com ",
                                .authUserId = QString("7"),
                                .eventSlug = QString(""),
                                .eventTitle = QString("  ")};
        // Text that happens to contain JSON is not parsed. Participant data in any form but an
        // object is dropped, and the rest of the row is still read.
        QTest::newRow("participant data not a map")
            << parse("{\"participant_data\":\"{\\\"city\\\":\\\"x\\\"}\"}") << RaceRegistration{};
        QTest::newRow("participant data a list")
            << parse("{\"participant_data\":[{\"city\":\"x\"}]}") << RaceRegistration{};
    }
    void fromJson()
    {
        QFETCH(QJsonObject, row);
        QFETCH(RaceRegistration, expected);
        QCOMPARE(RaceRegistration::fromJson(row), expected);
        // The same row as a variant map must give the same record, numbers and nulls included.
        QCOMPARE(RaceRegistration::fromMap(row.toVariantMap()), expected);
    }

    void emailVerifiedFlag_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("expected");
        // The flag is true for true and 1 and for the same two written as text. It is not a test
        // for non-zero, as 2 shows, and the text is matched by case, so "TRUE" is false.
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("\"true\"") << QJsonValue("true") << true;
        QTest::newRow("1") << QJsonValue(1) << true;
        QTest::newRow("\"1\"") << QJsonValue("1") << true;
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("\"TRUE\"") << QJsonValue("TRUE") << false;
        QTest::newRow("\"yes\"") << QJsonValue("yes") << false;
        QTest::newRow("2") << QJsonValue(2) << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
        // Undefined serves as a marker for a row that lacks the key.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void emailVerifiedFlag()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, expected);
        QJsonObject row;
        // The marker is not inserted, so this case really reads a row without email_verified.
        if (!value.isUndefined())
            row.insert("email_verified", value);
        QCOMPARE(RaceRegistration::fromJson(row).emailVerified, expected);
    }

    void toJson_data()
    {
        QTest::addColumn<RaceRegistration>("registration");
        QTest::addColumn<QJsonObject>("expected");

        // The empty id is left out, and created_at is left out although it is set. The empty event
        // title is written, because it is present.
        QTest::newRow("a new registration: no id, no created_at")
            << RaceRegistration{.email = "maria@example.com",
                                .authUserId = QString("u-1"),
                                .raceType = RaceType::Ulvenar,
                                .eventSlug = QString("ulvenar"),
                                .eventTitle = QString(""),
                                .status = RegistrationStatus::Pending,
                                .emailVerified = true,
                                .participantData = QJsonObject{{"first_name", "Мария"}},
                                .createdAt = QString("2026-01-01T00:00:00Z")}
            << parse("{\"email\":\"maria@example.com\",\"auth_user_id\":\"u-1\",\"race_type\":\"ulvenar\","
                     "\"event_slug\":\"ulvenar\",\"event_title\":\"\",\"status\":\"pending\",\"email_verified\":true,"
                     "\"participant_data\":{\"first_name\":\"Мария\"}}");
        // Unset optionals and empty participant data produce no keys, while e-mail, race type,
        // status and the verified flag are written even with their default values.
        QTest::newRow("a stored row, nothing optional")
            << RaceRegistration{.id = "r-9"}
            << parse("{\"id\":\"r-9\",\"email\":\"\",\"race_type\":\"unknown\",\"status\":\"unknown\","
                     "\"email_verified\":false}");
    }
    void toJson()
    {
        QFETCH(RaceRegistration, registration);
        QFETCH(QJsonObject, expected);
        QCOMPARE(compact(registration.toJson()), compact(expected));
    }

    // A row read through the older user_id column is written back under auth_user_id.
    void userIdIsWrittenAsAuthUserId()
    {
        const QJsonObject written =
            RaceRegistration::fromJson(parse("{\"id\":\"r-3\",\"user_id\":\"u-old\",\"race_type\":\"dravon\"}"))
                .toJson();
        QCOMPARE(written.value("auth_user_id").toString(), QStringLiteral("u-old"));
        QVERIFY(!written.contains("user_id"));
        QCOMPARE(written.value("race_type").toString(), QStringLiteral("dravon"));
    }

    void cabinetTitle_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("expected");
        QTest::newRow("event title") << parse("{\"race_type\":\"ulvenar\",\"event_title\":\"Ночной спринт\"}")
                                     << QStringLiteral("Ночной спринт");
        // Only an empty title gives way to the portal's label. A single space is not empty, so it
        // is shown as it stands.
        QTest::newRow("blank title is kept")
            << parse("{\"race_type\":\"ulvenar\",\"event_title\":\" \"}") << QStringLiteral(" ");
        QTest::newRow("empty title: the portal")
            << parse("{\"race_type\":\"ulvenar\",\"event_title\":\"\"}") << QStringLiteral("Ulvenar");
        QTest::newRow("no title: the portal") << parse("{\"race_type\":\"brakmoor\"}") << QStringLiteral("Brakmoor");
        QTest::newRow("dravon's label") << parse("{\"race_type\":\"dravon\"}") << QStringLiteral("DravonRace");
        // A missing race type and an unrecognised one both read as Unknown, so they share this
        // label.
        QTest::newRow("no race type") << QJsonObject() << QStringLiteral("Неизвестный портал");
        QTest::newRow("capitalised race type")
            << parse("{\"race_type\":\"Brakmoor\"}") << QStringLiteral("Неизвестный портал");
    }
    void cabinetTitle()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, expected);
        QCOMPARE(RaceRegistration::fromJson(row).cabinetTitle(), expected);
    }

    void draftMaps_data()
    {
        QTest::addColumn<RegistrationDraft>("draft");
        QTest::addColumn<QJsonObject>("participant");
        QTest::addColumn<QJsonObject>("metadata");

        // What the metadata holds beyond the answers: the race type and the event. The participant
        // map must not contain them.
        const char *raceKeys = ",\"race_type\":\"dravon\",\"event_slug\":\"brakmoor-cup\","
                               "\"event_title\":\"Кубок Бракмора, 1 этап\"";
        RegistrationDraft plain = filledDraft();
        // An unset middle name and an unset event id leave no key in either map.
        QTest::newRow("no middle name, no event id") << plain << answersWith("") << answersWith(raceKeys);

        RegistrationDraft withMiddle = filledDraft();
        withMiddle.middleName = QStringLiteral("Петровна");
        // The padded id has to arrive as "3" in both maps.
        withMiddle.directusEventId = QStringLiteral("  3 ");
        // The joined byte array is a temporary that lives to the end of this statement, so the
        // pointer from constData() stays valid while answersWith() reads it.
        QTest::newRow("middle name and a padded event id")
            << withMiddle << answersWith(",\"middle_name\":\"Петровна\",\"directus_event_id\":\"3\"")
            << answersWith(QByteArray(",\"middle_name\":\"Петровна\"")
                               .append(raceKeys)
                               .append(",\"directus_event_id\":\"3\"")
                               .constData());

        RegistrationDraft blankId = filledDraft();
        // An empty middle name is a given value and is written, unlike an unset one. For the event
        // id there is no such difference: a blank one is left out.
        blankId.middleName = QString();
        blankId.directusEventId = QStringLiteral("   ");
        QTest::newRow("empty middle name kept, blank event id left out")
            << blankId << answersWith(",\"middle_name\":\"\"")
            << answersWith(QByteArray(",\"middle_name\":\"\"").append(raceKeys).constData());

        // A draft nobody filled in still writes its keys: empty texts, false consents, race type
        // "unknown", and "beginner" as the experience.
        RegistrationDraft bare;
        QTest::newRow("an empty form")
            << bare
            << parse(
                   "{\"first_name\":\"\",\"last_name\":\"\",\"phone\":\"\",\"birth_date\":\"\",\"city\":\"\","
                   "\"nickname\":\"\",\"experience\":\"beginner\",\"emergency_contact\":\"\",\"emergency_phone\":\"\","
                   "\"agreed_to_terms\":false,\"agreed_to_safety\":false,\"agreed_to_photo\":false}")
            << parse(
                   "{\"first_name\":\"\",\"last_name\":\"\",\"phone\":\"\",\"birth_date\":\"\",\"city\":\"\","
                   "\"nickname\":\"\",\"experience\":\"beginner\",\"emergency_contact\":\"\",\"emergency_phone\":\"\","
                   "\"agreed_to_terms\":false,\"agreed_to_safety\":false,\"agreed_to_photo\":false,"
                   "\"race_type\":\"unknown\",\"event_slug\":\"\",\"event_title\":\"\"}");
    }
    void draftMaps()
    {
        QFETCH(RegistrationDraft, draft);
        QFETCH(QJsonObject, participant);
        QFETCH(QJsonObject, metadata);
        QCOMPARE(compact(draft.participantData()), compact(participant));
        QCOMPARE(compact(draft.authMetadata()), compact(metadata));
        // Neither map carries the e-mail.
        QVERIFY(!draft.participantData().contains("email"));
        QVERIFY(!draft.authMetadata().contains("email"));
    }

    void hasDirectusEventId_data()
    {
        QTest::addColumn<std::optional<QString>>("id");
        QTest::addColumn<bool>("expected");
        QTest::newRow("none") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>("") << false;
        // Tabs and spaces alone are no id, which agrees with the maps above leaving a blank id
        // out.
        QTest::newRow("blanks") << std::optional<QString>(" \t ") << false;
        QTest::newRow("an id") << std::optional<QString>("12") << true;
        QTest::newRow("a padded id") << std::optional<QString>(" 12 ") << true;
    }
    void hasDirectusEventId()
    {
        QFETCH(std::optional<QString>, id);
        QFETCH(bool, expected);
        // Everything else keeps its default, so the answer depends on the id alone.
        RegistrationDraft draft;
        draft.directusEventId = id;
        QCOMPARE(draft.hasDirectusEventId(), expected);
    }

    void profileFromDraft_data()
    {
        QTest::addColumn<QString>("accountEmail");
        QTest::addColumn<std::optional<QString>>("expectedEmail");
        QTest::newRow("the account's e-mail wins")
            << QStringLiteral("maria.ivanova@example.com") << std::optional<QString>("maria.ivanova@example.com");
        QTest::newRow("no account e-mail: the typed one") << QString() << std::optional<QString>("typed@example.com");
    }
    void profileFromDraft()
    {
        QFETCH(QString, accountEmail);
        QFETCH(std::optional<QString>, expectedEmail);
        verta::supabase::User user;
        user.id = kUser;
        user.email = accountEmail;
        RegistrationDraft draft = filledDraft();
        draft.middleName = QStringLiteral("Петровна");
        // The expected profile has no place for the event id, so setting it here must make no
        // difference.
        draft.directusEventId = QStringLiteral("3");

        const Profile p = draft.profileFor(user);
        // Starts from a default profile, so a field that is not assigned below has to come out of
        // profileFor() with its default.
        Profile expected;
        expected.id = kUser;
        expected.email = expectedEmail;
        expected.firstName = draft.firstName;
        expected.lastName = draft.lastName;
        expected.middleName = draft.middleName;
        expected.phone = draft.phone;
        expected.birthDate = draft.birthDate;
        expected.city = draft.city;
        expected.nickname = draft.nickname;
        expected.experience = draft.experience;
        expected.emergencyContact = draft.emergencyContact;
        expected.emergencyPhone = draft.emergencyPhone;
        expected.agreedToTerms = true;
        expected.agreedToSafety = false;
        expected.agreedToPhoto = true;
        expected.agreedToRules = true; // the terms count as the rules
        // True although filledDraft() sets nothing of the kind.
        expected.callAvailable = true;
        // Comes before the plain equality because a failure here prints both texts. The equality
        // then covers whatever toJson() may leave out.
        QCOMPARE(compact(p.toJson()), compact(expected.toJson()));
        QVERIFY(p == expected);
        // These defaults are spelled out because the comparison above could not notice a change in
        // them: both sides would change together.
        QCOMPARE(p.role, QStringLiteral("user"));
        QCOMPARE(p.callVisibility, CallVisibility::All);
        QVERIFY(!p.isAuthor && !p.callNotifyBackgroundOnly && p.vehicleDefaults.isEmpty() && !p.gender);
    }

    void duplicateErrorText()
    {
        // Held by reference, since instance() hands out an existing object.
        const RegistrationAlreadyExistsException &error = RegistrationAlreadyExistsException::instance();
        QCOMPARE(error.text(), QStringLiteral("Вы уже зарегистрированы на это событие"));
        // make_exception_ptr() copies the object under its declared type, so errorText() receives
        // the derived exception and not just its base part.
        QCOMPARE(verta::errorText(std::make_exception_ptr(error)),
                 QStringLiteral("Вы уже зарегистрированы на это событие"));
        // Code that catches AppException has to catch this error as well.
        QVERIFY(dynamic_cast<const verta::AppException *>(&error));
    }
};

VERTA_TEST_CLASS(TstRegistrationModels)
#include "tst_registration_models.moc"
