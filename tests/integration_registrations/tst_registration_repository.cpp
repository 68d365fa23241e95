#include <QtTest>

#include "await_task.h"
#include "features/registrations/data/race_registration_repository.h"
#include "features/registrations/data/registration_providers.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"
#include "registrations_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

using namespace verta;
using namespace verta::registrations;
using testing::await;
using testing::awaitFailure;
using testing::demoRegistration;
using testing::kAlexey;
using testing::kDmitry;
using testing::kDmitryEmail;
using testing::kMaria;
using testing::kMariaEmail;

// Test data columns are kept as meta-type values, so the RaceType column of the existence test
// needs this. The macro has to stand at global scope, hence the fully qualified name.
Q_DECLARE_METATYPE(verta::registrations::RaceType)

namespace {

// Keeps order, repeats and empty ids as they are, so a comparison with an expected list also
// checks sorting and merging.
QStringList idsOf(const QList<RaceRegistration> &registrations)
{
    QStringList ids;
    for (const RaceRegistration &r : registrations)
        ids << r.id;
    return ids;
}

// Looks only at the newest recorded request of the given method. With none recorded it returns an
// empty list instead of calling last() on an empty one.
QList<QPair<QString, QString>> lastQuery(const standin::StandinServer &server, const QByteArray &method)
{
    const auto requests = server.requests(method, testing::kRegistrationsPath);
    return requests.isEmpty() ? QList<QPair<QString, QString>>() : requests.last().queryItems();
}

// Returns the first match. A key that was not sent and a key sent with an empty value both come
// back as an empty string.
QString queryValue(const QList<QPair<QString, QString>> &items, const QString &key)
{
    for (const auto &item : items)
        if (item.first == key)
            return item.second;
    return {};
}

} // namespace

// The repository and the providers against the stand-in's `portal_registrations`.
class TstRegistrationRepository : public QObject {
    Q_OBJECT

    testing::RegistrationsStandin m_standin;
    RaceRegistrationRepository m_repo;

private Q_SLOTS:
    void initTestCase() { m_standin.start(this); }
    // QtTest calls this before each test function and again before each data row, so rows of one
    // table do not see each other's sign-ins or requests.
    void init() { m_standin.resetAll(); }

    void adminListIsNewestFirst()
    {
        m_standin.signIn(kAlexey);
        const QList<RaceRegistration> all = await(m_repo.findAllForAdmin());
        QCOMPARE(idsOf(all), (QStringList{demoRegistration(6), demoRegistration(3), demoRegistration(4),
                                          demoRegistration(2), demoRegistration(1), demoRegistration(5)}));
        // The demo ids are not in numeric order in the expected list, so the order comes from the
        // creation time, and the sorting is asked of the server.
        QCOMPARE(queryValue(lastQuery(m_standin.server(), "GET"), "order"), QStringLiteral("created_at.desc"));
        // No limit is sent: the administrator's list is meant to be complete, not a first page.
        QVERIFY(queryValue(lastQuery(m_standin.server(), "GET"), "limit").isEmpty());
        // The older row without auth_user_id reads its user_id.
        QCOMPARE(all.last().authUserId, std::optional<QString>(kDmitry));
        QCOMPARE(all.last().cabinetTitle(), QStringLiteral("Ночной спринт на квадроциклах"));
        QCOMPARE(all.first().status, RegistrationStatus(RegistrationStatus::Pending));
    }

    // Rows found by user id come first, then those found by e-mail; each id once.
    void memberRegistrationsMergeBothReads()
    {
        m_standin.signIn(kDmitry);
        const QList<RaceRegistration> mine = await(m_repo.findByCurrentUser(kDmitry, kDmitryEmail));
        // …4 carries the user id and the e-mail; …5 only the e-mail (and the older user_id column).
        QCOMPARE(idsOf(mine), (QStringList{demoRegistration(4), demoRegistration(5)}));
        const auto gets = m_standin.server().requests("GET", testing::kRegistrationsPath);
        // The merge is built from two separate reads, not one combined filter. Their order
        // matters, because it decides which rows come first in the result.
        QCOMPARE(gets.size(), 2);
        QCOMPARE(queryValue(gets.at(0).queryItems(), "auth_user_id"), QStringLiteral("eq.") + kDmitry);
        QCOMPARE(queryValue(gets.at(1).queryItems(), "email"), QStringLiteral("eq.") + kDmitryEmail);
    }

    // A later row of the same id replaces the earlier one at the earlier one's place; rows with an
    // empty id collapse into one.
    void memberRegistrationsDedupeById()
    {
        const QString me = QStringLiteral("u-me");
        const QString mail = QStringLiteral("me@example.com");
        // The read by user id gives a, the empty id (pending) and b; the read by e-mail gives a,
        // the empty id (rejected) and c. Merged, a and the empty id keep places 0 and 1 but take
        // the later row, b stays at 2 and c is appended. Row z matches neither read.
        m_standin.rest().setRows(
            QStringLiteral("portal_registrations"),
            QJsonArray{
                QJsonObject{{"id", "a"}, {"auth_user_id", me}, {"email", mail}, {"status", "pending"}},
                QJsonObject{{"id", ""}, {"auth_user_id", me}, {"email", "old@example.com"}, {"status", "pending"}},
                QJsonObject{{"id", "b"}, {"auth_user_id", me}, {"email", "old@example.com"}, {"status", "approved"}},
                QJsonObject{{"id", ""}, {"auth_user_id", "someone"}, {"email", mail}, {"status", "rejected"}},
                QJsonObject{{"id", "c"}, {"auth_user_id", "someone"}, {"email", mail}, {"status", "approved"}},
                QJsonObject{{"id", "z"}, {"auth_user_id", "someone"}, {"email", "other@example.com"}}});
        const QList<RaceRegistration> mine = await(m_repo.findByCurrentUser(me, mail));
        QCOMPARE(idsOf(mine), (QStringList{"a", "", "b", "c"}));
        QCOMPARE(mine.at(1).status, RegistrationStatus(RegistrationStatus::Rejected)); // the later of the two
        QCOMPARE(mine.at(1).email, mail);
    }

    void parseSkipsWhatIsNotARow()
    {
        // The number, the text and the nested array are dropped one by one; the row after them is
        // still read, so one bad element does not cost the rest of the list.
        const QJsonArray answer{QJsonObject{{"id", "a"}}, 5, "text", QJsonArray{}, QJsonObject{{"id", "b"}}};
        QCOMPARE(idsOf(RaceRegistrationRepository::parseRegistrations(answer)), (QStringList{"a", "b"}));
        // A lone object is not taken for a list of one row, and a null answer gives an empty list
        // instead of an error.
        QVERIFY(RaceRegistrationRepository::parseRegistrations(QJsonObject{{"id", "a"}}).isEmpty());
        QVERIFY(RaceRegistrationRepository::parseRegistrations(QJsonValue()).isEmpty());
    }

    void existsForEmailAndEvent_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<RaceType>("raceType");
        QTest::addColumn<bool>("expected");
        QTest::newRow("same event") << kMariaEmail << "brakmoor-cup" << RaceType(RaceType::Brakmoor) << true;
        QTest::newRow("other event of the portal")
            << kMariaEmail << "night-sprint" << RaceType(RaceType::Brakmoor) << false;
        // An empty slug removes the event condition but keeps the e-mail and the portal, which is
        // why the next row, with another portal, expects false.
        QTest::newRow("no slug: any event of the portal") << kMariaEmail << "" << RaceType(RaceType::Brakmoor) << true;
        QTest::newRow("no slug, other portal") << kMariaEmail << "" << RaceType(RaceType::Dravon) << false;
        QTest::newRow("same slug, other portal")
            << kMariaEmail << "brakmoor-cup" << RaceType(RaceType::Dravon) << false;
        QTest::newRow("other member") << kDmitryEmail << "brakmoor-cup" << RaceType(RaceType::Brakmoor) << false;
        // The check takes no user id, so a row that lacks auth_user_id is found just like the
        // others.
        QTest::newRow("older row by e-mail") << kDmitryEmail << "night-sprint" << RaceType(RaceType::Brakmoor) << true;
        QTest::newRow("e-mail compared exactly") << "Maria.Ivanova@example.com"
                                                 << "" << RaceType(RaceType::Ulvenar) << false;
    }
    void existsForEmailAndEvent()
    {
        QFETCH(QString, email);
        QFETCH(QString, slug);
        QFETCH(RaceType, raceType);
        QFETCH(bool, expected);
        // Maria is signed in for every data row, including those that ask about Dmitry's address,
        // so the answer follows the arguments and not the session.
        m_standin.signIn(kMaria);
        QCOMPARE(await(m_repo.existsForEmailAndEvent(email, slug, raceType)), expected);
        const auto query = lastQuery(m_standin.server(), "GET");
        // Only existence matters, so one column of at most one row is requested.
        QCOMPARE(queryValue(query, "select"), QStringLiteral("id"));
        QCOMPARE(queryValue(query, "limit"), QStringLiteral("1"));
        // The event_slug condition must be present exactly when a slug was given; sending it empty
        // would look for rows with an empty slug.
        QCOMPARE(queryValue(query, "event_slug").isEmpty(), slug.isEmpty());
    }

    void createStoresThePendingRow()
    {
        m_standin.signIn(kMaria);
        // The id and the creation time are left unset because the back end assigns them. The event
        // title is set to an empty string, which is not the same as leaving the optional unset.
        const RaceRegistration fresh{.email = kMariaEmail,
                                     .authUserId = kMaria,
                                     .raceType = RaceType::Dravon,
                                     .eventSlug = QStringLiteral("dravon-race"),
                                     .eventTitle = QStringLiteral(""),
                                     .status = RegistrationStatus::Pending,
                                     .emailVerified = true,
                                     .participantData = QJsonObject{{"first_name", "Мария"}}};
        const RaceRegistration stored = await(m_repo.createRegistration(fresh));
        QVERIFY(!stored.id.isEmpty());
        QVERIFY(stored.createdAt && !stored.createdAt->isEmpty());
        // Only the two generated values are copied from the answer; the remaining fields must come
        // back as they were sent, so the records can be compared whole.
        RaceRegistration expected = fresh;
        expected.id = stored.id;
        expected.createdAt = stored.createdAt;
        QVERIFY(stored == expected);

        const auto body =
            QJsonDocument::fromJson(m_standin.server().requests("POST", testing::kRegistrationsPath).last().body)
                .object();
        // The keys must be absent, not null: a null sent for a column would stand in the way of
        // its generated value.
        QVERIFY(!body.contains("id") && !body.contains("created_at"));
        const QList<QJsonObject> rows = m_standin.registrationRowsOf(kMariaEmail);
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const QJsonObject &r) { return r.value("id").toString() == stored.id; });
        QVERIFY(row != rows.end());
        QCOMPARE(row->value("status").toString(), QStringLiteral("pending"));
        QCOMPARE(row->value("email_verified").toBool(), true);
        QCOMPARE(row->value("auth_user_id").toString(), kMaria);
        QCOMPARE(row->value("participant_data").toObject().value("first_name").toString(), QStringLiteral("Мария"));
    }

    void createPassesTheBackEndsErrorOn()
    {
        m_standin.signIn(kMaria);
        // Taken before the failing call, so the last comparison shows that a refused insert leaves
        // the table as it was.
        const QList<QJsonObject> before = m_standin.registrationRows();
        m_standin.server().setFault(testing::registrationsFault("POST", 409));
        const auto error = awaitFailure<BackendQueryError>(
            m_repo.createRegistration(RaceRegistration{.email = kMariaEmail, .raceType = RaceType::Ulvenar}));
        QVERIFY(error);
        // The code is the one reported by the back end, not the HTTP status 409 that came with it.
        QCOMPARE(error->code(), QStringLiteral("XX000"));
        QCOMPARE(error->message(), QStringLiteral("registrations unavailable"));
        QCOMPARE(m_standin.registrationRows(), before);
    }

    void updateStatus()
    {
        m_standin.signIn(kAlexey);
        const RaceRegistration approved =
            await(m_repo.updateRegistrationStatus(demoRegistration(6), RegistrationStatus::Approved));
        QCOMPARE(approved.id, demoRegistration(6));
        QCOMPARE(approved.status, RegistrationStatus(RegistrationStatus::Approved));
        // Only the status was passed in, yet the title is filled: the update answers with the full
        // stored row.
        QCOMPARE(approved.eventTitle, std::optional<QString>(QStringLiteral("Зимний трофи «Медеу»")));
        // Each row with this id adds 1 if it is approved and 0 otherwise. A total of 1 shows that
        // the change reached the table and not just the returned object.
        int approvedRows = 0;
        for (const QJsonObject &r : m_standin.registrationRows())
            if (r.value("id").toString() == demoRegistration(6))
                approvedRows += r.value("status").toString() == QLatin1String("approved");
        QCOMPARE(approvedRows, 1);

        // No row with that id: the back end's error, nothing changed.
        const QList<QJsonObject> before = m_standin.registrationRows();
        const auto error = awaitFailure<BackendQueryError>(
            m_repo.updateRegistrationStatus(QStringLiteral("no-such-id"), RegistrationStatus::Rejected));
        QVERIFY(error);
        // PostgREST gives this code when one object is requested and no row matches, so an unknown
        // id surfaces as an error and not as a silent update of nothing.
        QCOMPARE(error->code(), QStringLiteral("PGRST116"));
        QCOMPARE(m_standin.registrationRows(), before);
    }

    void memberListProvider()
    {
        state::ProviderContainer &c = app::appContainer();
        // Signed out: empty, without a request.
        QVERIFY(await(c.readFuture(raceRegistrationsByCurrentUserProvider)).isEmpty());
        QCOMPARE(m_standin.registrationRequests("GET"), 0);

        m_standin.signIn(kMaria);
        // The signed-out read has already left an empty list in the container; invalidating makes
        // the next read compute again for the new session.
        c.invalidate(raceRegistrationsByCurrentUserProvider);
        QCOMPARE(idsOf(await(c.readFuture(raceRegistrationsByCurrentUserProvider))),
                 (QStringList{demoRegistration(2), demoRegistration(3)}));
        // One read of the provider costs two requests, the user id and the e-mail query of
        // findByCurrentUser.
        QCOMPARE(m_standin.registrationRequests("GET"), 2);
    }

    // A session user without an e-mail gets an empty list, though rows carry the user's id.
    void memberListWithoutEmail()
    {
        m_standin.signInWithoutEmail(kMaria);
        QVERIFY(await(app::appContainer().readFuture(raceRegistrationsByCurrentUserProvider)).isEmpty());
        // Zero requests means that the provider stops before it reaches the repository, which
        // would have sent two.
        QCOMPARE(m_standin.registrationRequests("GET"), 0);
    }

    void adminProvider_data()
    {
        QTest::addColumn<QString>("member");
        // The count -1 stands for an empty optional, which keeps "not allowed" apart from an
        // allowed but empty list, whose count would be 0.
        QTest::addColumn<int>("expectedCount"); // -1: none
        QTest::newRow("portal administrator") << kAlexey << 6;
        QTest::newRow("ordinary member") << kMaria << -1;
        QTest::newRow("signed out") << QString() << -1;
    }
    void adminProvider()
    {
        QFETCH(QString, member);
        QFETCH(int, expectedCount);
        // An empty member skips the sign-in and leaves the signed-out state that init() set up.
        if (!member.isEmpty())
            m_standin.signIn(member);
        const std::optional<QList<RaceRegistration>> all =
            await(app::appContainer().readFuture(adminPortalRegistrationsIfAllowedProvider));
        QCOMPARE(all.has_value(), expectedCount >= 0);
        // When access is refused, no registrations may have been requested either: the decision is
        // made before the read, not by discarding its result.
        if (all)
            QCOMPARE(int(all->size()), expectedCount);
        else
            QCOMPARE(m_standin.registrationRequests("GET"), 0);
    }
};

VERTA_TEST_CLASS(TstRegistrationRepository)
#include "tst_registration_repository.moc"
