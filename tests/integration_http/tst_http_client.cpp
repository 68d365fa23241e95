#include <QtTest>

#include "await_task.h"
#include "directus_module.h"
#include "platform/errors/errors.h"
#include "platform/http/http_client.h"
#include "silent_peer.h"
#include "standin_server.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace verta;
using namespace verta::http;
using namespace std::chrono_literals;
using testing::await;
using testing::awaitFailure;
using Kind = TransportError::Kind;

// The data tables carry these enums through QVariant. The macro has to stand outside any
// namespace, hence the fully qualified names and the place above the anonymous namespace.
Q_DECLARE_METATYPE(verta::http::StatusPolicy)
Q_DECLARE_METATYPE(verta::TransportError::Kind)

namespace {

// Content that differs from run to run and can hold any byte value, zero and line breaks included,
// so treating a body as text somewhere on the way would show. Tests compare with the copy they
// keep.
QByteArray randomBytes(int size)
{
    // Left uninitialised because the loop below writes each byte.
    QByteArray out(size, Qt::Uninitialized);
    auto *gen = QRandomGenerator::global();
    for (int i = 0; i < size; ++i)
        out[i] = char(gen->bounded(256));
    return out;
}

} // namespace

class TstHttpClient : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;

    HttpClient client(StatusPolicy policy = StatusPolicy::Success2xx, Timeouts t = {3000ms, 3000ms, 3000ms}) const
    {
        ClientOptions o;
        o.baseUrl = m_server->baseUrl();
        o.statusPolicy = policy;
        o.timeouts = t;
        return HttpClient(o);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = new standin::StandinServer(this);
        // Port 0 lets the system pick a free port, so parallel runs don't collide; a result of 0
        // counts as failure. Qt Test then skips the test functions.
        QVERIFY(m_server->listen(0) != 0);
    }

    void init() { m_server->reset(); }

    // Which answers each status policy hands over, and what a refused answer carries.
    void statusPolicies_data()
    {
        QTest::addColumn<StatusPolicy>("policy");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("2xx: 200") << StatusPolicy::Success2xx << 200 << true;
        QTest::newRow("2xx: 204") << StatusPolicy::Success2xx << 204 << true;
        QTest::newRow("2xx: 404") << StatusPolicy::Success2xx << 404 << false;
        QTest::newRow("2xx: 503") << StatusPolicy::Success2xx << 503 << false;
        QTest::newRow("2xx: 400") << StatusPolicy::Success2xx << 400 << false;
        // Below600 hands over client and server errors alike, for callers that want to look at the
        // status and body themselves.
        QTest::newRow("<600: 400") << StatusPolicy::Below600 << 400 << true;
        QTest::newRow("<600: 401") << StatusPolicy::Below600 << 401 << true;
        QTest::newRow("<600: 404") << StatusPolicy::Below600 << 404 << true;
        QTest::newRow("<600: 409") << StatusPolicy::Below600 << 409 << true;
        QTest::newRow("<600: 503") << StatusPolicy::Below600 << 503 << true;
        QTest::newRow("<600: 599") << StatusPolicy::Below600 << 599 << true;
        QTest::newRow("<500: 404") << StatusPolicy::Below500 << 404 << true;
        QTest::newRow("<500: 405") << StatusPolicy::Below500 << 405 << true;
        // The edge of Below500: 499 is still handed over, 500 is already refused.
        QTest::newRow("<500: 499") << StatusPolicy::Below500 << 499 << true;
        QTest::newRow("<500: 500") << StatusPolicy::Below500 << 500 << false;
        QTest::newRow("<500: 503") << StatusPolicy::Below500 << 503 << false;
    }
    void statusPolicies()
    {
        QFETCH(StatusPolicy, policy);
        QFETCH(int, status);
        QFETCH(bool, accepted);
        standin::Fault f;
        f.pathPrefix = QStringLiteral("/status");
        f.status = status;
        // HTTP allows no body with a 204, so none is scripted, and the JSON check further down
        // leaves that row out.
        f.body = status == 204 ? QByteArray() : QByteArrayLiteral("{\"error\":\"scripted\"}");
        m_server->setFault(f);

        HttpClient c = client(policy);
        if (accepted) {
            const Response r = await(c.get(QStringLiteral("/status")));
            QCOMPARE(r.status, status);
            if (status != 204)
                QCOMPARE(r.json().toObject().value(QStringLiteral("error")).toString(), QStringLiteral("scripted"));
        } else {
            // A refusal must keep status, body and URL, so that a caller can still read the
            // server's own explanation from the error.
            const auto e = awaitFailure<TransportError>(c.get(QStringLiteral("/status")));
            QVERIFY(e);
            QCOMPARE(e->kind(), Kind::BadResponse);
            QCOMPARE(e->status(), status);
            QCOMPARE(e->body(), QByteArrayLiteral("{\"error\":\"scripted\"}"));
            QVERIFY(e->url().endsWith(QLatin1String("/status")));
            QVERIFY(e->text().contains(QString::number(status)));
        }
        // The same client with a request-level policy: the override wins and the client is unchanged.
        const StatusPolicy other = accepted ? StatusPolicy::Success2xx : StatusPolicy::Below600;
        Request req;
        req.path = QStringLiteral("/status");
        req.statusPolicy = other;
        // Scripted again so that the second send meets the same answer whether or not the first
        // one used it up.
        m_server->setFault(f);
        // "Below 300" is enough for 2xx as the table has no status under 200. Row "2xx: 404" was
        // refused, so the other policy is Below600 and the answer is accepted; row "<600: 404" was
        // accepted, so the other is Success2xx and it is refused.
        const bool otherAccepts = status < 300 || other == StatusPolicy::Below600;
        if (otherAccepts)
            QCOMPARE(await(c.send(req)).status, status);
        else
            QVERIFY(awaitFailure<TransportError>(c.send(req)));
        QCOMPARE(c.options().statusPolicy, policy);
    }

    // Headers of the client and of the request, the bearer token, and how the URL is formed.
    void headersTokenAndUrl_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("token trimmed") << QStringLiteral("  abc.def  ") << QByteArrayLiteral("Bearer abc.def");
        QTest::newRow("no token") << QString() << QByteArray();
        // Whitespace alone trims to nothing, and then no Authorization header may be sent, rather
        // than a "Bearer" without a token.
        QTest::newRow("blank token") << QStringLiteral(" \t ") << QByteArray();
    }
    void headersTokenAndUrl()
    {
        QFETCH(QString, token);
        QFETCH(QByteArray, authorization);
        ClientOptions o;
        o.baseUrl = m_server->baseUrl() + QStringLiteral("/directus/"); // trailing "/" meets a leading "/"
        // One header is set on the client and another on the request; both must arrive, so the
        // request's headers add to the client's.
        o.headers = {{"X-Client", "verta"}};
        HttpClient c(o);
        Request extra;
        extra.headers = {{"X-Request", "one"}};
        extra.bearerToken = token;
        // Characters that mean something in a query: an unescaped "&" would start a new pair, "#"
        // would end the query, and "+" is commonly read as a space. The non-Latin letter tests the
        // UTF-8 escaping.
        const QString tricky = QStringLiteral("a+b&c=d e/ф#");
        const Response r = await(c.get(QStringLiteral("/items/news"),
                                       {{QStringLiteral("fields"), QStringLiteral("id")},
                                        {QStringLiteral("filter[title][_eq]"), tricky},
                                        {QStringLiteral("limit"), QStringLiteral("1")}},
                                       extra));
        QCOMPARE(r.status, 200);
        QVERIFY(r.header("content-type").startsWith("application/json"));
        // Header names are looked up without regard to case, as HTTP requires.
        QCOMPARE(r.header("CONTENT-TYPE"), r.header("Content-Type"));

        const auto reqs = m_server->requests("GET", QStringLiteral("/directus/items/news"));
        QCOMPARE(reqs.size(), 1);
        const auto &got = reqs.first();
        QCOMPARE(got.path, QStringLiteral("/directus/items/news"));
        QCOMPARE(got.header("x-client"), QByteArrayLiteral("verta"));
        QCOMPARE(got.header("x-request"), QByteArrayLiteral("one"));
        // A missing header reads as an empty byte array, which is what the two rows without a
        // usable token expect.
        QCOMPARE(got.header("authorization"), authorization);
        // Every character of a value arrives as it was given, in the given order of keys.
        QCOMPARE(got.queryValue(QStringLiteral("filter[title][_eq]")), tricky);
        // Exactly three pairs: the "&" and "=" within the value didn't split it.
        QCOMPARE(got.queryItems().size(), 3);
        QCOMPARE(got.queryItems().at(0).first, QStringLiteral("fields"));
        QCOMPARE(got.queryItems().at(2).first, QStringLiteral("limit"));
    }

    void resolveJoinsBaseAndPath_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << "https://h.example/api"
                               << "/items"
                               << "https://h.example/api/items";
        QTest::newRow("both slashes") << "https://h.example/api/"
                                      << "/items"
                                      << "https://h.example/api/items";
        QTest::newRow("no slash") << "https://h.example/api"
                                  << "items"
                                  << "https://h.example/api/items";
        // With an empty path the base stays as it is, without a slash added at the end.
        QTest::newRow("empty path") << "https://h.example/directus"
                                    << ""
                                    << "https://h.example/directus";
        // An absolute path replaces the base altogether. The time-out and connection tests below
        // depend on this to send one client to another port or host.
        QTest::newRow("absolute path") << "https://h.example/api"
                                       << "http://other.example/x"
                                       << "http://other.example/x";
        // The escaped slash belongs to the segment; decoding it would turn "a%2Fb" into two
        // segments and name another resource.
        QTest::newRow("encoded segment") << "https://h.example"
                                         << "/items/news/a%2Fb"
                                         << "https://h.example/items/news/a%2Fb";
    }
    void resolveJoinsBaseAndPath()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, url);
        ClientOptions o;
        o.baseUrl = base;
        Request r;
        r.path = path;
        // The fully encoded form leaves escapes such as "%2F" visible in the compared text.
        QCOMPARE(HttpClient(o).resolve(r).toString(QUrl::FullyEncoded), url);
    }

    // JSON bodies with each method, and what the server receives.
    void jsonBodies_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QJsonValue>("body");
        QTest::newRow("POST object") << QByteArrayLiteral("POST")
                                     << QJsonValue(QJsonObject{{"title", "Кубок"}, {"n", 3}});
        // An explicit null has to reach the server as null; if it were dropped, the body would be
        // an empty object and the field would stay unchanged.
        QTest::newRow("PATCH object") << QByteArrayLiteral("PATCH")
                                      << QJsonValue(QJsonObject{{"nickname", QJsonValue::Null}});
        QTest::newRow("PUT list") << QByteArrayLiteral("PUT") << QJsonValue(QJsonArray{1, "два", true});
        // A bare string is valid JSON, but QJsonDocument is built around objects and arrays, so
        // this body takes separate care.
        QTest::newRow("POST scalar") << QByteArrayLiteral("POST") << QJsonValue(QStringLiteral("просто текст"));
    }
    void jsonBodies()
    {
        QFETCH(QByteArray, method);
        QFETCH(QJsonValue, body);
        // The path answers 404, which the default policy would turn into an error before the
        // Response could be looked at.
        HttpClient c = client(StatusPolicy::Below600);
        Response r;
        if (method == "POST")
            r = await(c.postJson(QStringLiteral("/echo"), body));
        else if (method == "PATCH")
            r = await(c.patchJson(QStringLiteral("/echo"), body));
        else
            r = await(c.putJson(QStringLiteral("/echo"), body));
        QCOMPARE(r.status, 404); // nothing is mounted there; the request still arrived whole
        const auto reqs = m_server->requests(method, QStringLiteral("/echo"));
        QCOMPARE(reqs.size(), 1);
        QVERIFY(reqs.first().header("content-type").startsWith("application/json"));
        // Compares parsed values, so key order and spacing in the sent text don't matter.
        QCOMPARE(reqs.first().json(), body);
    }

    void deleteAndHead()
    {
        // The 403 below must come back as a Response, not as an error.
        HttpClient c = client(StatusPolicy::Below500);
        const Response d = await(c.del(QStringLiteral("/directus/items/news/1")));
        QCOMPARE(d.status, 403); // the public role may not delete
        QCOMPARE(m_server->requests("DELETE", QStringLiteral("/directus/items/news/1")).size(), 1);

        const Response h = await(c.head(m_server->directusUrl()));
        QCOMPARE(h.status, 200);
        QVERIFY(h.body.isEmpty());
        // A HEAD answer announces a body it does not send; the connection stays usable afterwards.
        QStringList seen;
        // Collected only to show the received headers if the next check fails.
        for (const auto &header : h.headers)
            seen << QString::fromLatin1(header.name + ": " + header.value);
        QVERIFY2(h.header("content-length").toInt() > 0, qPrintable(seen.join(QStringLiteral(" | "))));
        QCOMPARE(await(c.get(QStringLiteral("/directus/server/ping"))).body, QByteArrayLiteral("pong"));
        // The content server's root redirects to its admin pages; a HEAD follows as HEAD. Under
        // load Qt's HTTP layer at times sends the root's HEAD twice on its connection before it
        // drops it to follow the redirect, so only the redirect's target is counted.
        const auto heads = m_server->requests("HEAD", QStringLiteral("/directus"));
        // The lookup goes by prefix, so "/directus" also finds "/directus/admin"; hence the root
        // is expected first in this list and the redirect's target last.
        QVERIFY(!heads.isEmpty());
        QCOMPARE(heads.first().path, QStringLiteral("/directus"));
        QCOMPARE(m_server->requests("HEAD", QStringLiteral("/directus/admin")).size(), 1);
        QCOMPARE(heads.last().path, QStringLiteral("/directus/admin"));
    }

    void multipartBody()
    {
        // Nothing answers at the upload path, so the 404 has to be accepted; only the request as
        // recorded is of interest.
        HttpClient c = client(StatusPolicy::Below600);
        const QByteArray file = randomBytes(70000);
        // The first part leaves file name and content type empty and must go out as a plain form
        // field; the second has quotes and non-Latin letters in its name.
        await(c.postMultipart(QStringLiteral("/upload"),
                              {MultipartPart{QStringLiteral("channel_id"), QByteArrayLiteral("42"), {}, {}},
                               MultipartPart{QStringLiteral("file"), file, QStringLiteral("фото \"1\".jpg"),
                                             QStringLiteral("image/jpeg")}}));
        const auto reqs = m_server->requests("POST", QStringLiteral("/upload"));
        QCOMPARE(reqs.size(), 1);
        const QByteArray type = reqs.first().header("content-type");
        QVERIFY2(type.startsWith("multipart/form-data; boundary="), type.constData());
        // Takes what follows the first "=" and drops quotes, since the parameter may be quoted:
        // boundary="abc" gives abc.
        const QByteArray boundary = type.mid(type.indexOf('=') + 1).replace("\"", "");
        const QByteArray &body = reqs.first().body;
        QVERIFY(body.contains("--" + boundary));
        QVERIFY(body.contains("Content-Disposition: form-data; name=\"channel_id\""));
        // The blank line ends the part's headers, and the value must follow it with nothing added
        // before the closing line break.
        QVERIFY(body.contains("\r\n\r\n42\r\n"));
        // Quotes inside the file name are escaped with a backslash, or the name would end early;
        // the letters go as plain UTF-8.
        QVERIFY(body.contains(QStringLiteral("name=\"file\"; filename=\"фото \\\"1\\\".jpg\"").toUtf8()));
        QVERIFY(body.contains("Content-Type: image/jpeg"));
        // The file's bytes must appear in one unbroken run, without text conversion or encoding.
        QVERIFY(body.contains(file));
    }

    // Each time-out on its own timer, against a peer that stalls in the matching phase.
    void timeouts_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("expectedKind"); // -1: success
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        // The lower bound shows that the limit was really waited for and the call didn't fail at
        // once for another reason. It is 20 ms under the 400 ms limit because Qt's coarse timers
        // may fire up to 5% early.
        QTest::newRow("connect: never accepted") << "connect" << int(Kind::ConnectionTimeout) << 380 << 3000;
        QTest::newRow("send: body never read") << "send" << int(Kind::SendTimeout) << 380 << 5000;
        QTest::newRow("receive: hang") << "hang" << int(Kind::ReceiveTimeout) << 380 << 3000;
        QTest::newRow("receive: late answer") << "late" << int(Kind::ReceiveTimeout) << 380 << 3000;
        QTest::newRow("receive: stall after headers") << "stall" << int(Kind::ReceiveTimeout) << 380 << 3000;
        QTest::newRow("answer within the limit") << "early" << -1 << 150 << 3000;
        QTest::newRow("slow body, each piece in time") << "drip" << -1 << 1400 << 5000;
        QTest::newRow("large upload that keeps moving") << "upload" << -1 << 0 << 10000;
    }
    void timeouts()
    {
        QFETCH(QString, scenario);
        QFETCH(int, expectedKind);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);

        // The limits all start equal and short; a scenario then raises those that must not be the
        // first to run out.
        Timeouts t{400ms, 400ms, 400ms};
        // Built for every scenario, but it listens only in "connect" and "send"; in the others its
        // mode has no effect.
        standin::SilentPeer peer(scenario == QLatin1String("connect") ? standin::SilentPeer::Mode::NeverAccept
                                                                      : standin::SilentPeer::Mode::NeverRead);
        Request req;
        req.path = QStringLiteral("/directus/items/news");
        standin::Fault f;
        f.pathPrefix = req.path;
        if (scenario == QLatin1String("connect")) {
            QVERIFY(peer.listen());
            // An absolute URL takes the request past the client's base URL to the peer.
            req.path = peer.baseUrl() + QStringLiteral("/x");
            t.connect = 400ms;
        } else if (scenario == QLatin1String("send")) {
            QVERIFY(peer.listen());
            req.path = peer.baseUrl() + QStringLiteral("/upload");
            req.method = "POST";
            // 48 MB is meant to exceed what the socket buffers can take, so with a peer that never
            // reads the upload comes to a halt. A small body would be buffered whole, and the wait
            // would then be for the answer.
            req.body = QByteArray(48 * 1024 * 1024, 'x');
            req.contentType = "application/octet-stream";
            t.connect = 5000ms; // the connection stands at once; only the upload stalls
            t.receive = 5000ms;
        } else if (scenario == QLatin1String("hang")) {
            f.hang = true;
        } else if (scenario == QLatin1String("late")) {
            // Well beyond the 400 ms receive limit, so the answer is still on its way when the
            // request ends.
            f.delay = 1500ms;
        } else if (scenario == QLatin1String("stall")) {
            f.stallAfterHeaders = true;
        } else if (scenario == QLatin1String("early")) {
            f.delay = 150ms;
            t.receive = 1200ms; // a busy machine fires the stand-in's timer late
        } else if (scenario == QLatin1String("upload")) {
            req.method = "POST";
            req.path = QStringLiteral("/upload");
            req.body = QByteArray(24 * 1024 * 1024, 'u');
            req.contentType = "application/octet-stream";
            // The upload ends in a 404, which counts as success here: the point is that the whole
            // body got through.
            req.statusPolicy = StatusPolicy::Below600;
            t.receive = 10000ms; // the stand-in takes its time to read and record 24 MB
        } else if (scenario == QLatin1String("drip")) {
            // 5 pieces over 1.5 s, each well inside a limit shorter than the whole body takes
            // (with room for a busy machine firing the stand-in's timers late).
            f.dripInterval = 300ms;
            f.dripPieces = 5;
            // Five pieces at 300 ms take about 1500 ms. A single timer over the whole body would
            // end the request at 1000, so success shows that each piece starts the limit anew.
            t.receive = 1000ms;
        }
        if (scenario != QLatin1String("connect") && scenario != QLatin1String("send"))
            m_server->setFault(f);

        HttpClient c = client(StatusPolicy::Success2xx, t);
        QElapsedTimer clock;
        clock.start();
        if (expectedKind < 0) {
            const Response r = await(c.send(req));
            if (scenario == QLatin1String("upload")) {
                QCOMPARE(r.status, 404);
                // The send limit is still 400 ms here, and the server must have got every byte.
                QCOMPARE(m_server->requests("POST", QStringLiteral("/upload")).first().body.size(), req.body.size());
            } else {
                QCOMPARE(r.status, 200);
                QVERIFY(r.json().toObject().value(QStringLiteral("data")).isArray());
            }
        } else {
            // The outer wait is longer than any maxMs, so a time-out that comes late is reported
            // as a late time-out and not as a wait given up.
            const auto e = awaitFailure<TransportError>(c.send(req), 20s);
            QVERIFY(e);
            QVERIFY2(int(e->kind()) == expectedKind,
                     qPrintable(e->message() + QStringLiteral(" after %1 ms").arg(clock.elapsed())));
            // The three kinds share this wording, so code that has only the text can recognise
            // them.
            QVERIFY2(e->message().contains(QLatin1String("timed out")), qPrintable(e->message()));
        }
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= minMs && elapsed <= maxMs, qPrintable(QStringLiteral("took %1 ms").arg(elapsed)));
    }

    // A request's own time-outs apply to it alone: the client and a parallel request keep theirs.
    void perRequestTimeoutsDoNotLeak()
    {
        standin::Fault slow;
        slow.pathPrefix = QStringLiteral("/directus/items/events");
        // Lies between the two limits: 900 ms is too long for the quick request's 300 and well
        // within the client's 3000.
        slow.delay = 900ms;
        m_server->setFault(slow);

        HttpClient c = client(StatusPolicy::Success2xx, {3000ms, 3000ms, 3000ms});
        Request quick;
        quick.path = QStringLiteral("/directus/items/events");
        quick.timeouts = Timeouts{300ms, 300ms, 300ms};
        Request ordinary;
        ordinary.path = QStringLiteral("/directus/items/events");

        // A QCoro task starts running when it is created, so both requests are under way before
        // the first is awaited. Awaiting each in turn would not show a leak between parallel
        // requests.
        auto quickTask = c.send(quick);
        auto ordinaryTask = c.send(ordinary);
        // Tasks can be moved but not copied, so each one is handed over to its wait.
        const auto e = awaitFailure<TransportError>(std::move(quickTask));
        QVERIFY(e);
        QCOMPARE(e->kind(), Kind::ReceiveTimeout);
        QCOMPARE(await(std::move(ordinaryTask)).status, 200);
        QCOMPARE(c.options().timeouts.receive, 3000ms);
        QCOMPARE(c.options().timeouts.connect, 3000ms);
    }

    // Network failures become transport errors whose text the error-text routines recognise.
    void connectionErrors_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("refused") << "refused"
                                 << "Connection refused";
        // The ".invalid" domain is reserved and never resolves, which makes the lookup failure
        // repeatable.
        QTest::newRow("host lookup") << "http://no-such-host.invalid/"
                                     << "Failed host lookup";
    }
    void connectionErrors()
    {
        QFETCH(QString, target);
        QFETCH(QString, fragment);
        QString url = target;
        if (target == QLatin1String("refused")) {
            // Binding to port 0 finds a port that is free just now. Its number must be read before
            // close(), because a server that isn't listening reports port 0.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            url = QStringLiteral("http://127.0.0.1:%1/x").arg(probe.serverPort());
            probe.close(); // nothing listens there any more
        }
        HttpClient c = client();
        const auto e = awaitFailure<TransportError>(c.get(url), 20s);
        QVERIFY(e);
        QCOMPARE(e->kind(), Kind::ConnectionError);
        QVERIFY2(e->message().contains(fragment), qPrintable(e->message()));
        QVERIFY(e->message().contains(QLatin1String("SocketException")));
        // No answer came, so there is no status; 0 stands for that.
        QCOMPARE(e->status(), 0);
    }

    void cancel()
    {
        standin::Fault hang;
        hang.pathPrefix = QStringLiteral("/directus/items/news");
        hang.hang = true;
        m_server->setFault(hang);
        // The helper's three-second limits are replaced by an empty set here, and the kind checked
        // below shows that the cancellation ended the request.
        HttpClient c = client(StatusPolicy::Success2xx, {});
        Request req;
        req.path = QStringLiteral("/directus/items/news");
        // The lambda holds a copy of the request's token, and cancelling the copy ends the
        // request: copies share one state. The timer can fire because waiting for the task keeps
        // the event loop running.
        QTimer::singleShot(200ms, [token = req.cancel]() mutable { token.cancel(); });
        QElapsedTimer clock;
        clock.start();
        const auto e = awaitFailure<TransportError>(c.send(req));
        QVERIFY(e);
        QCOMPARE(e->kind(), Kind::Cancel);
        QVERIFY(clock.elapsed() < 3000);

        // One token handed to several requests ends every one of them.
        CancelToken shared;
        // Copies of req also carry its token, which is cancelled by now. Each gets the shared one
        // instead, or both would end before being sent.
        Request first = req, second = req;
        first.cancel = shared;
        second.cancel = shared;
        QCoro::Task<Response> one = c.send(first);
        QCoro::Task<Response> other = c.send(second);
        QTimer::singleShot(200ms, [shared]() mutable { shared.cancel(); });
        clock.restart();
        // Goes over pointers because an initialiser list would have to copy the tasks.
        for (QCoro::Task<Response> *task : {&one, &other}) {
            const auto failure = awaitFailure<TransportError>(std::move(*task));
            QVERIFY(failure);
            QCOMPARE(failure->kind(), Kind::Cancel);
        }
        QVERIFY(clock.elapsed() < 3000);

        // A token cancelled beforehand: nothing is sent at all.
        m_server->clearRequests();
        Request early;
        early.path = QStringLiteral("/directus/items/news");
        early.cancel.cancel();
        // The hanging fault is still in place, so if the request were sent after all, the empty
        // request log below would give it away.
        const auto e2 = awaitFailure<TransportError>(c.send(early));
        QVERIFY(e2);
        QCOMPARE(e2->kind(), Kind::Cancel);
        QCOMPARE(m_server->requests().size(), 0);
    }

    void downloadWithProgress()
    {
        // The extra 17 bytes keep the size from being a round multiple of a buffer, so a lost last
        // piece would show.
        const QByteArray payload = randomBytes(3 * 1024 * 1024 + 17);
        m_server->directus()->setAsset(QStringLiteral("package"), payload, "application/zip");
        QTemporaryDir dir;
        // The folder "sub" doesn't exist yet; the download has to create it.
        const QString target = dir.filePath(QStringLiteral("sub/package.zip"));
        QList<QPair<qint64, qint64>> seen;
        HttpClient c = client();
        const Response r = await(c.download(m_server->directusUrl() + QStringLiteral("/assets/package"), target,
                                            [&seen](qint64 got, qint64 total) {
                                                seen.append({got, total});
                                            }));
        QCOMPARE(r.status, 200);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), payload);
        QVERIFY(!seen.isEmpty());
        // Progress may repeat a figure but never goes back.
        for (qsizetype i = 1; i < seen.size(); ++i)
            QVERIFY(seen.at(i).first >= seen.at(i - 1).first);
        // The last report has to show the whole file, so a progress bar ends at full.
        QCOMPARE(seen.last().first, qint64(payload.size()));
        QCOMPARE(seen.last().second, qint64(payload.size()));
        // Only the target is left behind: the temporary copy was moved into place.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("sub"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("package.zip")});
    }

    void failedDownloadLeavesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("refused status") << "status";
        QTest::newRow("cancelled midway") << "cancel";
        QTest::newRow("stalled body") << "stall";
    }
    void failedDownloadLeavesNothing()
    {
        QFETCH(QString, how);
        const QByteArray payload = randomBytes(400000);
        m_server->directus()->setAsset(QStringLiteral("package"), payload, "application/zip");
        standin::Fault f;
        f.pathPrefix = QStringLiteral("/directus/assets/package");
        if (how == QLatin1String("status"))
            f.status = 404;
        else if (how == QLatin1String("cancel")) {
            // Ten pieces at 400 ms would take about four seconds, so cancelling at the first
            // progress report leaves most of the body unsent.
            f.dripInterval = 400ms;
            f.dripPieces = 10;
        } else
            f.stallAfterHeaders = true;
        m_server->setFault(f);

        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("package.zip"));
        CancelToken token;
        // Each limit is above the 400 ms between pieces, so the cancelled row can't end in a
        // time-out first; the stalled row still ends quickly.
        HttpClient c = client(StatusPolicy::Success2xx, {2000ms, 500ms, 2000ms});
        int calls = 0;
        const auto e = awaitFailure<TransportError>(c.download(
            m_server->directusUrl() + QStringLiteral("/assets/package"), target,
            [&](qint64, qint64) {
                // Cancels once, from inside the progress callback, so the client must bear being
                // cancelled while it is reporting.
                if (++calls == 1 && how == QLatin1String("cancel"))
                    token.cancel();
            },
            token));
        QVERIFY(e);
        const Kind expected = how == QLatin1String("status")   ? Kind::BadResponse
                              : how == QLatin1String("cancel") ? Kind::Cancel
                                                               : Kind::ReceiveTimeout;
        QCOMPARE(e->kind(), expected);
        // The body of a refused answer goes into the error and not into the target file.
        if (expected == Kind::BadResponse)
            QVERIFY(e->body().contains("errors"));
        // Hidden files are listed too, so a temporary copy left behind under a dotted name would
        // be found as well.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void malformedJsonBody()
    {
        standin::Fault f;
        f.pathPrefix = QStringLiteral("/directus/items/news");
        f.malformedJson = true;
        m_server->setFault(f);
        // The temporary client lives until the end of the full expression, and so until await()
        // has returned the answer.
        const Response r = await(client().get(QStringLiteral("/directus/items/news")));
        QCOMPARE(r.status, 200);
        QVERIFY(!r.body.isEmpty());
        // Broken JSON is no transport failure: the status stays 200, the raw body is kept, and
        // json() gives undefined instead of throwing. Callers have to check for that.
        QVERIFY(r.json().isUndefined());
        // Bodies that are JSON scalars are read too.
        Response scalar;
        // The spaces around the value are part of the case: " true " must still read as the
        // boolean true.
        scalar.body = " true ";
        QCOMPARE(scalar.json(), QJsonValue(true));
    }
};

VERTA_TEST_CLASS(TstHttpClient)
#include "tst_http_client.moc"
