#include <QtTest>

#include "await_task.h"
#include "feedback_module.h"
#include "features/feedback/data/feedback_client.h"
#include "platform/errors/errors.h"
#include "shop_fixture.h"
#include "standin_server.h"
#include "test_registry.h"

#include <QJsonDocument>

using namespace verta;
using namespace verta::feedback;
using namespace std::chrono_literals;
using testing::await;
using testing::awaitFailure;

// The feedback client against the stand-in: the member's own items, sending, and failures that
// arrive as transport errors.
class TstFeedbackClient : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;
    standin::FeedbackModule *m_feedback = nullptr;

    // The added slash must not reach the request path: the tests look for /api/feedback, which
    // //api/feedback would not match.
    FeedbackClient client(http::Timeouts timeouts = FeedbackClient::defaultTimeouts()) const
    {
        return FeedbackClient(m_server->baseUrl() + "/", timeouts);
    }
    // Issues a token at each call. listsTheMembersItems() compares the sent header with the result
    // of a second call, so equal inputs must give equal tokens.
    QString maria() const { return testing::memberToken(testing::kShopMaria); }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = new standin::StandinServer(this);
        QVERIFY(m_server->listen(0));
        m_feedback = standin::FeedbackModule::of(*m_server);
        QVERIFY(m_feedback);
    }
    void init() { m_server->reset(); }

    // The member's own items, newest first, with the bearer token.
    void listsTheMembersItems()
    {
        const auto items = await(client().listMine(maria()));
        // The result tests false when the answer held no usable list, so it is checked before use.
        QVERIFY(items);
        QCOMPARE(items->size(), 2);
        QCOMPARE(items->at(0).value("status").toString(), QStringLiteral("new"));
        QVERIFY(items->at(0).value("admin_reply").isNull());
        QCOMPARE(items->at(1).value("admin_reply").toString(),
                 QStringLiteral("Да, добавим в следующем сезоне. Спасибо за идею!"));
        const auto requests = m_server->requests("GET", "/api/feedback");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().header("authorization"), ("Bearer " + maria()).toUtf8());
    }

    // Sending posts {"message"} as JSON; the item then leads the member's list, and a reply of the
    // organisers shows on the next read.
    void sendsAndReadsTheReply()
    {
        await(client().send(maria(), QStringLiteral("Когда откроется регистрация?")));
        const auto posts = m_server->requests("POST", "/api/feedback");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().header("content-type"), QByteArray("application/json"));
        QCOMPARE(QJsonDocument::fromJson(posts.first().body).object(),
                 (QJsonObject{{"message", QStringLiteral("Когда откроется регистрация?")}}));

        auto items = await(client().listMine(maria()));
        QVERIFY(items);
        // The two items the member starts with and the one just sent.
        QCOMPARE(items->size(), 3);
        const QJsonObject mine = items->first();
        QCOMPARE(mine.value("message").toString(), QStringLiteral("Когда откроется регистрация?"));
        // The id is a number in the JSON while reply() takes text, hence the conversion.
        QVERIFY(m_feedback->reply(QString::number(mine.value("id").toInt()), QStringLiteral("Через неделю.")));
        items = await(client().listMine(maria()));
        QCOMPARE(items->first().value("status").toString(), QStringLiteral("answered"));
        QCOMPARE(items->first().value("admin_reply").toString(), QStringLiteral("Через неделю."));
    }

    // Answers without a list of items give none (the screen keeps what it shows).
    void unexpectedListAnswersGiveNone_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no items") << QByteArray(R"({"data": []})");
        QTest::newRow("items not a list") << QByteArray(R"({"items": {"id": 1}})");
        // One bad element drops the whole list; the good item before it is not kept.
        QTest::newRow("an item not an object") << QByteArray(R"({"items": [{"id": 1}, "x"]})");
        QTest::newRow("a list body") << QByteArray(R"([{"id": 1}])");
        QTest::newRow("not JSON") << QByteArray("items");
    }
    void unexpectedListAnswersGiveNone()
    {
        QFETCH(QByteArray, body);
        testing::scriptAnswer(*m_server, "/api/feedback", 200, body);
        QVERIFY(!await(client().listMine(maria())));
    }

    // A status outside 2xx, a refused token and a hanging send are transport errors.
    void failuresAreTransportErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("hang");
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("kind");
        QTest::newRow("500") << 500 << false << "maria" << int(TransportError::Kind::BadResponse);
        QTest::newRow("refused token (401)") << 0 << false << "bogus" << int(TransportError::Kind::BadResponse);
        QTest::newRow("hangs") << 0 << true << "maria" << int(TransportError::Kind::ReceiveTimeout);
    }
    void failuresAreTransportErrors()
    {
        QFETCH(int, status);
        QFETCH(bool, hang);
        QFETCH(QString, token);
        QFETCH(int, kind);
        if (status || hang)
            testing::scriptAnswer(*m_server, "/api/feedback", status, std::nullopt, hang, false, "POST");
        // Short limits end the hanging row in about half a second, well within the 10 seconds that
        // awaitFailure() is given.
        const FeedbackClient c = client(http::Timeouts{500ms, 500ms, 0ms});
        // "maria" is a marker for a real token, which has to be issued at run time; other text is
        // sent as it stands.
        const auto failure =
            awaitFailure<TransportError>(c.send(token == "maria" ? maria() : token, "Текст сообщения"), 10s);
        QVERIFY(failure);
        QCOMPARE(int(failure->kind()), kind);
        QVERIFY(!failure->text().isEmpty());
        // Counted in the store, so it covers all members: the total is 3 at the start, of which
        // this member has two.
        const int items = int(m_feedback->items().size());
        QCOMPARE(items, 3); // nothing was stored
    }

    // A message the server refuses (under three characters) is a transport error with its status.
    void shortMessageRefusedByTheServer()
    {
        // Two characters pass the client unchecked; the status shows that the refusal came from
        // the server.
        const auto failure = awaitFailure<TransportError>(client().send(maria(), "ok"));
        QVERIFY(failure);
        QCOMPARE(failure->status(), 400);
    }
};

VERTA_TEST_CLASS(TstFeedbackClient)
#include "tst_feedback_client.moc"
