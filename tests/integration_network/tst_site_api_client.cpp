/*
 * Checks the HTTP client for the site API against a local test server: how it joins portal address
 * and prefix, which statuses it hands over, and how it attaches, drops or demands a bearer token.
 * Each test sends a request through a freshly built client, then compares the response with the
 * scripted answer or the headers and path with what the server recorded. Error statuses count as
 * ordinary responses here, and an exception means that no token was given or no answer came.
 */
#include <QtTest>

#include "await_task.h"
#include "core/network/site_api_client.h"
#include "network_fixtures.h"
#include "platform/errors/errors.h"
#include "standin_server.h"
#include "test_registry.h"

#include <QJsonObject>

using namespace verta;
using namespace verta::network;
using namespace std::chrono_literals;
using testing::await;
using testing::awaitFailure;

class TstSiteApiClient : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;
    // The text handed to the client as an option; a refused member call must return it unchanged
    // as its message.
    const QString m_prompt = QStringLiteral("Войдите в приложение, чтобы позвонить.");

    // Builds a new client on each call. In the tests it is a temporary that lives until the end of
    // the full expression, so the call must be awaited in that same expression.
    SiteApiClient client(QNetworkAccessManager *manager = nullptr) const
    {
        SiteApiOptions o;
        // The extra slashes make the tests that send requests depend on their removal when the
        // base address is built.
        o.portalBaseUrl = m_server->baseUrl() + QStringLiteral("///");
        o.apiPrefix = QStringLiteral("/api/calls/v1");
        o.connectTimeout = 500ms;
        o.receiveTimeout = 500ms;
        o.signInPrompt = m_prompt;
        return SiteApiClient(o, manager);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = new standin::StandinServer(this);
        QVERIFY(m_server->listen(0));
    }
    void init() { m_server->reset(); }

    void baseUrl_data()
    {
        QTest::addColumn<QString>("portal");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("base");
        QTest::newRow("three slashes") << "https://portal.example///"
                                       << "/api/calls/v1"
                                       << "https://portal.example/api/calls/v1";
        // The missing slash between address and prefix is added.
        QTest::newRow("prefix without slash") << "https://portal.example"
                                              << "api/shop/v1"
                                              << "https://portal.example/api/shop/v1";
        // Blanks around the address go first, then the trailing slash; an empty prefix must not
        // bring a slash back.
        QTest::newRow("no prefix") << " https://portal.example/ "
                                   << ""
                                   << "https://portal.example";
        // Only the trailing slash goes, so a portal installed below a path keeps that path in
        // front of the prefix.
        QTest::newRow("path kept") << "https://portal.example/site/"
                                   << "/api/meetings/v1"
                                   << "https://portal.example/site/api/meetings/v1";
    }
    void baseUrl()
    {
        QFETCH(QString, portal);
        QFETCH(QString, prefix);
        QFETCH(QString, base);
        SiteApiOptions o;
        o.portalBaseUrl = portal;
        o.apiPrefix = prefix;
        // Two different values, so that swapping the connect and receive limits would be noticed.
        o.connectTimeout = 7s;
        o.receiveTimeout = 9s;
        const SiteApiClient c(o);
        QCOMPARE(c.baseUrl(), base);
        QCOMPARE(c.http().options().timeouts.connect, 7000ms);
        QCOMPARE(c.http().options().timeouts.receive, 9000ms);
        // Under this policy an error status is a normal response, unlike in the Directus client,
        // where only 2xx passes.
        QCOMPARE(c.http().options().statusPolicy, http::StatusPolicy::Below600);
        // The factory returns an optional: filled for a usable address, empty for a blank one, as
        // the second check shows.
        QVERIFY(SiteApiClient::create(o).has_value());
        o.portalBaseUrl = QStringLiteral("  ");
        QVERIFY(!SiteApiClient::create(o).has_value());
    }

    void validateStatus()
    {
        // Zero, which is no HTTP status, is rejected. The upper edge lies between 599, still
        // accepted, and 600.
        QVERIFY(!siteApiValidateStatus(0));
        QVERIFY(siteApiValidateStatus(200));
        QVERIFY(siteApiValidateStatus(404));
        QVERIFY(siteApiValidateStatus(599));
        QVERIFY(!siteApiValidateStatus(600));
    }

    // Every status up to 599 reaches the operation with its body.
    void everyStatusIsHandedOver_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("200") << 200 << "";
        QTest::newRow("400 with code") << 400 << "cannot_call_self";
        QTest::newRow("401") << 401 << "unauthorized";
        QTest::newRow("404") << 404 << "callee_not_found";
        QTest::newRow("409") << 409 << "call_already_ringing";
        QTest::newRow("500") << 500 << "";
        QTest::newRow("503") << 503 << "livekit_not_configured";
        QTest::newRow("599") << 599 << "";
    }
    void everyStatusIsHandedOver()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        standin::Fault f;
        f.pathPrefix = QStringLiteral("/api/calls/v1/calls");
        f.status = status;
        // Rows without a code get a body with no "error" field, even for 500 and 599, so
        // errorCode() must return an empty string whatever the status.
        f.body = code.isEmpty() ? QByteArrayLiteral("{\"ok\":true}")
                                : QStringLiteral("{\"error\":\"%1\"}").arg(code).toUtf8();
        m_server->setFault(f);
        http::Request r;
        r.method = "POST";
        r.path = QStringLiteral("/calls");
        r.body = "{}";
        r.contentType = "application/json";
        const http::Response response = await(client().memberCall(r, QStringLiteral("token")));
        QCOMPARE(response.status, status);
        QCOMPARE(SiteApiClient::errorCode(response), code);
        // Of the statuses in the table only 200 is a success, so callers have to check this
        // themselves; a completed call does not imply it.
        QCOMPARE(SiteApiClient::isSuccess(response), status == 200);
    }

    void memberCallCarriesTheToken()
    {
        http::Request r;
        // Encodes only the inserted id: the slash becomes %2F and the space %20, while the slashes
        // of the fixed path stay separators.
        r.path = QStringLiteral("/calls/") + SiteApiClient::pathSegment(QStringLiteral("a/b c"));
        // A header left over from an earlier use of the request must give way to the token passed
        // to the call.
        r.headers = {{"Authorization", "Bearer stale"}};
        // Blanks and the line break around the token are trimmed before it goes into the header,
        // where a line break would be invalid.
        await(client().memberCall(r, QStringLiteral("  fresh.token \n")));
        const auto recorded = m_server->requests("GET", QStringLiteral("/api/calls/v1/calls/"));
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().header("authorization"), QByteArrayLiteral("Bearer fresh.token"));
        QCOMPARE(recorded.first().path, QStringLiteral("/api/calls/v1/calls/a%2Fb%20c"));
    }

    void memberCallWithoutTokenIsRefused_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral(" \t\n");
    }
    void memberCallWithoutTokenIsRefused()
    {
        QFETCH(QString, token);
        CountingManager manager;
        http::Request r;
        r.path = QStringLiteral("/calls");
        // Refused before anything is sent: the failure carries the sign-in prompt, and the
        // manager's count stays at zero.
        const auto e = awaitFailure<AppException>(client(&manager).memberCall(r, token));
        QVERIFY(e);
        QCOMPARE(e->message(), m_prompt);
        QCOMPARE(manager.requests, 0);
    }

    void publicAndOptionalCalls_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("authorization");
        // A public call must drop both the token field and the Authorization header of the
        // request, so credentials do not reach an endpoint that needs none.
        QTest::newRow("public, token in the request") << "public"
                                                      << "x" << QByteArray();
        // Without a token the optional call still goes out, but anonymously; the leftover header
        // is removed and not used as a fallback.
        QTest::newRow("optional, signed out") << "optional"
                                              << "" << QByteArray();
        QTest::newRow("optional, signed in") << "optional"
                                             << " t1 " << QByteArrayLiteral("Bearer t1");
    }
    void publicAndOptionalCalls()
    {
        QFETCH(QString, kind);
        QFETCH(QString, token);
        QFETCH(QByteArray, authorization);
        http::Request r;
        r.path = QStringLiteral("/stats");
        r.bearerToken = token;
        // Written in lower case, while the member call test uses a capital letter: header names
        // are case-insensitive, so either spelling has to be replaced or removed.
        r.headers = {{"authorization", "Bearer leftover"}};
        if (kind == QLatin1String("public"))
            await(client().publicCall(r));
        else
            await(client().callWithOptionalToken(r, token));
        const auto recorded = m_server->requests("GET", QStringLiteral("/api/calls/v1/stats"));
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().header("authorization"), authorization);
    }

    // Without an answer there is no status to hand over: a transport error.
    void noAnswerIsATransportFailure()
    {
        standin::Fault f;
        f.pathPrefix = QStringLiteral("/api/calls/v1");
        f.hang = true;
        m_server->setFault(f);
        http::Request r;
        r.path = QStringLiteral("/calls");
        // The failure arrives as a TransportError itself, not as the cause of an AppException, so
        // callers of this client catch a different type than those of the Directus client.
        const auto e = awaitFailure<TransportError>(client().memberCall(r, QStringLiteral("t")));
        QVERIFY(e);
        QCOMPARE(e->kind(), TransportError::Kind::ReceiveTimeout);
    }
};

VERTA_TEST_CLASS(TstSiteApiClient)
#include "tst_site_api_client.moc"
