#include <QtTest>

#include "await_task.h"
#include "config/build_settings.h"
#include "features/analytics/data/analytics_events_client.h"
#include "platform/state/provider_container.h"
#include "site_api_module.h"
#include "stand_in_tokens.h"
#include "standin_server.h"
#include "container_scope.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTcpServer>

using namespace verta;
using namespace verta::analytics;
using namespace std::chrono_literals;
using testing::await;

namespace {
// Two limits of 500 ms add up to about 1 s, which leaves neverFails room below its 2500 ms bound.
// The 12 s limits that the provider sets would make the hanging row far too slow.
const AnalyticsTimeouts kShort{500ms, 500ms};
}

// QTest runs a slot once for each row of the _data slot with the same name, and calls init before
// every row, so no row sees the requests or faults of the one before.
class TstAnalyticsEvents : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;

    // The cast is unchecked: it holds only while the module mounted at "/api" is a SiteApiModule,
    // and only after initTestCase has made the server.
    standin::SiteApiModule &siteApi() const
    {
        return *static_cast<standin::SiteApiModule *>(m_server->moduleAt("/api"));
    }

    AnalyticsEventsClient client(QString token, QString base = {}) const
    {
        return AnalyticsEventsClient(base.isEmpty() ? m_server->baseUrl() + "/" : base, kShort,
                                     [token] { return token; });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The test object is the QObject parent and deletes the server. Port 0 asks for a free
        // port, so the tests take the address from baseUrl().
        m_server = new standin::StandinServer(this);
        QVERIFY(m_server->listen(0));
    }
    void init() { m_server->reset(); }

    // The event goes with the member's token only while one is signed in.
    void sendsTheEvent_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("withHeader");
        QTest::newRow("signed out") << "" << false;
        // A token of blanks alone must count as no token: no authorization header is expected.
        QTest::newRow("blank token") << "  " << false;
        QTest::newRow("signed in") << standin::issueAccessToken("5e0c1a00-0000-4000-8000-000000000002",
                                                                "maria.ivanova@example.com", std::chrono::seconds(600))
                                   << true;
    }
    void sendsTheEvent()
    {
        QFETCH(QString, token);
        QFETCH(bool, withHeader);
        await(client(token).track("theme_selected", QJsonObject{{"theme_id", "forest_dark"}}));

        const auto requests = m_server->requests();
        QCOMPARE(requests.size(), 1);
        const standin::RecordedRequest &r = requests.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QStringLiteral("/api/analytics/v1/events"));
        QVERIFY(r.header("content-type").startsWith("application/json"));
        QCOMPARE(r.json().toObject(), (QJsonObject{{"event_name", "theme_selected"},
                                                   {"properties", QJsonObject{{"theme_id", "forest_dark"}}},
                                                   {"source", "verta"}}));
        // An absent header reads as an empty array, so the signed-out rows compare with
        // QByteArray().
        QCOMPARE(r.header("authorization"), withHeader ? ("Bearer " + token.toUtf8()) : QByteArray());

        const QJsonArray accepted = siteApi().analyticsEvents();
        QCOMPARE(accepted.size(), 1);
        // QJsonValue() is null, which differs from undefined: for a signed-out sender the stored
        // event must hold a user_id key with the value null.
        QCOMPARE(accepted.at(0)["user_id"],
                 withHeader ? QJsonValue("5e0c1a00-0000-4000-8000-000000000002") : QJsonValue());
    }

    // No answer and no failure reaches the caller, and each ends within the time-outs.
    void neverFails_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("special");
        QTest::newRow("500") << 500 << "";
        QTest::newRow("401") << 401 << "";
        QTest::newRow("hang") << 0 << "hang";
        QTest::newRow("connection refused") << 0 << "refused";
        QTest::newRow("token refused by the stand-in") << 0 << "badToken";
    }
    void neverFails()
    {
        QFETCH(int, status);
        QFETCH(QString, special);
        QString base;
        QString token;
        // Listening and closing again yields a port on which nothing answers. The port is read
        // before close(), since a closed server reports 0.
        if (special == QLatin1String("refused")) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            base = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
            closed.close();
        } else if (special == QLatin1String("badToken")) {
            token = QStringLiteral("not-a-token");
        } else {
            standin::Fault f;
            f.pathPrefix = QStringLiteral("/api/analytics");
            f.status = status;
            f.hang = special == QLatin1String("hang");
            m_server->setFault(f);
        }
        QElapsedTimer clock;
        clock.start();
        // The 5 s limit is wider than the 2500 ms bound, so a client that is merely slow fails on
        // the clock check below.
        await(client(token, base).track("news_view", QJsonObject{{"news_id", "7"}}), 5s); // throws on failure
        QVERIFY(clock.elapsed() < 2500);
        // Proves that the failure of the row really took place: an event that got through would be
        // listed here.
        QVERIFY(siteApi().analyticsEvents().isEmpty());
    }

    // Callers do not wait: the call returns at once and the event arrives later.
    void inTheBackground()
    {
        standin::Fault slow;
        slow.pathPrefix = QStringLiteral("/api/analytics");
        slow.delay = 1000ms;
        slow.status = 500;
        // The fault is spent on one request, so of the two events one gets the late 500 and the
        // other a normal answer.
        slow.times = 1;
        m_server->setFault(slow);
        QElapsedTimer clock;
        clock.start();
        {
            // The inner block destroys the client while both requests are under way, so background
            // sending must not depend on the client object.
            const AnalyticsEventsClient c = client(QString());
            c.trackInBackground("news_view", QJsonObject{{"news_id", "7"}}); // one of them fails (500) unheard
            c.trackInBackground("news_view", QJsonObject{{"news_id", "8"}});
        } // the client may go away meanwhile
        // Far below the answer's delay, with room for a busy machine.
        QVERIFY2(clock.elapsed() < 500, qPrintable(QStringLiteral("returned after %1 ms").arg(clock.elapsed())));
        QTRY_COMPARE(m_server->requests("POST", "/api/analytics/v1/events").size(), 2);
        QTRY_COMPARE(siteApi().analyticsEvents().size(), 1);
        // A set, because the two requests may arrive in either order.
        QSet<QString> sent;
        for (const auto &r : m_server->requests("POST", "/api/analytics/v1/events"))
            sent.insert(r.json()["properties"]["news_id"].toString());
        QCOMPARE(sent, (QSet<QString>{"7", "8"}));
        // An accepted view counts in the public statistics.
        QCOMPARE(siteApi().publicStats().value("news_views").toInteger(), 15891);
        // Longer than the 1000 ms delay, so the late answer falls inside this test and not in the
        // next one.
        QTest::qWait(1200); // the delayed answer arrives and is dropped quietly
    }

    void providerFollowsTheSiteApi_data()
    {
        QTest::addColumn<QString>("web");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("base"); // empty: no client
        // Trailing slashes are cut from the portal address, however many there are.
        QTest::newRow("portal address") << "https://portal.example//"
                                        << ""
                                        << "https://portal.example";
        // Only scheme, host and port of the fallback are kept; its path and query are dropped.
        QTest::newRow("fallback origin") << ""
                                         << "https://api.example:8443/path?q=1"
                                         << "https://api.example:8443";
        QTest::newRow("none") << "  "
                              << "no scheme"
                              << "";
    }
    void providerFollowsTheSiteApi()
    {
        QFETCH(QString, web);
        QFETCH(QString, fallback);
        QFETCH(QString, base);
        config::BuildSettings settings = config::BuildSettings::compiled();
        settings.brakmoorWebBaseUrl = web;
        settings.siteApiFallbackUrl = fallback;
        testing::SettingsScope settingsScope(settings);
        state::ProviderContainer &c = settingsScope.container();
        const auto client = c.read(analyticsEventsClientProvider);
        // With no usable address the provider gives a null client, not one with an empty base.
        QCOMPARE(bool(client), !base.isEmpty());
        if (client) {
            QCOMPARE(client->client().baseUrl(), base);
            QCOMPARE(client->client().http().options().timeouts.connect, 12000ms);
            QCOMPARE(client->client().http().options().timeouts.receive, 12000ms);
            QCOMPARE(client->client().http().options().statusPolicy, http::StatusPolicy::Below600);
        }
    }

    // Without an initialised back-end client nobody is signed in.
    void noSessionNoToken() { QCOMPARE(currentAccessToken(), QString()); }
};

// The Q_OBJECT class is defined in a .cpp, so its moc output has to be included after the class.
VERTA_TEST_CLASS(TstAnalyticsEvents)
#include "tst_analytics_events.moc"
