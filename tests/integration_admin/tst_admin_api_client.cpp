/*
 * Drives two HTTP clients over a real socket and checks both ends of each exchange: what the
 * caller gets back, and what the server recorded or now stores. A fresh server and fresh tokens
 * are made before each test function, so faults, edits and deletions never carry over. Most tests
 * call a client, wait for its task with await or awaitFailure, then read the server's request log
 * or collections. Where a failure is needed, a fault set on the server replaces the normal answer
 * for a path prefix, and it has to be set before the call it should affect.
 */
#include <QtTest>

#include "features/admin/data/admin_feedback_client.h"
#include "features/admin/data/admin_tables.h"
#include "features/admin/data/ecosystem_admin_api_client.h"
#include "platform/errors/errors.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/supabase_client.h"

#include "directus_module.h"
#include "ecosystem_admin_module.h"
#include "feedback_module.h"
#include "rest_module.h"
#include "stand_in_tokens.h"
#include "standin_server.h"

#include "await_task.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace verta;
using namespace verta::admin;
using namespace std::chrono_literals;
using testing::await;
using testing::awaitFailure;

namespace {
// The ids decide the role the server sees, so a test picks its rights by picking the id its token
// is issued for.
const QString kAlexey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001"); // admin
const QString kDmitry = QStringLiteral("5e0c1a00-0000-4000-8000-000000000003"); // member
const QString kOlga = QStringLiteral("5e0c1a00-0000-4000-8000-000000000006");   // super_admin

// Finds a row by id, comparing as text so that a numeric id 7 and a string id "7" both match "7".
// No match gives an empty object, which the delete tests read as "the row is gone".
QJsonObject rowOf(const QJsonArray &rows, const QString &id)
{
    for (const QJsonValue &v : rows) {
        if (v.toObject().value(QStringLiteral("id")).toVariant().toString() == id)
            return v.toObject();
    }
    return {};
}
} // namespace

// Every operation of the administration API client and of the organisers' feedback client
// against the stand-in on loopback: what is sent, what the answers give, the failure texts and
// the refusals for members who are no administrators.
class TstAdminApiClient : public QObject {
    Q_OBJECT

    std::unique_ptr<standin::StandinServer> m_server;
    // Both tokens are reissued in init() with a life of 600 seconds, far longer than any wait in
    // these tests.
    QString m_admin;
    QString m_member;

    // The ecosystem routes sit under their own prefix, while the feedback client is given the bare
    // server address. Valid only between init() and cleanup(), as it dereferences m_server.
    QString base() const { return m_server->baseUrl() + QStringLiteral("/ecosystem"); }
    // Builds a new client for each call. In await(client().listNews(...)) the temporary lives
    // until the end of the full expression, so it outlasts the wait.
    EcosystemAdminApiClient client(http::Timeouts timeouts = EcosystemAdminApiClient::defaultTimeouts()) const
    {
        return EcosystemAdminApiClient(base(), timeouts);
    }
    // Reads the collection anew on each call, so after a deletion it names a different row. Tests
    // that delete or edit keep the id in a local variable first.
    QString firstNewsId() const
    {
        return m_server->directus()
            ->collection(QStringLiteral("news"))
            .first()
            .toObject()
            .value(QStringLiteral("id"))
            .toVariant()
            .toString();
    }

private Q_SLOTS:
    // Runs before each test function and each data row. The server must be listening before base()
    // is used, since the address is taken from it.
    void init()
    {
        m_server = std::make_unique<standin::StandinServer>();
        QVERIFY(m_server->listen(0));
        m_admin = standin::issueAccessToken(kAlexey, QStringLiteral("alexey.smirnov@example.com"), 600s);
        m_member = standin::issueAccessToken(kDmitry, QStringLiteral("dmitry.kuznetsov@example.com"), 600s);
    }
    void cleanup() { m_server.reset(); }

    void listsAndFetchesWithTheBearer()
    {
        const QList<QJsonObject> news = await(client().listNews(m_admin));
        QCOMPARE(news.size(), m_server->directus()->collection(QStringLiteral("news")).size());
        // Taken straight after listNews, before the fetch by id adds another request, so last() is
        // the list call.
        const auto sent = m_server->requests("GET", QStringLiteral("/ecosystem/news")).last();
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer ") + m_admin.toUtf8());
        QVERIFY(!await(client().listEvents(m_admin)).isEmpty());
        const QJsonObject one = await(client().fetchNewsById(m_admin, firstNewsId()));
        QCOMPARE(one.value(QStringLiteral("id")).toVariant().toString(), firstNewsId());
        const QString eventId = m_server->directus()
                                    ->collection(QStringLiteral("events"))
                                    .first()
                                    .toObject()
                                    .value(QStringLiteral("id"))
                                    .toVariant()
                                    .toString();
        QCOMPARE(await(client().fetchEventById(m_admin, eventId)).value(QStringLiteral("id")).toVariant().toString(),
                 eventId);
    }

    void urlsWithAndWithoutTrailingSlashAndEncodedIds()
    {
        const EcosystemAdminApiClient plain(base());
        const EcosystemAdminApiClient slashed(base() + QStringLiteral("/"));
        QCOMPARE(plain.urlOf(QStringLiteral("news")), slashed.urlOf(QStringLiteral("news")));
        // The slash must become %2F: left as it is, it would split the id into two path segments
        // and address another route. The space becomes %20, not a plus sign.
        QCOMPARE(EcosystemAdminApiClient::encodedId(QStringLiteral("a/b c")), QStringLiteral("a%2Fb%20c"));
        // The stand-in matches the id decoded inside one segment: a row with such an id is found.
        QJsonArray rows = m_server->directus()->collection(QStringLiteral("news"));
        // A copy of an existing row keeps all the other fields as the server has them; only the id
        // differs.
        QJsonObject odd = rows.first().toObject();
        odd.insert(QStringLiteral("id"), QStringLiteral("a/b c"));
        rows.append(odd);
        m_server->directus()->setCollection(QStringLiteral("news"), rows);
        QCOMPARE(await(client().fetchNewsById(m_admin, QStringLiteral("a/b c"))).value(QStringLiteral("id")).toString(),
                 QStringLiteral("a/b c"));
        // The log keeps the path in its encoded form, so this proves the id was escaped on the
        // wire and not merely matched after decoding.
        QVERIFY(m_server->requests().last().path.endsWith(QStringLiteral("/ecosystem/news/a%2Fb%20c")));
    }

    void updatesKeepTheBodyAndAnswerAnEmptyMapFor204()
    {
        const QString id = firstNewsId();
        // Title comes before status on purpose. QJsonObject sorts its keys, so parsing and writing
        // the body again would put status first and fail the byte comparison below.
        const QByteArray body("{\"title\":\"Новый\",\"status\":\"draft\"}");
        const QJsonObject answer = await(client().updateNewsAdmin(m_admin, id, body));
        QCOMPARE(answer.value(QStringLiteral("news")).toObject().value(QStringLiteral("title")).toString(),
                 QStringLiteral("Новый"));
        const auto put = m_server->requests("PUT", QStringLiteral("/ecosystem/news")).last();
        QCOMPARE(put.body, body);
        QCOMPARE(put.header("content-type"), QByteArrayLiteral("application/json"));
        // The stored row is checked as well as the answer, so an update that is only echoed back
        // would not pass.
        QCOMPARE(rowOf(m_server->directus()->collection(QStringLiteral("news")), id)
                     .value(QStringLiteral("status"))
                     .toString(),
                 QStringLiteral("draft"));
        // A 204 has no body to parse. The client must return an empty object here instead of
        // reporting unreadable JSON.
        standin::Fault empty;
        empty.pathPrefix = QStringLiteral("/ecosystem/events");
        empty.status = 204;
        empty.body = QByteArray();
        m_server->setFault(empty);
        QVERIFY(await(client().updateEventAdmin(m_admin, QStringLiteral("1"), "{}")).isEmpty());
    }

    void deletesNewsWithTheReasonAndEventsAndAnItemAlreadyGone()
    {
        const QString id = firstNewsId();
        // A null reason still sends the reason key. The check below accepts it with or without the
        // equals sign, as both spell an empty value.
        const QJsonObject answer = await(client().deleteNews(m_admin, id, QString()));
        QVERIFY(answer.contains(QStringLiteral("emailSent")));
        const auto del = m_server->requests("DELETE", QStringLiteral("/ecosystem/news")).last();
        QVERIFY(del.rawQuery == QStringLiteral("reason=") || del.rawQuery == QStringLiteral("reason"));
        QVERIFY(rowOf(m_server->directus()->collection(QStringLiteral("news")), id).isEmpty());
        // Deleting it again: the service's 404 with its body, nothing else removed.
        const qsizetype left = m_server->directus()->collection(QStringLiteral("news")).size();
        const auto gone = awaitFailure<TransportError>(client().deleteNews(m_admin, id, QStringLiteral("r")));
        QVERIFY(gone);
        QCOMPARE(gone->status(), 404);
        // The message is the status followed by the raw body, which keeps the service's own error
        // code readable to the caller.
        QCOMPARE(gone->message(), QStringLiteral("HTTP 404 {\"error\":\"not_found\"}"));
        QCOMPARE(m_server->directus()->collection(QStringLiteral("news")).size(), left);

        const QString eventId = m_server->directus()
                                    ->collection(QStringLiteral("events"))
                                    .first()
                                    .toObject()
                                    .value(QStringLiteral("id"))
                                    .toVariant()
                                    .toString();
        await(client().deleteEvent(m_admin, eventId));
        QVERIFY(rowOf(m_server->directus()->collection(QStringLiteral("events")), eventId).isEmpty());
    }

    void answersThatAreNotWhatTheClientExpects_data()
    {
        // One answer is served to two calls that differ in strictness: listNews turns a 200 it
        // cannot read into an empty list, while fetchEventById fails. A count is held as text so
        // that it can share a column with an error message.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("listed");  // rows of listNews, or the error
        QTest::addColumn<QString>("fetched"); // the error of fetchEventById
        QTest::newRow("not JSON") << 200 << QByteArray("<html>oops</html>") << "0"
                                  << "Неверный ответ";
        QTest::newRow("a list") << 200 << QByteArray("[1,2]") << "0"
                                << "Неверный ответ";
        QTest::newRow("key missing") << 200 << QByteArray("{\"x\":1}") << "0"
                                     << "Нет поля event";
        QTest::newRow("news not a list") << 200 << QByteArray("{\"news\":{\"id\":1}}") << "0"
                                         << "Нет поля event";
        // Four entries, of which only the two objects are kept: 3 and "t" are skipped without
        // failing the list, hence "2".
        QTest::newRow("mixed list") << 200 << QByteArray("{\"news\":[{\"id\":1},3,\"t\",{\"id\":2}]}") << "2"
                                    << "Нет поля event";
        QTest::newRow("403 object") << 403 << QByteArray("{\"error\":\"forbidden\"}")
                                    << "HTTP 403 {\"error\":\"forbidden\"}"
                                    << "HTTP 403 {\"error\":\"forbidden\"}";
        QTest::newRow("500 text") << 500 << QByteArray("oops") << "HTTP 500 oops"
                                  << "HTTP 500 oops";
    }
    void answersThatAreNotWhatTheClientExpects()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, listed);
        QFETCH(QString, fetched);
        standin::Fault fault;
        // The prefix covers both news and events, so the same fault answers both calls below.
        fault.pathPrefix = QStringLiteral("/ecosystem/");
        fault.status = status;
        fault.body = body;
        m_server->setFault(fault);
        // Rows with a count pass in the try block, rows with an error text in the catch. If a call
        // succeeds where an error was expected, the count, such as "0", fails to match that text.
        try {
            QCOMPARE(QString::number(await(client().listNews(m_admin)).size()), listed);
        } catch (const Error &e) {
            // The full error text may hold more than the expected part, so containing it is
            // enough. On a mismatch the whole text is compared instead, which makes the test
            // output show what was really received.
            QCOMPARE(e.text().contains(listed) ? listed : e.text(), listed);
        }
        try {
            // Each data row must fail here, either as a transport error or as a state error; both
            // are caught because the two kinds carry their text in different accessors.
            await(client().fetchEventById(m_admin, QStringLiteral("1")));
            QFAIL("a fetch that cannot be read must fail");
        } catch (const TransportError &e) {
            QCOMPARE(e.message(), fetched);
        } catch (const StateError &e) {
            QCOMPARE(e.text(), fetched);
        }
    }

    void emptyTokenSendsNoAuthorizationAndTheServiceRefuses()
    {
        // A token of blanks counts as no token: the header is left out altogether rather than sent
        // as "Bearer" with nothing after it.
        const auto refused = awaitFailure<TransportError>(client().listNews(QStringLiteral("  ")));
        QVERIFY(refused);
        QCOMPARE(refused->status(), 401);
        QVERIFY(m_server->requests("GET", QStringLiteral("/ecosystem/news")).last().header("authorization").isEmpty());
    }

    void membersWhoAreNoAdministratorsAreRefusedEverything()
    {
        const qsizetype before = m_server->directus()->collection(QStringLiteral("news")).size();
        // This token is valid, so the answer is 403 and not the 401 given when no token is sent.
        QCOMPARE(awaitFailure<TransportError>(client().listNews(m_member))->status(), 403);
        QCOMPARE(awaitFailure<TransportError>(client().deleteNews(m_member, firstNewsId(), QString()))->status(), 403);
        // The member asks for the admin role for their own account, the case where a missing check
        // would matter most.
        QCOMPARE(awaitFailure<TransportError>(client().setProfileRole(m_member, true, QStringLiteral("admin"), kDmitry))
                     ->status(),
                 403);
        QCOMPARE(m_server->directus()->collection(QStringLiteral("news")).size(), before);
        const AdminFeedbackClient feedback(m_server->baseUrl());
        QCOMPARE(awaitFailure<TransportError>(feedback.list(m_member))->status(), 403);
    }

    void emptyBaseUrlFailsBeforeSending()
    {
        // A base address of one space is treated as not set.
        const EcosystemAdminApiClient none(QStringLiteral(" "));
        const qsizetype before = m_server->requests().size();
        const auto failure = awaitFailure<StateError>(none.listEvents(m_admin));
        QVERIFY(failure);
        QCOMPARE(failure->text(), QStringLiteral("ECOSYSTEM_API_BASE_URL не задан"));
        QVERIFY(awaitFailure<StateError>(none.fetchNewsById(m_admin, QStringLiteral("1"))));
        // Changing a role reports the same missing address as a TransportError, whereas the list
        // and fetch calls raise a StateError. Callers that handle only one of them would miss the
        // other.
        QVERIFY(awaitFailure<TransportError>(none.setProfileRole(m_admin, true, QStringLiteral("user"), kDmitry)));
        QCOMPARE(m_server->requests().size(), before);
    }

    void aHungServiceEndsInATimeout()
    {
        standin::Fault hang;
        hang.pathPrefix = QStringLiteral("/ecosystem/news");
        hang.hang = true;
        m_server->setFault(hang);
        // The client's limits of one and two seconds are well below the 10 seconds the test waits,
        // so the failure comes from the client and not from the test giving up.
        const auto timedOut = awaitFailure<TransportError>(client(http::Timeouts{2s, 1s, 1s}).listNews(m_admin), 10s);
        QVERIFY(timedOut);
        QCOMPARE(timedOut->kind(), TransportError::Kind::ReceiveTimeout);
        QVERIFY(EcosystemAdminApiClient::defaultTimeouts().receive.count() > 0);
        QVERIFY(AdminFeedbackClient::defaultTimeouts().receive.count() > 0);
    }

    void setsARoleInKeyOrderButNeverTheCallersOwn()
    {
        // The arguments are token, author flag, role and target, which is not the order of the
        // body: the false here ends up last, as is_author.
        await(client().setProfileRole(m_admin, false, QStringLiteral("subadmin"), kDmitry));
        const auto post = m_server->requests("POST", QStringLiteral("/ecosystem/profile-role")).last();
        // Compared byte for byte, so the key order is part of the contract. A QJsonObject would
        // write is_author first.
        QCOMPARE(post.body, QByteArray("{\"target_user_id\":\"") + kDmitry.toUtf8()
                                + "\",\"role\":\"subadmin\",\"is_author\":false}");
        const QJsonObject dmitry =
            rowOf(standin::RestModule::of(m_server.get())->rows(QStringLiteral("profiles")), kDmitry);
        QCOMPARE(dmitry.value(QStringLiteral("role")).toString(), QStringLiteral("subadmin"));
        // Compared as a JSON value because toBool() would also give false for a missing field.
        QCOMPARE(dmitry.value(QStringLiteral("is_author")), QJsonValue(false));

        const auto own =
            awaitFailure<TransportError>(client().setProfileRole(m_admin, true, QStringLiteral("user"), kAlexey));
        QVERIFY(own);
        QVERIFY(own->message().contains(QStringLiteral("cannot_change_own_role")));
        // The refusal has to leave the stored role as it was, not just return an error.
        QCOMPARE(rowOf(standin::RestModule::of(m_server.get())->rows(QStringLiteral("profiles")), kAlexey)
                     .value(QStringLiteral("role"))
                     .toString(),
                 QStringLiteral("admin"));
        // The target is another user this time, so the refusal is due to the unknown role "owner"
        // and not to the rule about one's own.
        QVERIFY(awaitFailure<TransportError>(client().setProfileRole(m_admin, true, QStringLiteral("owner"), kDmitry)));
    }

    void feedbackIsListedAndAnsweredWithTheIdAsReceived()
    {
        const QString olga = standin::issueAccessToken(kOlga, QStringLiteral("olga.morozova@example.com"), 600s);
        const AdminFeedbackClient feedback(m_server->baseUrl() + QStringLiteral("/"));
        const auto items = await(feedback.list(olga));
        // Two separate conditions: a list was received at all, and it has entries. The end of this
        // test shows the case with no list.
        QVERIFY(items && !items->isEmpty());
        const QJsonValue id = items->first().value(QStringLiteral("id"));
        // The id is a JSON number and must go back as one; the expected body below has it without
        // quotes.
        QVERIFY(id.isDouble());
        // An empty reply is still sent as "" and marks the item as answered.
        await(feedback.reply(olga, id, QString()));
        const auto patch = m_server->requests("PATCH", QStringLiteral("/api/admin/feedback")).last();
        QCOMPARE(patch.body, QByteArray("{\"id\":") + QByteArray::number(id.toInt())
                                 + ",\"admin_reply\":\"\",\"status\":\"answered\"}");
        QCOMPARE(patch.header("content-type"), QByteArrayLiteral("application/json"));
        const QJsonObject stored = rowOf(standin::FeedbackModule::of(*m_server)->items(), QString::number(id.toInt()));
        QCOMPARE(stored.value(QStringLiteral("status")).toString(), QStringLiteral("answered"));

        standin::Fault odd;
        odd.method = "GET";
        odd.pathPrefix = QStringLiteral("/api/admin/feedback");
        odd.status = 200;
        // One entry that is no object makes the whole feedback answer count as unreadable, so no
        // list is returned. This is stricter than listNews, which skips such entries.
        odd.body = QByteArray("{\"items\":[{\"id\":1},2]}");
        m_server->setFault(odd);
        QVERIFY(!await(feedback.list(olga)));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so moc's output has to be included after it.
VERTA_TEST_CLASS(TstAdminApiClient)
#include "tst_admin_api_client.moc"
