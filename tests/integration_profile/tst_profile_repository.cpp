#include <QtTest>

#include "await_task.h"
#include "features/profile/data/profile_repository.h"
#include "platform/errors/errors.h"
#include "platform/http/http_client.h"
#include "profile_fixture.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace verta;
using namespace verta::profile;
using testing::await;
using testing::awaitFailure;
using testing::kAlexey;
using testing::kMaria;
using testing::kSergey;

namespace {
// Gives the JSON of the latest POST to the profiles table, or an empty object when none was
// recorded. An empty object also satisfies a "does not contain" check, so callers need some other
// proof that a write took place.
QJsonObject lastWriteBody(const standin::StandinServer &server)
{
    const auto writes = server.requests("POST", QStringLiteral("/supabase/rest/v1/profiles"));
    return writes.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(writes.last().body).object();
}
} // namespace

// The repository against the stand-in's `profiles` table and `avatars` bucket.
class TstProfileRepository : public QObject {
    Q_OBJECT

    testing::ProfileStandin m_standin;
    ProfileRepository m_repo;

private Q_SLOTS:
    // Qt Test runs initTestCase once for the class, but init before each test function and again
    // before each data row.
    void initTestCase() { m_standin.start(this); }
    void init() { m_standin.resetAll(); }

    // Covers one column of each kind: text, optional text, enum, list and number. A column without
    // a value shows up as an empty optional, as middleName does, not as empty text.
    void readsTheMembersRow()
    {
        m_standin.signIn(kMaria);
        const std::optional<Profile> maria = await(m_repo.getByAuthUserId(kMaria));
        QVERIFY(maria);
        QCOMPARE(maria->id, kMaria);
        QCOMPARE(maria->nickname, QStringLiteral("maria_trail"));
        QCOMPARE(maria->interfaceLocale, std::optional<QString>(QStringLiteral("kk")));
        QCOMPARE(maria->callVisibility, CallVisibility::Selected);
        QCOMPARE(maria->callAllowlist, QStringList{kAlexey});
        QCOMPARE(maria->geoLat, std::optional<double>(51.1694));
        QVERIFY(!maria->middleName);
        // A member without a row reads none.
        QCOMPARE(await(m_repo.getByAuthUserId(kSergey)), std::optional<Profile>());
    }

    // Rows the back end holds in odd shapes load with the record's defaults.
    void irregularRowsLoadWithDefaults_data()
    {
        // Pairs a raw table row with the Profile it has to load as. The expected side names just
        // the fields that differ, so the others follow whatever defaults Profile declares.
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<Profile>("expected");

        QTest::newRow("only the id") << QJsonObject{{"id", kMaria}} << Profile{.id = kMaria};
        // Explicit nulls must load exactly as absent columns do: the expected profile is the same
        // as in the row above.
        QTest::newRow("nulls") << QJsonObject{{"id", kMaria},
                                              {"email", QJsonValue::Null},
                                              {"first_name", QJsonValue::Null},
                                              {"birth_date", QJsonValue::Null},
                                              {"role", QJsonValue::Null},
                                              {"is_author", QJsonValue::Null},
                                              {"geo_lat", QJsonValue::Null},
                                              {"call_allowlist", QJsonValue::Null},
                                              {"vehicle_defaults", QJsonValue::Null},
                                              {"interface_locale", QJsonValue::Null}}
                               << Profile{.id = kMaria};
        // Values are converted where they can be and otherwise fall back. The number 42 becomes
        // the text "42", 1 becomes true and "71.5" becomes 71.5, while "55,75" has a comma and
        // leaves geoLat unset. A blank role or locale counts as missing, "yes" does not make an
        // author, and with no nickname column the pseudonym fills nickname.
        QTest::newRow("wrong types and extra columns")
            << QJsonObject{{"id", kMaria},
                           {"first_name", 42},
                           {"role", "   "},
                           {"is_author", "yes"},
                           {"agreed_to_rules", 1},
                           {"geo_lat", "55,75"},
                           {"geo_lng", "71.5"},
                           {"call_allowlist", "not a list"},
                           {"call_visibility", 7},
                           {"vehicle_defaults", QJsonArray{1, 2}},
                           {"subadmin_permissions", 5},
                           {"pseudonym", "old_nick"},
                           {"interface_locale", "  "},
                           {"legacy_column", QJsonObject{{"x", 1}}}}
            << Profile{.id = kMaria, .firstName = "42", .nickname = "old_nick", .agreedToRules = true, .geoLng = 71.5};
    }
    void irregularRowsLoadWithDefaults()
    {
        QFETCH(QJsonObject, row);
        QFETCH(Profile, expected);
        m_standin.rest().setRows(QStringLiteral("profiles"), QJsonArray{row});
        m_standin.signIn(kMaria);
        const std::optional<Profile> loaded = await(m_repo.getByAuthUserId(kMaria));
        QVERIFY(loaded);
        // Comparing the JSON texts first makes a mismatch show the differing content, where the
        // equality check below would report no more than false. That second check still matters
        // for any field toJson leaves out.
        QCOMPARE(QJsonDocument(loaded->toJson()).toJson(), QJsonDocument(expected.toJson()).toJson());
        QVERIFY(*loaded == expected);
    }

    // A failed read must surface as an error and not as "no row", which the caller would see as an
    // empty optional.
    void failedReadIsLoggedAndPassedOn()
    {
        m_standin.signIn(kMaria);
        // Limited to GET on profiles. The body is a database-style error object, and its "code"
        // has to arrive unchanged in error->code(), apart from the HTTP status 500.
        standin::Fault fault = testing::profilesFault("GET");
        fault.status = 500;
        fault.body = QByteArray(R"({"code":"XX000","message":"boom","details":null,"hint":null})");
        m_standin.server().setFault(fault);
        // Has to exist before the call, since the log line is written while the read fails.
        testing::LogCapture log;
        const auto error = awaitFailure<BackendQueryError>(m_repo.getByAuthUserId(kMaria));
        QVERIFY(error);
        QCOMPARE(error->code(), QStringLiteral("XX000"));
        QVERIFY(log.contains(QStringLiteral("[supabase] getByAuthUserId failed: ")));
    }

    // The new row is built from the session alone: the email is copied, and first name and
    // nickname both equal the part of it before the @. Role starts as "user" and calls start as
    // available.
    void ensureCreatesTheMissingRowOnce()
    {
        m_standin.signIn(kSergey);
        const std::optional<Profile> created = await(m_repo.ensureCurrentUserProfile());
        QVERIFY(created);
        QCOMPARE(created->id, kSergey);
        QCOMPARE(created->email, std::optional<QString>(QStringLiteral("sergey.volkov@example.com")));
        QCOMPARE(created->firstName, QStringLiteral("sergey.volkov"));
        QCOMPARE(created->nickname, QStringLiteral("sergey.volkov"));
        QVERIFY(created->callAvailable);
        QCOMPARE(created->role, QStringLiteral("user"));
        // Read from the table itself, so the returned profile cannot merely be a local object that
        // was never stored.
        const QJsonObject stored = m_standin.row(kSergey);
        QCOMPARE(stored.value("first_name").toString(), QStringLiteral("sergey.volkov"));
        QCOMPARE(m_standin.profileWrites(), 1);

        // With a row and no profile given, nothing is written.
        const std::optional<Profile> again = await(m_repo.ensureCurrentUserProfile());
        QVERIFY(again);
        QVERIFY(*again == *created);
        QCOMPARE(m_standin.profileWrites(), 1);
    }

    // Passing a profile does not stand in for a session: its id is not used to write a row, and
    // the result is an empty optional instead of an error.
    void ensureWithoutSessionGivesNone()
    {
        QCOMPARE(await(m_repo.ensureCurrentUserProfile(Profile{.id = kMaria})), std::optional<Profile>());
        QCOMPARE(m_standin.profileWrites(), 0);
    }

    // A registration's profile over the stored row keeps what only administration or the member's
    // settings decide.
    void ensureMergesOverTheStoredRow()
    {
        m_standin.signIn(kAlexey);
        // Each field here differs from the stored row, so the checks below can tell which side
        // won. First name and city come from the incoming profile. Role stays "admin" against
        // "user", the locale stays "ru" against "en", and a false agreedToRules does not take back
        // a consent already stored.
        const Profile incoming{.id = kAlexey,
                               .firstName = QStringLiteral("Алёша"),
                               .city = QStringLiteral("Талдыкорган"),
                               .role = QStringLiteral("user"),
                               .isAuthor = false,
                               .agreedToRules = false,
                               .interfaceLocale = QStringLiteral("en"),
                               .callVisibility = CallVisibility::Hidden};
        const std::optional<Profile> stored = await(m_repo.ensureCurrentUserProfile(incoming));
        QVERIFY(stored);
        QCOMPARE(stored->firstName, QStringLiteral("Алёша"));
        QCOMPARE(stored->city, QStringLiteral("Талдыкорган"));
        QCOMPARE(stored->role, QStringLiteral("admin"));
        QVERIFY(stored->isAuthor);
        QVERIFY(stored->agreedToRules);
        QCOMPARE(stored->interfaceLocale, std::optional<QString>(QStringLiteral("ru")));
        QCOMPARE(stored->callVisibility, CallVisibility::All);
        // Vehicle defaults and gender are not set in the incoming profile at all, so they test the
        // other half of the merge: a missing value must not wipe a stored one.
        QCOMPARE(stored->vehicleDefaults.value("vehicle_brand").toString(), QStringLiteral("Toyota"));
        QCOMPARE(stored->gender, std::optional<QString>(QStringLiteral("male")));
    }

    // The member's own write never carries the administration columns and leaves the device-token
    // columns of the row alone.
    void upsertKeepsAdministrationAndTokenColumns()
    {
        m_standin.signIn(kMaria);
        // Puts tokens in the row first, so a write that replaced the whole row would visibly lose
        // them.
        m_standin.updateRow(kMaria, {{"fcm_token", "device-token-1"}, {"fcm_platform", "android"}});
        Profile mine = *await(m_repo.getByAuthUserId(kMaria));
        mine.city = QStringLiteral("Павлодар");
        // These three fields now differ from the row. If one leaked into the request, both the
        // body check and the stored values would show it.
        mine.role = QStringLiteral("super_admin");
        mine.isAuthor = true;
        mine.subadminPermissions = QJsonObject{{"news", true}};
        // The result is the row as stored, not the argument handed back: mine says "super_admin",
        // stored says "user".
        const Profile stored = await(m_repo.upsert(mine));

        const QJsonObject body = lastWriteBody(m_standin.server());
        // Finding the new city proves that a body was recorded; on an empty object the loop below
        // would pass without testing anything.
        QCOMPARE(body.value("city").toString(), QStringLiteral("Павлодар"));
        // Uses the key list of Profile itself, so a column added to that list is covered here
        // without a change to the test.
        for (const QString &key : Profile::administrationOnlyKeys())
            QVERIFY2(!body.contains(key), qPrintable(key));
        QCOMPARE(stored.city, QStringLiteral("Павлодар"));
        QCOMPARE(stored.role, QStringLiteral("user"));
        QVERIFY(!stored.isAuthor);
        const QJsonObject row = m_standin.row(kMaria);
        QCOMPARE(row.value("role").toString(), QStringLiteral("user"));
        QCOMPARE(row.value("fcm_token").toString(), QStringLiteral("device-token-1"));
        QCOMPARE(row.value("fcm_platform").toString(), QStringLiteral("android"));
    }

    // An unset optional field keeps its column; one named as cleared is written as null.
    void upsertClearsOnlyNamedColumns()
    {
        // Two writes of the same profile, with gender and region unset in both. The first names no
        // cleared columns and must change neither; the second names gender and so must clear that
        // one, while region keeps its stored text.
        m_standin.signIn(kAlexey);
        Profile mine = *await(m_repo.getByAuthUserId(kAlexey));
        mine.gender.reset();
        mine.region.reset();
        await(m_repo.upsert(mine));
        QCOMPARE(m_standin.row(kAlexey).value("gender").toString(), QStringLiteral("male"));

        // Naming a column as cleared is no way round the protected ones: role and fcm_token are
        // dropped from the list, and only gender is written as null.
        const Profile stored = await(m_repo.upsert(
            mine, QStringList{QStringLiteral("gender"), QStringLiteral("role"), QStringLiteral("fcm_token")}));
        QVERIFY(!stored.gender);
        QCOMPARE(stored.region, std::optional<QString>(QStringLiteral("Алматинская область")));
        const QJsonObject row = m_standin.row(kAlexey);
        // isNull is true for a real JSON null and false for a missing key, so this also shows that
        // the column is still in the row.
        QVERIFY(row.value("gender").isNull());
        QCOMPARE(row.value("role").toString(), QStringLiteral("admin"));
        const QJsonObject body = lastWriteBody(m_standin.server());
        QVERIFY(!body.contains("role"));
        QVERIFY(!body.contains("fcm_token"));
    }

    // The second row is checked because an update without an id filter would change the locale of
    // other members too.
    void setInterfaceLocaleWritesTheColumn()
    {
        m_standin.signIn(kMaria);
        await(m_repo.setInterfaceLocale(kMaria, QStringLiteral("en")));
        QCOMPARE(m_standin.row(kMaria).value("interface_locale").toString(), QStringLiteral("en"));
        QCOMPARE(m_standin.row(kAlexey).value("interface_locale").toString(), QStringLiteral("ru"));
    }

    // The path depends on just the user id and the content type. Types without an extension of
    // their own here, such as image/heic or an empty one, fall back to .jpg, the same name
    // image/jpeg gets.
    void avatarUpload_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("path");
        QTest::newRow("png") << "image/png" << kMaria + "/avatar.png";
        QTest::newRow("webp") << "image/webp" << kMaria + "/avatar.webp";
        QTest::newRow("gif") << "image/gif" << kMaria + "/avatar.gif";
        QTest::newRow("jpeg") << "image/jpeg" << kMaria + "/avatar.jpg";
        QTest::newRow("heic") << "image/heic" << kMaria + "/avatar.jpg";
        QTest::newRow("empty") << "" << kMaria + "/avatar.jpg";
    }
    void avatarUpload()
    {
        QFETCH(QString, contentType);
        QFETCH(QString, path);
        m_standin.signIn(kMaria);
        // Both uploads use the same id and type and so the same path. The second has to overwrite
        // the first instead of failing on an existing object, and the URL stays the same.
        const QString first = await(m_repo.uploadAvatarAndGetPublicUrl(QByteArray("first"), contentType, kMaria));
        const QString url = await(m_repo.uploadAvatarAndGetPublicUrl(QByteArray("second"), contentType, kMaria));
        QCOMPARE(url, first);
        QCOMPARE(url, m_standin.server().supabaseUrl() + "/storage/v1/object/public/avatars/" + path);

        const auto object = m_standin.storage().object(QStringLiteral("avatars"), path);
        QVERIFY(object);
        QCOMPARE(object->data, QByteArray("second")); // the second upload replaced the first
        QCOMPARE(object->cacheControl, QByteArray("max-age=3600"));
        QCOMPARE(object->owner, kMaria);
        // With an empty type the stored content type is left unchecked; the other rows must keep
        // the type exactly as passed, even where the extension fell back to .jpg.
        if (!contentType.isEmpty())
            QCOMPARE(object->contentType, contentType.toUtf8());

        // A separate client with no sign-in fetches the URL, which shows that it is readable by
        // the public. The variable shares its name with the namespace, yet http::Response still
        // resolves, because lookup before :: ignores variables.
        http::HttpClient http;
        const http::Response served = await(http.get(url));
        QCOMPARE(served.status, 200);
        QCOMPARE(served.body, QByteArray("second"));
    }

    // The bucket's row rule lets a member write only their own folder: an upload for another
    // member, or while signed out, is the storage's refusal, and nothing is stored.
    void avatarUploadForAnotherMemberRefused_data()
    {
        // An empty id stands for "signed out": the test then skips signIn and relies on the reset
        // in init having left no session.
        QTest::addColumn<QString>("signedIn");
        QTest::newRow("another member") << kMaria;
        QTest::newRow("signed out") << QString();
    }
    void avatarUploadForAnotherMemberRefused()
    {
        QFETCH(QString, signedIn);
        if (!signedIn.isEmpty())
            m_standin.signIn(signedIn);
        // The bucket already holds demo avatars, so "nothing stored" is tested as an unchanged
        // list of paths, not as an empty one.
        const QStringList before = m_standin.storage().objectPaths(QStringLiteral("avatars"));
        const auto error = awaitFailure<StorageError>(
            m_repo.uploadAvatarAndGetPublicUrl(QByteArray("x"), QStringLiteral("image/png"), testing::kDmitry));
        QVERIFY(error);
        // Both rows expect the same refusal, so a missing session looks to the caller just like a
        // wrong owner.
        QCOMPARE(error->status(), 403);
        QCOMPARE(error->error(), QStringLiteral("Unauthorized"));
        QCOMPARE(error->message(), QStringLiteral("new row violates row-level security policy"));
        QCOMPARE(m_standin.storage().objectPaths(QStringLiteral("avatars")), before);
    }

    // The id becomes a folder name in the object path, so an id that is empty or changes the
    // path's structure is refused. The nested row starts with the caller's own folder and then
    // climbs into another member's.
    void avatarPathRefusesOddUserIds_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::newRow("empty") << "";
        QTest::newRow("parent") << "..";
        QTest::newRow("nested") << kMaria + "/../" + kAlexey;
        QTest::newRow("backslash") << "a\\b";
    }
    void avatarPathRefusesOddUserIds()
    {
        QFETCH(QString, userId);
        m_standin.signIn(kMaria);
        const QStringList before = m_standin.storage().objectPaths(QStringLiteral("avatars"));
        const auto error = awaitFailure<StorageError>(
            m_repo.uploadAvatarAndGetPublicUrl(QByteArray("x"), QStringLiteral("image/png"), userId));
        QVERIFY(error);
        // The code differs from the "Unauthorized" of the bucket's own rule, so callers can tell a
        // malformed id from a lack of rights.
        QCOMPARE(error->error(), QStringLiteral("invalid_path"));
        QCOMPARE(m_standin.storage().objectPaths(QStringLiteral("avatars")), before);
    }

    // No sign-in here: demo avatars are public. Only the first four bytes are compared, the start
    // of the PNG signature.
    void demoBucketServesAvatars()
    {
        http::HttpClient http;
        const http::Response r = await(http.get(m_standin.server().supabaseUrl() + "/storage/v1/object/public/avatars/"
                                                + kAlexey + "/avatar.png"));
        QCOMPARE(r.status, 200);
        QVERIFY(r.body.startsWith("\x89PNG"));
    }
    // The call settings go out as an update of the four call columns only: a push token and a
    // role written by others after the profile was read stay as they are.
    void callSettingsUpdateOnlyTheirColumns()
    {
        m_standin.signIn(kMaria);
        const std::optional<Profile> read = await(m_repo.getByAuthUserId(kMaria));
        QVERIFY(read);
        // Changed after the read, so the profile in hand is now out of date. Writing it back whole
        // would undo both values.
        m_standin.updateRow(kMaria,
                            QJsonObject{{QStringLiteral("fcm_token"), QStringLiteral("token-of-another-device")},
                                        {QStringLiteral("role"), QStringLiteral("subadmin")}});
        // Drops the requests made so far, so that the counts below cover updateCallSettings alone.
        m_standin.server().clearRequests();

        const Profile hidden = read->withCallSettings(CallVisibility::Hidden, {kAlexey, QStringLiteral("ghost")});
        const Profile stored = await(m_repo.updateCallSettings(hidden));
        QCOMPARE(stored.callVisibility, CallVisibility::Hidden);

        // A POST here would be an upsert, which can create a row and carries more columns; a PATCH
        // can only change rows that exist.
        QCOMPARE(m_standin.server().requests("POST", QStringLiteral("/supabase/rest/v1/profiles")).size(), 0);
        const auto updates = m_standin.server().requests("PATCH", QStringLiteral("/supabase/rest/v1/profiles"));
        QCOMPARE(updates.size(), 1);
        // The "eq." filter limits the update to one member's row; a PATCH without it would address
        // the whole table.
        QCOMPARE(updates.first().queryValue(QStringLiteral("id")), QStringLiteral("eq.") + kMaria);
        // The whole object is compared, so a fifth column would fail the test. Hidden visibility
        // goes out together with call_available false. The outer parentheses keep the commas
        // inside the braces from being read as separate macro arguments.
        QCOMPARE(QJsonDocument::fromJson(updates.first().body).object(),
                 (QJsonObject{{QStringLiteral("call_visibility"), QStringLiteral("hidden")},
                              {QStringLiteral("call_allowlist"), QJsonArray{kAlexey, QStringLiteral("ghost")}},
                              {QStringLiteral("call_available"), false},
                              {QStringLiteral("call_notify_background_only"), false}}));
        const QJsonObject row = m_standin.row(kMaria);
        QCOMPARE(row.value(QStringLiteral("fcm_token")).toString(), QStringLiteral("token-of-another-device"));
        QCOMPARE(row.value(QStringLiteral("role")).toString(), QStringLiteral("subadmin"));
        QCOMPARE(row.value(QStringLiteral("call_available")), QJsonValue(false));

        // A row that is gone is not created again.
        Profile stranger = hidden;
        // This id has no row, so the update matches nothing. That must come back as a StateError
        // with its own code, since an update touching no rows could otherwise pass for success.
        stranger.id = kSergey;
        const std::optional<StateError> missing = awaitFailure<StateError>(m_repo.updateCallSettings(stranger));
        QVERIFY(missing);
        QCOMPARE(missing->code(), QStringLiteral("profile_missing"));
        QVERIFY(m_standin.row(kSergey).isEmpty());
    }
};

// The class is defined in a .cpp file, so the moc output included below has to come after it;
// without that include the Q_OBJECT parts would not link.
VERTA_TEST_CLASS(TstProfileRepository)
#include "tst_profile_repository.moc"
