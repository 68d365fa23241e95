/*
 * Checks the author client over real HTTP, from the exact bytes it sends to the results and error
 * texts it gives back. Each test gets its own server and a fresh author token, so created items,
 * recorded requests and scripted faults cannot pass from one test to the next. A test builds a
 * client for the running server, awaits an operation, and then reads the server's request log or
 * its collections to confirm the effect. Answers the portal would not give by itself are scripted
 * as faults in one table-driven test.
 */
#include <QtTest>

#include "features/publishing/data/author_api_client.h"
#include "platform/errors/errors.h"

#include "author_module.h"
#include "stand_in_tokens.h"
#include "standin_server.h"

#include "await_task.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace verta;
using namespace verta::publishing;
using namespace std::chrono_literals;
using testing::await;
using testing::awaitFailure;

namespace {
const QString kAuthor = QStringLiteral("5e0c1a00-0000-4000-8000-000000000004"); // author, role user
const QString kMember = QStringLiteral("5e0c1a00-0000-4000-8000-000000000003"); // neither

// Parses the latest matching request, or gives an empty object when there is none. Good for asking
// which keys were sent, but not for their order, since QJsonObject sorts its keys; tests of order
// compare the raw body.
QJsonObject lastBody(standin::StandinServer &server, const QByteArray &method, const QString &path)
{
    const auto requests = server.requests(method, path);
    return requests.isEmpty() ? QJsonObject() : requests.last().json().toObject();
}
} // namespace

// Every author operation against the stand-in portal on loopback: what is sent (headers, bodies
// and their key order), what the answers give, and the failure texts.
class TstAuthorApiClient : public QObject {
    Q_OBJECT

    std::unique_ptr<standin::StandinServer> m_server;
    QString m_token;

    // The added slash makes the base address end in one, and the tests look requests up under
    // paths such as /api/author/news, so the client has to join the two without doubling the
    // slash.
    AuthorApiClient client() const { return AuthorApiClient(m_server->baseUrl() + QStringLiteral("/")); }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<standin::StandinServer>();
        // Port 0 lets the system pick a free port, so baseUrl is of use only once this call has
        // succeeded.
        QVERIFY(m_server->listen(0));
        // Valid for ten minutes, far longer than a test takes, so expiry plays no part in the
        // results.
        m_token = standin::issueAccessToken(kAuthor, QStringLiteral("ekaterina.popova@example.com"), 600s);
    }
    void cleanup() { m_server.reset(); }

    void listsAndReadsNews()
    {
        const QList<QJsonObject> news = await(client().listNews(m_token));
        QVERIFY(!news.isEmpty());
        const auto sent = m_server->requests("GET", QStringLiteral("/api/author/news")).last();
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer ") + m_token.toUtf8());
        QCOMPARE(sent.header("accept"), QByteArrayLiteral("application/json"));
        // The token is padded with spaces on purpose: the call must still succeed. The single item
        // comes from the same path as the list, picked by the query parameter id=1.
        const QJsonObject one =
            await(client().getNewsById(QStringLiteral("  ") + m_token + QStringLiteral(" "), QStringLiteral("1")));
        QCOMPARE(one.value(QStringLiteral("id")).toInt(), 1);
        QCOMPARE(m_server->requests("GET", QStringLiteral("/api/author/news")).last().queryValue(QStringLiteral("id")),
                 QStringLiteral("1"));
    }

    void createsAndUpdatesNewsWithTheContractsKeys()
    {
        AuthorNewsFields fields;
        fields.title = QStringLiteral("Итоги");
        fields.excerpt = QStringLiteral("Коротко");
        fields.content = QStringLiteral("**Текст**");
        fields.status = QStringLiteral("published");
        const QJsonObject created = await(client().createNews(m_token, fields));
        // A create returns the whole answer, with the item nested under "news", while getNewsById
        // above gives the item itself. toInteger keeps the full 64-bit id, where toInt would not.
        const qint64 id = created.value(QStringLiteral("news")).toObject().value(QStringLiteral("id")).toInteger();
        QVERIFY(id > 0);
        const auto post = m_server->requests("POST", QStringLiteral("/api/author/news")).last();
        QCOMPARE(post.header("content-type"), QByteArrayLiteral("application/json"));
        // Compared as bytes because key order is part of the contract. Category, event and image
        // are unset and left out entirely, while both flags are sent even when false.
        QCOMPARE(post.body,
                 QByteArrayLiteral("{\"title\":\"Итоги\",\"excerpt\":\"Коротко\",\"content\":\"**Текст**\","
                                   "\"is_marathon_news\":false,\"status\":\"published\",\"publish_to_dzen\":false}"));

        // These three add keys to the update. The event goes out under "events" as the number 3,
        // and the image id loses its spaces, so " f-1 " becomes "f-1".
        fields.category = QStringLiteral("cars");
        fields.event = 3;
        fields.image = QStringLiteral(" f-1 ");
        await(client().updateNews(m_token, id, fields, QStringLiteral("2027-05-01T10:00:00.000")));
        // The id comes first, and the date, passed separately from the fields, sits between image
        // and publish_to_dzen exactly as given.
        QCOMPARE(m_server->requests("PUT", QStringLiteral("/api/author/news")).last().body,
                 QByteArray("{\"id\":") + QByteArray::number(id)
                     + ","
                       "\"title\":\"Итоги\",\"excerpt\":\"Коротко\",\"content\":\"**Текст**\",\"category\":\"cars\","
                       "\"events\":3,\"is_marathon_news\":false,\"status\":\"published\",\"image\":\"f-1\","
                       "\"date\":\"2027-05-01T10:00:00.000\",\"publish_to_dzen\":false}");
        // The item is what the content server now serves.
        bool found = false;
        // Both conditions must hold for the same row; the right id with another event, or the
        // reverse, does not count.
        for (const QJsonValue &row : m_server->collection(QStringLiteral("news")))
            found = found
                    || (row.toObject().value(QStringLiteral("id")).toInteger() == id
                        && row.toObject().value(QStringLiteral("events")).toInt() == 3);
        QVERIFY(found);
    }

    // Works on the bodies alone and sends nothing. In an update, an unset category or event is
    // written as null, which clears it, while an unset image is left out so that no change to it
    // is asked for. A create has nothing to clear and omits the category.
    void emptyCategoryAndEvent()
    {
        AuthorNewsFields fields;
        fields.title = QStringLiteral("t");
        const QJsonObject update = QJsonDocument::fromJson(fields.updateBody(4, QString())).object();
        QVERIFY(update.contains(QStringLiteral("category")) && update.value(QStringLiteral("category")).isNull());
        QVERIFY(update.contains(QStringLiteral("events")) && update.value(QStringLiteral("events")).isNull());
        QVERIFY(!update.contains(QStringLiteral("image")));
        const QJsonObject create = QJsonDocument::fromJson(fields.createBody()).object();
        QVERIFY(!create.contains(QStringLiteral("category")));
        QVERIFY(!create.contains(QStringLiteral("event")));
    }

    void eventsListReadCreateUpdate()
    {
        QVERIFY(!await(client().listEvents(m_token)).isEmpty());
        AuthorEventFields fields;
        fields.title = QStringLiteral("Степь");
        fields.dateFrom = QStringLiteral("2027-06-01");
        fields.notificationEmails = {QStringLiteral("org@example.com")};
        const QJsonObject created = await(client().createEvent(m_token, fields));
        // Creating an event also makes a news item, whose id comes back under "auto_news". The
        // request below shows that this was asked for, with skip_auto_news sent as false.
        QVERIFY(created.value(QStringLiteral("auto_news")).toObject().contains(QStringLiteral("id")));
        const qint64 id = created.value(QStringLiteral("event")).toObject().value(QStringLiteral("id")).toInteger();
        const QJsonObject sent = lastBody(*m_server, "POST", QStringLiteral("/api/author/events"));
        // No gallery was set, yet the key must be there as an array, not null or absent.
        QVERIFY(sent.value(QStringLiteral("gallery")).isArray());
        QCOMPARE(sent.value(QStringLiteral("skip_auto_news")), QJsonValue(false));
        fields.title = QStringLiteral("Степь-2");
        await(client().updateEvent(m_token, id, fields));
        // Checked on the raw bytes, as parsing would lose the position of the id. The auto-news
        // switch belongs to creation only and must not appear in an update.
        QVERIFY(m_server->requests("PUT", QStringLiteral("/api/author/events")).last().body.startsWith("{\"id\":"));
        QVERIFY(!lastBody(*m_server, "PUT", QStringLiteral("/api/author/events"))
                     .contains(QStringLiteral("skip_auto_news")));
        // Reads the title at the top level, because getEventById unwraps the "event" object that
        // createEvent leaves in place.
        QCOMPARE(await(client().getEventById(m_token, QString::number(id))).value(QStringLiteral("title")).toString(),
                 QStringLiteral("Степь-2"));
    }

    void uploadsAFileThatIsServedBack()
    {
        // Holds a byte above 0x7F and several line breaks, so text conversion or careless
        // splitting of the upload would change the content served back.
        const QByteArray bytes = QByteArrayLiteral("\x89PNG\r\n\x1a\nnot really");
        const AuthorUploadResult result = await(client().uploadAuthorFile(m_token, bytes, QStringLiteral("cover.png")));
        QVERIFY(!result.id.isEmpty());
        QVERIFY(result.publicUrl.has_value());
        // Sends no token, so the published file has to be readable without signing in.
        http::HttpClient plain;
        const http::Response served = await(plain.get(*result.publicUrl));
        QCOMPARE(served.body, bytes);
    }

    void socialQueue()
    {
        const QJsonObject payload{{QStringLiteral("news_id"), 5}, {QStringLiteral("title"), QStringLiteral("t")}};
        await(
            client().enqueueSocialPublish(m_token, payload, {QStringLiteral("telegram"), QStringLiteral("max")}, true));
        // The order targets, payload, urgent is not alphabetical, so the body cannot come from a
        // plain QJsonObject dump. The platforms keep the order in which they were passed.
        QCOMPARE(
            m_server->requests("POST", QStringLiteral("/api/author/social-queue")).last().body,
            QByteArrayLiteral(
                "{\"targets\":[\"telegram\",\"max\"],\"payload\":{\"news_id\":5,\"title\":\"t\"},\"urgent\":true}"));
        // The new job comes first, before the member's demo jobs.
        const QList<QJsonObject> jobs = await(client().listSocialPublishJobs(m_token));
        // Six is the one job just queued plus five demo jobs.
        QCOMPARE(jobs.size(), 6);
        QCOMPARE(jobs.first().value(QStringLiteral("targets")), QJsonValue(QJsonArray{"telegram", "max"}));
        QCOMPARE(jobs.first().value(QStringLiteral("status")), QJsonValue("queued"));
        QCOMPARE(jobs.first().value(QStringLiteral("urgent")), QJsonValue(true));
    }

    void blankTokenSendsNothing()
    {
        // Clears the log so that the final check, which asks for requests of any kind, speaks for
        // these two calls alone.
        m_server->clearRequests();
        // Three spaces count as no token at all. The caller gets a prompt to sign in, not an HTTP
        // error, and the upload is tried as well because it must apply the same check.
        const auto failure = awaitFailure<AppException>(client().listNews(QStringLiteral("   ")));
        QVERIFY(failure);
        QCOMPARE(failure->message(), QStringLiteral("Войдите в приложение, чтобы публиковать материалы."));
        const auto upload =
            awaitFailure<AppException>(client().uploadAuthorFile(QString(), "x", QStringLiteral("a.png")));
        QVERIFY(upload);
        QVERIFY(m_server->requests().isEmpty());
    }

    // Statuses and bodies the portal may answer, through scripted faults.
    void answers_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message"); // empty: succeeds
        // The text is built from a prefix for the operation, the status and the "error" value of
        // the body: 403 with "forbidden" ends in "HTTP 403 forbidden".
        QTest::newRow("403 with an error") << "list news" << 403 << QByteArray("{\"error\":\"forbidden\"}")
                                           << QStringLiteral("Запрос к серверу публикации: HTTP 403 forbidden");
        // A body that is a bare JSON string is used as the detail without its quotes.
        QTest::newRow("500 text body") << "list news" << 500 << QByteArray("\"boom\"")
                                       << QStringLiteral("Запрос к серверу публикации: HTTP 500 boom");
        // The list is also accepted under "event". Its second element, the number 2, is not an
        // object and is dropped, so one event remains.
        QTest::newRow("events under event")
            << "list events" << 200 << QByteArray("{\"event\":[{\"id\":1},2]}") << QString();
        QTest::newRow("201 JSON text") << "create news" << 201 << QByteArray("{\"news\":{\"id\":9}}") << QString();
        // Status 200 is not enough: an array where the news object belongs gives a message naming
        // the kind of item, not an HTTP text.
        QTest::newRow("item without its object")
            << "get news" << 200 << QByteArray("{\"news\":[]}") << QStringLiteral("Неверный ответ сервера (новость).");
        QTest::newRow("event without its object")
            << "get event" << 200 << QByteArray("{}") << QStringLiteral("Неверный ответ сервера (мероприятие).");
        // An empty id fails the upload even with status 200. There is no error text to add, so the
        // message ends in the space after the status.
        QTest::newRow("upload with an empty id")
            << "upload" << 200 << QByteArray("{\"id\":\"\"}") << QStringLiteral("Загрузка файла: HTTP 200 ");
        QTest::newRow("upload refused") << "upload" << 413 << QByteArray("{\"error\":\"too_large\"}")
                                        << QStringLiteral("Загрузка файла: HTTP 413 too_large");
        // The list arrives under a key the client does not accept, and that is reported as a
        // failure instead of an empty queue.
        QTest::newRow("jobs missing") << "jobs" << 200 << QByteArray("{\"items\":[]}")
                                      << QStringLiteral("Запрос к серверу публикации: HTTP 200 ");
    }
    void answers()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        standin::Fault fault;
        // The prefix covers news, events, uploads and the queue alike, so one fault serves
        // whichever operation the row names.
        fault.pathPrefix = QStringLiteral("/api/author/");
        fault.status = status;
        fault.body = body;
        m_server->setFault(fault);
        const AuthorApiClient c = client();
        // The lambda captures nothing and takes its values as parameters, because a coroutine
        // copies by-value parameters into its own frame. Captures would live in the temporary
        // lambda, which is gone before the task has finished.
        QCoro::Task<void> run = [](AuthorApiClient c, QString op, QString token) -> QCoro::Task<void> {
            if (op == QLatin1String("list news"))
                co_await c.listNews(token);
            else if (op == QLatin1String("list events")) {
                // A wrong count is thrown as an AppException, so it reaches the same awaitFailure
                // below as a failed request. An operation name without a branch here would end
                // quietly and look like success, so a new row needs a matching branch.
                const QList<QJsonObject> events = co_await c.listEvents(token);
                if (events.size() != 1)
                    throw AppException(QStringLiteral("expected one event"));
            } else if (op == QLatin1String("create news"))
                co_await c.createNews(token, AuthorNewsFields{});
            else if (op == QLatin1String("get news"))
                co_await c.getNewsById(token, QStringLiteral("1"));
            else if (op == QLatin1String("get event"))
                co_await c.getEventById(token, QStringLiteral("1"));
            else if (op == QLatin1String("upload"))
                co_await c.uploadAuthorFile(token, "x", QStringLiteral("a.png"));
            else if (op == QLatin1String("jobs"))
                co_await c.listSocialPublishJobs(token);
        }(c, operation, m_token);
        const auto failure = awaitFailure<AppException>(std::move(run));
        // An empty message means that no exception is expected. The conditional keeps the message
        // from being read out of an empty result when the call did succeed.
        if (message.isEmpty())
            QVERIFY2(!failure, failure ? qPrintable(failure->message()) : "");
        else {
            QVERIFY(failure);
            QCOMPARE(failure->message(), message);
        }
    }

    void memberWithoutRightsIsRefusedByThePortal()
    {
        const QString token = standin::issueAccessToken(kMember, QStringLiteral("dmitry.kuznetsov@example.com"), 600s);
        const auto failure = awaitFailure<AppException>(client().listNews(token));
        QVERIFY(failure);
        QCOMPARE(failure->message(), QStringLiteral("Запрос к серверу публикации: HTTP 403 forbidden"));
    }
};

VERTA_TEST_CLASS(TstAuthorApiClient)
#include "tst_author_api_client.moc"
