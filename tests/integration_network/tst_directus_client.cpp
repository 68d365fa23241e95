/*
 * Drives the Directus client over real HTTP against a local test server and checks how answers and
 * failures turn into rows, an empty result or an AppException. The server is created once, shared
 * by the test functions and reset before each run; a test scripts a fault on it where needed,
 * awaits a read and then looks at the result, the log lines or the recorded requests. List reads
 * report transport failures as exceptions, while a one-row read treats some error statuses as an
 * absent row. Short time-outs keep the failure cases quick, except in the last test, which waits
 * for the default ones.
 */
#include <QtTest>

#include "await_task.h"
#include "config/build_settings.h"
#include "core/config/directus_config.h"
#include "core/network/directus_client.h"
#include "network_fixtures.h"
#include "platform/errors/errors.h"
#include "standin_server.h"
#include "container_scope.h"
#include "test_registry.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpServer>

using namespace verta;
using namespace verta::network;
using namespace std::chrono_literals;
using testing::await;
using testing::awaitFailure;
using Kind = TransportError::Kind;

namespace {

// Gives null both when the exception has no cause and when the cause is of another type. The
// pointer is borrowed from the exception, so keep that alive while using it.
const TransportError *causeOf(const AppException &e)
{
    return dynamic_cast<const TransportError *>(e.cause().get());
}

// Keeps the order of the rows, so comparing the result checks sorting as well as content. A row
// without an id shows up as "0" instead of disappearing.
QStringList idsOf(const QList<DirectusRow> &rows)
{
    QStringList ids;
    for (const DirectusRow &r : rows)
        ids.append(QString::number(r.value(QStringLiteral("id")).toInt()));
    return ids;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table, and its partner
// then runs once for each row, with init() called before each of those runs.
class TstDirectusClient : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;

    // Short time-outs, so that failures by time-out are quick to provoke.
    DirectusClient shortClient(QNetworkAccessManager *manager = nullptr) const
    {
        // Takes the address from m_server, so it works only after initTestCase() has started the
        // server.
        return DirectusClient(config::DirectusConfig(m_server->directusUrl()), DirectusTimeouts{900ms, 400ms, 400ms},
                              manager);
    }

    // Scripts a fixed answer for requests whose path starts with the given prefix. It stays in
    // force for later requests too; answerShapes() needs that for its two reads.
    void answerWith(const QString &path, int status, const QByteArray &body)
    {
        standin::Fault f;
        f.pathPrefix = path;
        f.status = status;
        f.body = body;
        m_server->setFault(f);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The test object is the parent and therefore owns the server.
        m_server = new standin::StandinServer(this);
        // Port 0 lets the system pick a free port, so tests must ask the server for its address
        // and not assume one.
        QVERIFY(m_server->listen(0));
    }
    // Runs before each data row as well. Tests that expect exactly one recorded request depend on
    // starting with none.
    void init() { m_server->reset(); }

    void configuration_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("baseUrl");
        QTest::newRow("trimmed") << "  https://cms.example  " << true << "https://cms.example";
        // Blanks and tabs count as no setting at all, the same as an empty string.
        QTest::newRow("blank") << " \t " << false << QString();
        QTest::newRow("empty") << "" << false << QString();
    }
    void configuration()
    {
        QFETCH(QString, setting);
        QFETCH(bool, configured);
        QFETCH(QString, baseUrl);
        // Starts from the compiled settings so that only the Directus address differs from them.
        config::BuildSettings s = config::BuildSettings::compiled();
        s.directusUrl = setting;
        // Has to be a named object: a temporary would be gone before fromEnvironment() reads the
        // setting on the next line.
        testing::SettingsScope settingsScope(s);
        const auto c = config::DirectusConfig::fromEnvironment();
        QCOMPARE(c.isConfigured(), configured);
        // Without a configuration the optional is empty and does not hold an empty string, so it
        // may be dereferenced only in the configured case.
        QCOMPARE(c.baseUrl().has_value(), configured);
        if (configured)
            QCOMPARE(*c.baseUrl(), baseUrl);
        // A present but empty value is not configured either.
        QVERIFY(!config::DirectusConfig(QString()).isConfigured());

        // Constructing a client must work even when nothing is configured; the refusal comes with
        // the first read. Its HTTP layer then has an empty base address.
        const DirectusClient client(c);
        QCOMPARE(client.http().options().baseUrl, baseUrl);
        // No time-outs were passed, so these are the defaults for ordinary reads.
        QCOMPARE(client.http().options().timeouts.connect, 12000ms);
        QCOMPARE(client.http().options().timeouts.receive, 12000ms);
        QCOMPARE(client.http().options().timeouts.send, 12000ms);
        // Statuses outside 2xx thus arrive as transport failures, which the list reads wrap and
        // the one-row read sorts into absent row or error.
        QCOMPARE(client.http().options().statusPolicy, http::StatusPolicy::Success2xx);
        QVERIFY(client.http().options().headers.isEmpty());
    }

    void readsRowsWithTheQueryAsGiven()
    {
        const DirectusClient client = shortClient();
        // The keys contain brackets and the sort value starts with a minus. Both must survive URL
        // encoding, which the comparison with the recorded query checks.
        const DirectusQuery query{{QStringLiteral("filter[status][_eq]"), QStringLiteral("published")},
                                  {QStringLiteral("sort"), QStringLiteral("-published_at")},
                                  {QStringLiteral("fields"), QStringLiteral("*")},
                                  {QStringLiteral("limit"), QStringLiteral("100")}};
        const QList<DirectusRow> rows = await(client.getItems(QStringLiteral("news"), query));
        // Five rows are expected, far below the limit of 100, so the result is shaped by the
        // filter and the sort order, not by the limit.
        QCOMPARE(idsOf(rows), (QStringList{"8", "1", "3", "2", "7"})); // nulls last when descending
        QVERIFY(rows.first().contains(QStringLiteral("content")));

        const auto recorded = m_server->requests("GET", QStringLiteral("/directus/items/news"));
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().queryItems(), query);
        // Reads go out anonymously, without an Authorization header.
        QVERIFY(recorded.first().header("authorization").isEmpty());

        const auto one = await(client.getItem(QStringLiteral("events"), QStringLiteral("3"),
                                              {{QStringLiteral("fields"), QStringLiteral("id,title")}}));
        QVERIFY(one);
        QCOMPARE(one->value(QStringLiteral("title")).toString(), QStringLiteral("Кубок Бракмора, 1 этап"));
        // Exactly two keys, id and title, show that the fields parameter also reaches a one-row
        // read.
        QCOMPARE(one->keys().size(), 2);
    }

    // What a list read makes of answers of each shape, and what a one-row read makes of them.
    void answerShapes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("listIds");
        QTest::addColumn<bool>("itemPresent");
        // The list read skips the entries 2, "x", null and [] and keeps the objects, giving ids 1
        // and 3. The one-row read finds a list where it needs an object and reports no row.
        QTest::newRow("objects among other entries")
            << QByteArray(R"({"data":[{"id":1},2,"x",null,[],{"id":3}]})") << QStringList{"1", "3"} << false;
        // The reverse case: the one-row read accepts the object, while the list read returns an
        // empty list and does not fail.
        QTest::newRow("data is an object") << QByteArray(R"({"data":{"id":5}})") << QStringList{} << true;
        QTest::newRow("data missing") << QByteArray(R"({"meta":{}})") << QStringList{} << false;
        QTest::newRow("data null") << QByteArray(R"({"data":null})") << QStringList{} << false;
        QTest::newRow("body is a list") << QByteArray(R"([{"id":1}])") << QStringList{} << false;
        // An empty body with status 200 counts as no data. Malformed JSON, in contrast, is a
        // failure in the tests further down.
        QTest::newRow("empty body") << QByteArray() << QStringList{} << false;
    }
    void answerShapes()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, listIds);
        QFETCH(bool, itemPresent);
        // The prefix covers both the collection path and the path of a single row, so the two
        // reads below get the same body.
        answerWith(QStringLiteral("/directus/items"), 200, body);
        const DirectusClient client = shortClient();
        QCOMPARE(idsOf(await(client.getItems(QStringLiteral("news")))), listIds);
        const auto item = await(client.getItem(QStringLiteral("news"), QStringLiteral("5")));
        QCOMPARE(item.has_value(), itemPresent);
        if (itemPresent)
            QCOMPARE(item->value(QStringLiteral("id")).toInt(), 5);
    }

    // Transport failures of the list reads: one diagnostic line, then the fixed text with the
    // failure as cause.
    void listReadFailures_data()
    {
        // A number here becomes the HTTP status; the words select another kind of fault in the
        // test. The expected kind travels as an int, so the enum needs no registration with Qt's
        // meta-type system.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("kind");
        QTest::newRow("status 503") << "503" << int(Kind::BadResponse);
        QTest::newRow("status 404") << "404" << int(Kind::BadResponse);
        QTest::newRow("hang") << "hang" << int(Kind::ReceiveTimeout);
        QTest::newRow("malformed JSON") << "malformed" << int(Kind::Unknown);
        QTest::newRow("connection refused") << "refused" << int(Kind::ConnectionError);
    }
    void listReadFailures()
    {
        QFETCH(QString, how);
        QFETCH(int, kind);
        QString base = m_server->directusUrl();
        standin::Fault f;
        f.pathPrefix = QStringLiteral("/directus/items");
        if (how == QLatin1String("hang"))
            f.hang = true;
        else if (how == QLatin1String("malformed"))
            f.malformedJson = true;
        else if (how == QLatin1String("refused")) {
            // Binding a socket finds a port that is free at this moment. The listener is destroyed
            // at the end of this block, so nothing accepts connections there when the client
            // tries; the port number must be taken before that.
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
            base = QStringLiteral("http://127.0.0.1:%1/directus").arg(gone.serverPort());
        } else
            f.status = how.toInt();
        // Has no effect on the "refused" case, whose requests go to the other port.
        m_server->setFault(f);
        const DirectusClient client(config::DirectusConfig(base), DirectusTimeouts{900ms, 400ms, 400ms});

        // Both list reads must fail alike and differ only in their log line. Each pass creates its
        // own capture, so exactly one line is expected per read.
        for (const bool quick : {false, true}) {
            testing::LogCapture log;
            const auto e =
                awaitFailure<AppException>(quick ? client.getItemsQuick() : client.getItems(QStringLiteral("events")));
            QVERIFY(e);
            QCOMPARE(e->message(), QStringLiteral("Не удалось получить данные с сервера БД"));
            const TransportError *cause = causeOf(*e);
            QVERIFY(cause);
            QCOMPARE(int(cause->kind()), kind);
            if (kind == int(Kind::BadResponse))
                QCOMPARE(cause->status(), how.toInt());
            // The quick read logs only the kind, for example "[directus] getItemsQuick events:
            // receiveTimeout". The ordinary read adds a space and the message of the cause.
            const QString expected = quick ? QStringLiteral("[directus] getItemsQuick events: ") + cause->kindName()
                                           : QStringLiteral("[directus] getItems events: ") + cause->kindName()
                                                 + QLatin1Char(' ') + cause->message();
            QCOMPARE(log.lines(), QStringList{expected});
        }
        // The kinds have the short names the line shows.
        const QString name = kind == int(Kind::BadResponse)       ? QStringLiteral("badResponse")
                             : kind == int(Kind::ReceiveTimeout)  ? QStringLiteral("receiveTimeout")
                             : kind == int(Kind::ConnectionError) ? QStringLiteral("connectionError")
                                                                  : QStringLiteral("unknown");
        // Builds the error from the kind alone, so the name cannot depend on the message or on a
        // request.
        QCOMPARE(TransportError(Kind(kind), QString()).kindName(), name);
    }

    void itemReads_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("outcome"); // "none", "row", "error"
        // The split tested here: a 404, or a 403 whose body carries the code FORBIDDEN, means
        // there is no such row. Other failures stay errors, so an outage is not mistaken for a
        // missing record.
        QTest::newRow("missing row: 403 FORBIDDEN") << "missing"
                                                    << "none";
        QTest::newRow("id that is no number") << "nonumber"
                                              << "none";
        QTest::newRow("scripted 404") << "404"
                                      << "none";
        QTest::newRow("scripted 403 FORBIDDEN") << "forbidden"
                                                << "none";
        QTest::newRow("present row") << "present"
                                     << "row";
        QTest::newRow("status 503") << "503"
                                    << "error";
        // Same status as the case above but with no FORBIDDEN code in the body, so the status
        // alone is not enough to call the row absent.
        QTest::newRow("status 403 without its code") << "403"
                                                     << "error";
        QTest::newRow("hang") << "hang"
                              << "error";
        QTest::newRow("malformed JSON") << "malformed"
                                        << "error";
    }
    void itemReads()
    {
        QFETCH(QString, how);
        QFETCH(QString, outcome);
        // Row 2 exists on the test server. For "present", "missing" and "nonumber" the fault holds
        // nothing but its path prefix, and the server's own answer decides the outcome.
        QString id = QStringLiteral("2");
        standin::Fault f;
        f.pathPrefix = QStringLiteral("/directus/items/news");
        if (how == QLatin1String("missing"))
            id = QStringLiteral("9999");
        else if (how == QLatin1String("nonumber"))
            id = QStringLiteral("abc");
        else if (how == QLatin1String("forbidden")) {
            f.status = 403;
            f.body = QByteArrayLiteral(
                "{\"errors\":[{\"message\":\"Access denied.\",\"extensions\":{\"code\":\"FORBIDDEN\"}}]}");
        } else if (how == QLatin1String("hang"))
            f.hang = true;
        else if (how == QLatin1String("malformed"))
            f.malformedJson = true;
        else if (how != QLatin1String("present"))
            f.status = how.toInt();
        m_server->setFault(f);

        testing::LogCapture log;
        const DirectusClient client = shortClient();
        if (outcome == QLatin1String("error")) {
            const auto e = awaitFailure<AppException>(client.getItem(QStringLiteral("news"), id));
            QVERIFY(e);
            // This text differs from the one used by the list reads; the transport failure is
            // again attached as the cause.
            QCOMPARE(e->message(), QStringLiteral("Не удалось получить запись с сервера БД"));
            QVERIFY(causeOf(*e));
        } else {
            const auto row = await(client.getItem(QStringLiteral("news"), id));
            QCOMPARE(row.has_value(), outcome == QLatin1String("row"));
            if (row)
                QCOMPARE(row->value(QStringLiteral("id")).toInt(), 2);
        }
        QVERIFY(log.lines().isEmpty()); // the one-row read writes no diagnostic line
    }

    // A blank id would read the whole collection ("/items/news/"): no request is made.
    void blankIdReadsNothing()
    {
        const DirectusClient client = shortClient();
        m_server->clearRequests();
        QVERIFY(!await(client.getItem(QStringLiteral("news"), QString())));
        // An id of blanks is treated like an empty one: the result is an empty optional, not an
        // exception.
        QVERIFY(!await(client.getItem(QStringLiteral("news"), QStringLiteral("  "))));
        QVERIFY(m_server->requests().isEmpty());
    }

    // Names and ids go into the path as one encoded segment each.
    void idIsOneSegment()
    {
        const DirectusClient client = shortClient();
        QVERIFY(!await(client.getItem(QStringLiteral("news"), QStringLiteral("a/b?c#d"))));
        const auto recorded = m_server->requests("GET", QStringLiteral("/directus/items/news"));
        QCOMPARE(recorded.size(), 1);
        // The slash becomes %2F, the question mark %3F and the hash %23. Left as they are, they
        // would start a new segment, a query and a fragment, and the request would address
        // something else.
        QCOMPARE(recorded.first().path, QStringLiteral("/directus/items/news/a%2Fb%3Fc%23d"));
        // Decoding the last segment gives back the original id, so nothing was lost or encoded
        // twice.
        QCOMPARE(recorded.first().segments().last(), QStringLiteral("a/b?c#d"));
        QVERIFY(recorded.first().rawQuery.isEmpty());
    }

    void unconfiguredSendsNothing_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("no URL") << false;
        QTest::newRow("empty URL") << true;
    }
    void unconfiguredSendsNothing()
    {
        QFETCH(bool, present);
        CountingManager manager;
        // The counting manager is passed in so that the test can prove that no request was
        // attempted. The empty braces keep the default time-outs.
        const DirectusClient client(present ? config::DirectusConfig(QString()) : config::DirectusConfig(), {},
                                    &manager);
        QCOMPARE(client.http().options().baseUrl, QString());
        const QString text = QStringLiteral("Сервер данных не настроен. Обратитесь к администратору.");
        testing::LogCapture log;
        auto e = awaitFailure<AppException>(client.getItems(QStringLiteral("news")));
        QVERIFY(e);
        QCOMPARE(e->message(), text);
        // No request was made, so there is no transport failure to attach.
        QVERIFY(!e->cause());
        e = awaitFailure<AppException>(client.getItemsQuick());
        QVERIFY(e);
        QCOMPARE(e->message(), text);
        e = awaitFailure<AppException>(client.getItem(QStringLiteral("news"), QStringLiteral("1")));
        QVERIFY(e);
        QCOMPARE(e->message(), text);
        bool thrown = false;
        try {
            // Throws directly instead of through a task, so awaitFailure() cannot be used and the
            // exception is caught by hand.
            client._ensureConfigured();
        } catch (const AppException &ex) {
            thrown = ex.message() == text;
        }
        QVERIFY(thrown);
        // Counts across the three reads above: each must refuse before touching the network.
        QCOMPARE(manager.requests, 0);
        QVERIFY(log.lines().isEmpty());
    }

    // With the real time-outs: the quick read of events gives up after 8 s; an ordinary read
    // that started at the same moment keeps its 12 s; the client is the same afterwards.
    void quickTimeoutsArePerRequest()
    {
        standin::Fault hang;
        hang.pathPrefix = QStringLiteral("/directus/items/events");
        hang.hang = true;
        m_server->setFault(hang);
        // Built without short time-outs on purpose, since the defaults are what is being measured.
        const DirectusClient client(config::DirectusConfig(m_server->directusUrl()));
        QCOMPARE(client.timeouts().quickConnect, 8000ms);
        QCOMPARE(client.timeouts().quickReceive, 8000ms);

        QElapsedTimer clock;
        clock.start();
        qint64 quickFailedAt = -1;
        qint64 ordinaryFailedAt = -1;
        int quickKind = -1, ordinaryKind = -1;
        // The closure holds a reference to the clock and is used again after each suspension, so
        // both must outlive the coroutines. The task is taken by value, so the coroutine frame
        // owns it.
        auto watch = [&clock](QCoro::Task<QList<DirectusRow>> task, qint64 *at, int *kind) -> QCoro::Task<> {
            try {
                co_await task;
            } catch (const AppException &e) {
                // The kind stays -1 if the read succeeds or fails without a transport cause, which
                // the comparisons below would then reject.
                if (const auto *cause = dynamic_cast<const TransportError *>(e.cause().get()))
                    *kind = int(cause->kind());
            }
            *at = clock.elapsed();
        };
        // QCoro tasks start running when called, so both reads are under way before the event loop
        // is first entered below.
        auto quick = watch(client.getItemsQuick(), &quickFailedAt, &quickKind);
        auto ordinary = watch(client.getItems(QStringLiteral("events")), &ordinaryFailedAt, &ordinaryKind);
        QTRY_VERIFY_WITH_TIMEOUT(quickFailedAt >= 0, 11000);
        // The lower bound allows a timer to fire up to 100 ms early; the upper bound of 10 s still
        // tells the quick limit from the ordinary one.
        QVERIFY2(quickFailedAt >= 7900 && quickFailedAt < 10000, qPrintable(QString::number(quickFailedAt)));
        QCOMPARE(quickKind, int(Kind::ReceiveTimeout));
        QCOMPARE(ordinaryFailedAt, qint64(-1)); // still waiting when the quick read gave up
        // Read while the ordinary request is still pending, to show that the shorter limits were
        // not written into the client's shared options.
        QCOMPARE(client.http().options().timeouts.receive, 12000ms);
        QCOMPARE(client.http().options().timeouts.connect, 12000ms);

        // The ordinary read should end about 4 s after the quick one, at 12 s on the same clock,
        // so 8 s more is ample.
        QTRY_VERIFY_WITH_TIMEOUT(ordinaryFailedAt >= 0, 8000);
        QVERIFY2(ordinaryFailedAt >= 11900 && ordinaryFailedAt < 15000, qPrintable(QString::number(ordinaryFailedAt)));
        QCOMPARE(ordinaryKind, int(Kind::ReceiveTimeout));
        QCOMPARE(client.http().options().timeouts.receive, 12000ms);
        await(std::move(quick));
        await(std::move(ordinary));
    }
};

VERTA_TEST_CLASS(TstDirectusClient)
#include "tst_directus_client.moc"
