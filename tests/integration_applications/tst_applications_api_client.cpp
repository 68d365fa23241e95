/*
 * Runs the applications client over HTTP against a server living in the test process, then checks
 * both what the caller gets back and what the server recorded or stored. One server serves the
 * whole class and is reset before every test function and data row, so expected counts start from
 * the same seeded state. Tests either let the server's applications module answer by itself or
 * first arm a one-time fault that replaces or stalls the next matching answer. Each call blocks in
 * await, or in awaitFailure when an exception of a given type is expected.
 */
#include <QtTest>

#include "applications_module.h"
#include "await_task.h"
#include "config/build_settings.h"
#include "features/applications/data/applications_api_client.h"
#include "features/applications/data/applications_providers.h"
#include "platform/errors/errors.h"
#include "stand_in_tokens.h"
#include "standin_server.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace verta;
using namespace verta::applications;
using namespace std::chrono_literals;
using testing::await;
using testing::awaitFailure;

namespace {
// The member every token is issued for. The public list shows this id as "Мария Иванова", while
// the form data sent below has the surname first.
const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
QString token()
{
    return standin::issueAccessToken(kMaria, QString(), std::chrono::seconds(3600));
}
// Arms an answer for one request only; later requests get the server's normal handling. The path
// is a prefix, so ".../event" covers both ".../event/1" and ".../event/1/participants". Passing
// QByteArray() gives an optional that holds an empty body, which is not the same as std::nullopt.
void script(standin::StandinServer &server, const QByteArray &method, const QString &path, int status,
            std::optional<QByteArray> body)
{
    standin::Fault f;
    f.method = method;
    f.pathPrefix = path;
    f.status = status;
    f.body = std::move(body);
    f.times = 1;
    server.setFault(f);
}
} // namespace

// The applications client against the stand-in: the form read with its status table, sending
// with its body and failure texts, an answer lost on the way (the repeat creates nothing), and
// the public participant list.
class TstApplicationsApiClient : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;

    // Ends with a slash, unlike the addresses expected in baseUrl_data. The client has to join
    // paths without doubling it, since readsTheEventForm looks up the request under
    // ".../v1/event/1".
    QString base() const { return m_server->baseUrl() + QStringLiteral("/api/applications/v1/"); }
    // Returns a new client by value. In await(client().…) the temporary lives until the whole
    // expression ends, so it outlasts the request it started.
    ApplicationsApiClient client(ApplicationsTimeouts t = {}) const { return ApplicationsApiClient(base(), t); }
    standin::ApplicationsModule *module() const { return standin::ApplicationsModule::of(*m_server); }

private Q_SLOTS:
    void initTestCase()
    {
        // Owned by the test object through the QObject parent, so no cleanup slot is needed.
        m_server = new standin::StandinServer(this);
        // Port 0 lets the system pick a free port, which is why base() asks the server for its
        // address on each call. A failed check in initTestCase stops the test functions from
        // running, so they can use module() without a null check.
        QVERIFY(m_server->listen(0));
        QVERIFY(module());
    }
    // QtTest calls this before each data row as well. Checks such as "one POST" or "one
    // application" depend on it.
    void init() { m_server->reset(); }

    void baseUrl_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("portal");
        QTest::addColumn<QString>("url");
        QTest::newRow("portal") << ""
                                << "https://portal.example/"
                                << "https://portal.example/api/applications/v1";
        // Whitespace alone counts as no setting, so the portal address is used. The portal is
        // given without its slash here and with it in the row above, and both must yield the same
        // address.
        QTest::newRow("blank setting") << "   "
                                       << "https://portal.example"
                                       << "https://portal.example/api/applications/v1";
        QTest::newRow("own, trailing slashes") << " https://apps.example/v2// "
                                               << "https://portal.example"
                                               << "https://apps.example/v2";
        // Slashes are not blank, so there is no fall back to the portal; stripping them leaves an
        // empty address.
        QTest::newRow("only slashes") << "///"
                                      << "https://portal.example"
                                      << "";
    }
    void baseUrl()
    {
        QFETCH(QString, setting);
        QFETCH(QString, portal);
        QFETCH(QString, url);
        config::BuildSettings s = config::BuildSettings::compiled();
        s.applicationsApiBaseUrl = setting;
        s.brakmoorWebBaseUrl = portal;
        QCOMPARE(resolveApplicationsApiBaseUrl(s), url);
    }

    // The form read carries the member's token and gives the "event" object.
    void readsTheEventForm()
    {
        const QJsonObject event = await(client().getEventForApplication(token(), QStringLiteral("1")));
        QCOMPARE(event.value("title").toString(), QStringLiteral("Степной марафон «Капчагай-2027»"));
        QCOMPARE(event.value("form_schema").toObject().value("fields").toArray().size(), 7);
        const auto reads = m_server->requests("GET", "/api/applications/v1/event/1");
        QCOMPARE(reads.size(), 1);
        // The token is issued a second time for this comparison, so equal arguments have to give
        // equal text.
        QCOMPARE(reads.first().header("authorization"), ("Bearer " + token()).toUtf8());
    }

    void eventReadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("401") << 401 << QByteArray("{}") << "Доступ к заявкам отклонён (HTTP 401).";
        QTest::newRow("403") << 403 << QByteArray("{}") << "Доступ к заявкам отклонён (HTTP 403).";
        QTest::newRow("404") << 404 << QByteArray("{}") << "Мероприятие недоступно для заявки.";
        QTest::newRow("500") << 500 << QByteArray("oops") << "Ошибка загрузки мероприятия: HTTP 500";
        // Valid JSON, but a list and not an object, so a 200 ends in the general load failure with
        // its status.
        QTest::newRow("200 list") << 200 << QByteArray("[1]") << "Ошибка загрузки мероприятия: HTTP 200";
        // Here the answer is an object, but "event" holds a string; that gets its own message
        // without a status.
        QTest::newRow("200 no event") << 200 << QByteArray(R"({"event":"1"})") << "Некорректный ответ BFF (нет event).";
    }
    void eventReadFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        script(*m_server, "GET", QStringLiteral("/api/applications/v1/event"), status, body);
        const auto failure = awaitFailure<AppException>(client().getEventForApplication(token(), QStringLiteral("1")));
        // Leaves the slot when no AppException came, before the pointer-like result is
        // dereferenced below.
        QVERIFY(failure);
        QCOMPARE(failure->message(), message);
    }

    // Closed registration and unknown events are refused by the server itself; a blank token
    // sends nothing.
    void refusedWithoutRequest()
    {
        auto failure =
            awaitFailure<AppException>(client().getEventForApplication(QStringLiteral("  "), QStringLiteral("1")));
        QVERIFY(failure);
        QCOMPARE(failure->message(), QStringLiteral("Войдите в приложение."));
        failure = awaitFailure<AppException>(client().createApplication(QString(), "1", {}, "pending"));
        QVERIFY(failure);
        // Has to come before the read of event 3, which does reach the server and would be
        // counted.
        QCOMPARE(m_server->requests("", "/api/applications/v1").size(), 0);
        // No fault is armed, so this refusal is the server's own; the client shows it with the
        // same text as the 404 row of eventReadFailures.
        failure = awaitFailure<AppException>(client().getEventForApplication(token(), QStringLiteral("3")));
        QCOMPARE(failure->message(), QStringLiteral("Мероприятие недоступно для заявки."));
    }

    // The request body, and the answer handed back whole; a later send of the same member
    // replaces the draft, and the sent application joins the public list.
    void sendsDraftThenApplication()
    {
        const QJsonObject data{{"applicant_name", QStringLiteral("Иванова Мария")}, {"scoring_group", "ТР-1"}};
        const QJsonObject draft = await(client().createApplication(token(), "1", data, "draft"));
        QVERIFY(!draft.contains("organizer_notification"));
        const auto posts = m_server->requests("POST", "/api/applications/v1");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().header("content-type"), QByteArray("application/json"));
        // Compares parsed objects, so key order and spacing do not matter. "attached_docs" must be
        // present as an empty array although the caller passed no documents.
        QCOMPARE(QJsonDocument::fromJson(posts.first().body).object(),
                 (QJsonObject{
                     {"event_id", "1"}, {"form_data", data}, {"status", "draft"}, {"attached_docs", QJsonArray()}}));
        QCOMPARE(await(client().getEventParticipantsPublic("1")).size(), 3); // drafts are not listed

        const QJsonObject sent = await(client().createApplication(token(), "1", data, "pending"));
        QCOMPARE(sent.value("organizer_notification").toObject().value("sent").toBool(), true);
        // Two sends, one stored application: the draft was replaced, not kept beside the new one.
        QCOMPARE(module()->applications().size(), 1);
        const QList<QJsonObject> listed = await(client().getEventParticipantsPublic("1"));
        // The three seeded participants plus the one just sent, which is expected at the end of
        // the list.
        QCOMPARE(listed.size(), 4);
        QCOMPARE(listed.last().value("display_name").toString(), QStringLiteral("Мария Иванова"));
        QCOMPARE(listed.last().value("status_label_ru").toString(), QStringLiteral("На рассмотрении"));
    }

    void sendFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // The text is built from the status and a detail. The detail is the "error" field when the
        // body has one, here "already_applied", and otherwise the raw body, as in "HTTP 400 bad".
        QTest::newRow("409 with error") << 409 << QByteArray(R"({"error":"already_applied"})")
                                        << "Не удалось отправить заявку: HTTP 409 already_applied";
        // With an empty body the detail is empty too, but the space before it stays in the
        // expected text.
        QTest::newRow("500 without body") << 500 << QByteArray() << "Не удалось отправить заявку: HTTP 500 ";
        QTest::newRow("400 text body") << 400 << QByteArray("bad") << "Не удалось отправить заявку: HTTP 400 bad";
        // A success status is not enough: without a JSON object in the body the send counts as
        // failed, and the same holds for the list in the next row.
        QTest::newRow("201 without body") << 201 << QByteArray() << "Не удалось отправить заявку: HTTP 201 ";
        QTest::newRow("200 with a list") << 200 << QByteArray("[]") << "Не удалось отправить заявку: HTTP 200 []";
    }
    void sendFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        script(*m_server, "POST", QStringLiteral("/api/applications/v1"), status, body);
        const auto failure = awaitFailure<AppException>(client().createApplication(token(), "1", {}, "pending"));
        QVERIFY(failure);
        QCOMPARE(failure->message(), message);
    }

    // A success answer that is not JSON fails with the parser's error.
    void sendAnsweredWithoutJson()
    {
        script(*m_server, "POST", QStringLiteral("/api/applications/v1"), 200, QByteArray("<html>ok</html>"));
        // The type differs from sendFailures: a success body that cannot be parsed surfaces as
        // TransportError, not as an AppException with the status text.
        const auto failure = awaitFailure<TransportError>(client().createApplication(token(), "1", {}, "pending"));
        QVERIFY(failure);
        QVERIFY2(failure->text().contains(QStringLiteral("FormatException")), qPrintable(failure->text()));
    }

    // The server takes the application but its answer never comes: the receive time-out ends the
    // wait, and the repeat with the same key gets the first answer without a second application.
    void lostAnswerIsNotSentTwice()
    {
        standin::Fault stall;
        stall.method = "POST";
        stall.pathPrefix = QStringLiteral("/api/applications/v1");
        // The answer starts but never completes, so the failure falls in the receiving phase and
        // not in connecting.
        stall.stallAfterHeaders = true;
        stall.times = 1;
        m_server->setFault(stall);
        // Explicit limits keep the stalled wait short. The same client makes both sends, so the
        // repeat differs from the first only in that the one-time stall is used up.
        const ApplicationsApiClient quick = client(ApplicationsTimeouts{2s, 400ms});
        const QJsonObject data{{"note", QStringLiteral("Прошу допустить")}};
        const auto failure =
            awaitFailure<TransportError>(quick.createApplication(token(), "1", data, "pending", "k-1"));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), TransportError::Kind::ReceiveTimeout);
        // Already stored although the caller saw a failure. Without this check the count after the
        // repeat could not tell a replayed answer from a first successful send.
        QCOMPARE(module()->applications().size(), 1);

        const QJsonObject answer = await(quick.createApplication(token(), "1", data, "pending", "k-1"));
        QCOMPARE(answer.value("application").toObject().value("form_data").toObject(), data);
        QCOMPARE(module()->applications().size(), 1);
        // Three seeded participants plus one; a duplicate would make five.
        QCOMPARE(await(client().getEventParticipantsPublic("1")).size(), 4);
        QCOMPARE(m_server->requests("POST", "/api/applications/v1").last().header("idempotency-key"),
                 QByteArray("k-1"));
    }

    // The public list is read without a token; other answers give an empty list, an element that
    // is not an object fails the read.
    void participants()
    {
        const QList<QJsonObject> rows = await(client().getEventParticipantsPublic("1"));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.first().value("display_name").toString(), QStringLiteral("Алексей Смирнов"));
        QVERIFY(m_server->requests("GET", "/api/applications/v1/event/1/participants")
                    .first()
                    .header("authorization")
                    .isEmpty());

        // Each fault serves a single read, so a new one is armed before every call below.
        script(*m_server, "GET", QStringLiteral("/api/applications/v1/event"), 404, QByteArray("{}"));
        QVERIFY(await(client().getEventParticipantsPublic("1")).isEmpty());
        script(*m_server, "GET", QStringLiteral("/api/applications/v1/event"), 200,
               QByteArray(R"({"participants":{}})"));
        QVERIFY(await(client().getEventParticipantsPublic("1")).isEmpty());
        // The first element is an acceptable empty object and the second is a number; the number
        // fails the whole read instead of being skipped.
        script(*m_server, "GET", QStringLiteral("/api/applications/v1/event"), 200,
               QByteArray(R"({"participants":[{},2]})"));
        QVERIFY(awaitFailure<AppException>(client().getEventParticipantsPublic("1")));
    }
};

// The .moc include has to follow the class, because Q_OBJECT is used in a source file and the
// generated code needs the full definition.
VERTA_TEST_CLASS(TstApplicationsApiClient)
#include "tst_applications_api_client.moc"
