#include <QtTest>

#include "await_task.h"
#include "config/build_settings.h"
#include "core/config/directus_config.h"
#include "core/network/connectivity_checks.h"
#include "core/network/connectivity_source.h"
#include "network_fixtures.h"
#include "platform/errors/errors.h"
#include "standin_server.h"
#include "connectivity_use.h"
#include "container_scope.h"
#include "app/app_services.h"
#include "platform/prefs/preference_store.h"
#include "platform/securestorage/secure_store.h"
#include "test_registry.h"
#include "test_support.h"
#include "in_memory_secure_store.h"
#include "manual_connectivity_source.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTcpServer>

using namespace verta;
using namespace verta::network;
using namespace std::chrono_literals;
using testing::await;
using CK = ConnectionKind;

// Test columns and the signal spy carry reports inside QVariant, which needs this declaration at
// global scope before the first use of the type there.
Q_DECLARE_METATYPE(verta::network::ConnectivityReport)

class TstConnectivity : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;

    // Half-second limits keep the hanging rows short. The text "Receiving timed out after 500 ms"
    // expected in probeFailures depends on these values, so change both together.
    static ReachabilityProbe shortProbe(QNetworkAccessManager *manager = nullptr)
    {
        return ReachabilityProbe{500ms, 500ms, manager};
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = new standin::StandinServer(this);
        QVERIFY(m_server->listen(0));
    }
    // Tests count recorded requests from zero and set their own fault, so nothing may carry over
    // from the previous row.
    void init() { m_server->reset(); }
    // Runs even when a failed check has left the test early, so the next test does not start with
    // a source that lived on the previous one's stack.
    void cleanup() { testing::useConnectivity(nullptr); }

    // The connectivity table: what a report means for both tests.
    void reports_data()
    {
        QTest::addColumn<ConnectivityReport>("report");
        QTest::addColumn<bool>("hasNetwork");
        QTest::addColumn<bool>("offline");
        // An empty report means the state is unknown and counts as having a network. Offline needs
        // at least one entry and no entry other than None, so a plain "all are None" test would
        // get this row wrong, being true of an empty list.
        QTest::newRow("empty") << ConnectivityReport{} << true << false;
        QTest::newRow("[none]") << ConnectivityReport{CK::None} << false << true;
        QTest::newRow("[none, none]") << ConnectivityReport{CK::None, CK::None} << false << true;
        // One usable connection outweighs a None beside it, whatever the order of the list.
        QTest::newRow("[none, wifi]") << ConnectivityReport{CK::None, CK::Wifi} << true << false;
        QTest::newRow("[wifi]") << ConnectivityReport{CK::Wifi} << true << false;
        QTest::newRow("[ethernet, vpn]") << ConnectivityReport{CK::Ethernet, CK::Vpn} << true << false;
        QTest::newRow("[mobile]") << ConnectivityReport{CK::Mobile} << true << false;
    }
    void reports()
    {
        QFETCH(ConnectivityReport, report);
        QFETCH(bool, hasNetwork);
        QFETCH(bool, offline);
        ManualConnectivitySource source(report);
        QCOMPARE(await(hasNetworkInterface(source)), hasNetwork);
        // One question asks the source exactly once.
        QCOMPARE(source.checks(), 1);
        // Through the application container's source, as the application asks.
        testing::useConnectivity(&source);
        // Addresses are compared, because an equal report could also come from another source.
        QCOMPARE(&connectivitySource(), static_cast<ConnectivitySource *>(&source));
        QCOMPARE(await(connectivitySource().checkConnectivity()), report);
        QCOMPARE(await(hasNetworkInterface()), hasNetwork);
        QCOMPARE(isConnectivityOffline(report), offline);
    }

    // The composition root hands its source down: it is the one in effect while the root lives.
    void rootHandsItsSourceDown()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The test keeps its own share of the source: the options are moved into the root, yet the
        // source is still changed inside the block and its address compared after it.
        auto source = std::make_shared<ManualConnectivitySource>(ConnectivityReport{CK::Ethernet});
        app::AppServices::Options options;
        options.preferences = std::make_shared<prefs::PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        options.secureStore = std::make_shared<securestorage::InMemorySecureStore>();
        options.connectivity = source;
        {
            app::AppServices services(std::move(options));
            QCOMPARE(&connectivitySource(), static_cast<ConnectivitySource *>(source.get()));
            QCOMPARE(await(hasNetworkInterface()), true);
            source->setReport({CK::None});
            // The answer follows the source's present report, so the root must not hold on to the
            // one it started with.
            QCOMPARE(await(hasNetworkInterface()), false);
        }
        // Only the release of this source is checked, not which source takes its place.
        QVERIFY(&connectivitySource() != static_cast<ConnectivitySource *>(source.get()));
    }

    // No report at all is a different input from an empty report, but gets the same answer.
    void noReportYetIsNotOffline() { QVERIFY(!isConnectivityOffline(std::nullopt)); }

    void sourceSuppressesEqualReports()
    {
        ManualConnectivitySource source({CK::Wifi});
        QSignalSpy spy(&source, &ConnectivitySource::changed);
        // The report given at construction already counts as the previous one, so repeating it
        // emits nothing.
        source.setReport({CK::Wifi});
        QCOMPARE(spy.count(), 0);
        source.setReport({CK::None});
        source.setReport({CK::None});
        source.setReport({CK::Ethernet});
        // Of the three calls since the last check, None and Ethernet each emit once and the
        // repeated None emits nothing: two signals.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).value<ConnectivityReport>(), (ConnectivityReport{CK::Ethernet}));
    }

    // The platform source always gives a report, with or without a backend plugin.
    void systemSourceReports()
    {
        SystemConnectivitySource source;
        const ConnectivityReport report = await(source.checkConnectivity());
        QVERIFY(!report.isEmpty());
        QCOMPARE(source.lastReport(), report);
    }

    // The HEAD probe: every status below 500 counts as reachable.
    void headProbe_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("404") << 404 << true;
        QTest::newRow("405") << 405 << true;
        // 499 and 500 sit on either side of the limit.
        QTest::newRow("499") << 499 << true;
        QTest::newRow("500") << 500 << false;
        QTest::newRow("503") << 503 << false;
    }
    void headProbe()
    {
        QFETCH(int, status);
        QFETCH(bool, reachable);
        standin::Fault f;
        f.method = "HEAD";
        f.pathPrefix = QStringLiteral("/directus");
        f.status = status;
        m_server->setFault(f);
        const QString url = m_server->directusUrl();
        testing::LogCapture log;
        // The blanks around the address must be trimmed: the log line below is expected to show
        // the bare URL.
        QCOMPARE(await(isDirectusReachable(config::DirectusConfig(QStringLiteral("  ") + url + QStringLiteral(" ")),
                                           shortProbe())),
                 reachable);
        // Either way exactly one line is logged. In the failure text arg(url) fills both %1 places
        // at once, leaving %2 for the status.
        if (reachable)
            QCOMPARE(log.lines(),
                     QStringList{QStringLiteral("[connectivity] directus HEAD %1 → %2").arg(url).arg(status)});
        else
            QCOMPARE(log.lines(), QStringList{QStringLiteral("[connectivity] directus unreachable %1: TransportError "
                                                             "[badResponse]: Status %2 refused (HEAD %1)")
                                                  .arg(url)
                                                  .arg(status)});
        // HEAD to the base URL itself, nothing added.
        const auto recorded = m_server->requests();
        // A refused status is final too: there is no second attempt and no fallback to another
        // method.
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().method, QByteArrayLiteral("HEAD"));
        QCOMPARE(recorded.first().path, QStringLiteral("/directus"));
        QVERIFY(recorded.first().rawQuery.isEmpty());
    }

    // The server's root redirects to its admin pages: that answer is the verdict, whatever the
    // admin pages would say (here: nothing, or an error), and the redirect is not followed.
    void redirectIsTheAnswer_data()
    {
        QTest::addColumn<QString>("admin");
        QTest::newRow("admin pages fail") << "503";
        QTest::newRow("admin pages hang") << "hang";
    }
    void redirectIsTheAnswer()
    {
        QFETCH(QString, admin);
        standin::Fault f;
        // The fault covers only the redirect's target, so the base address still gives its normal
        // 302.
        f.pathPrefix = QStringLiteral("/directus/admin");
        if (admin == QLatin1String("hang"))
            f.hang = true;
        else
            f.status = admin.toInt();
        m_server->setFault(f);
        const QString url = m_server->directusUrl();
        testing::LogCapture log;
        // Following the redirect would give false in both rows, through the 503 or through the 500
        // ms limit, so true shows that the 302 itself was judged.
        QVERIFY(await(isDirectusReachable(config::DirectusConfig(url), shortProbe())));
        QCOMPARE(log.lines(), QStringList{QStringLiteral("[connectivity] directus HEAD %1 → 302").arg(url)});
        const auto recorded = m_server->requests();
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().path, QStringLiteral("/directus"));
    }

    void probeFailures_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("hang") << "hang"
                              << "Receiving timed out after 500 ms";
        QTest::newRow("refused") << "refused"
                                 << "Connection refused";
    }
    void probeFailures()
    {
        QFETCH(QString, how);
        QFETCH(QString, fragment);
        QString url = m_server->directusUrl();
        if (how == QLatin1String("hang")) {
            standin::Fault f;
            f.pathPrefix = QStringLiteral("/directus");
            f.hang = true;
            m_server->setFault(f);
        } else {
            // Listening on port 0 yields a free port. The server closes at the end of this block,
            // so the address built from that port then refuses connections.
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
            url = QStringLiteral("http://127.0.0.1:%1/directus").arg(gone.serverPort());
        }
        testing::LogCapture log;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!await(isDirectusReachable(config::DirectusConfig(url), shortProbe())));
        // Generous next to the 500 ms limits, to allow for a slow machine while still catching a
        // probe that hangs.
        QVERIFY(clock.elapsed() < 3000);
        QCOMPARE(log.lines().size(), 1);
        // The prefix stops at the bracket, leaving the kind of error open; the row's fragment
        // tells the two failures apart.
        const QString prefix = QStringLiteral("[connectivity] directus unreachable %1: TransportError [").arg(url);
        QVERIFY2(log.lines().first().startsWith(prefix), qPrintable(log.lines().first()));
        QVERIFY2(log.lines().first().contains(fragment), qPrintable(log.lines().first()));
    }

    // The probe's own bound: 4 s, however long the server takes.
    void probeGivesUpAfterFourSeconds()
    {
        standin::Fault f;
        f.pathPrefix = QStringLiteral("/directus");
        f.hang = true;
        m_server->setFault(f);
        QElapsedTimer clock;
        clock.start();
        // No probe is passed here, so the default limits apply instead of the short ones.
        QVERIFY(!await(isDirectusReachable(config::DirectusConfig(m_server->directusUrl()))));
        // The lower bound shows that the probe really waited, with 100 ms of slack for timer
        // precision; the upper one leaves room for a busy machine.
        QVERIFY2(clock.elapsed() >= 3900 && clock.elapsed() < 6500, qPrintable(QString::number(clock.elapsed())));
    }

    void unconfiguredCountsAsReachable_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << "   ";
    }
    void unconfiguredCountsAsReachable()
    {
        QFETCH(QString, setting);
        config::BuildSettings s = config::BuildSettings::compiled();
        s.directusUrl = setting;
        testing::SettingsScope settingsScope(s);
        testing::LogCapture log;
        CountingManager manager;
        QVERIFY(await(isDirectusReachable(config::DirectusConfig::fromEnvironment(), shortProbe(&manager))));
        QVERIFY(await(isDirectusReachable()));
        QCOMPARE(manager.requests, 0);
        QVERIFY(log.lines().isEmpty());
        QVERIFY(m_server->requests().isEmpty());
    }

    // Likely online: the report first, the probe only when the report has a network.
    void likelyOnline_data()
    {
        QTest::addColumn<ConnectivityReport>("report");
        QTest::addColumn<int>("headStatus"); // 0: the normal answer
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("probes");
        // The server would answer normally here, so false can come only from the report, and the
        // zero shows that the network was left alone.
        QTest::newRow("[none]: no probe") << ConnectivityReport{CK::None} << 0 << false << 0;
        QTest::newRow("[wifi], server up") << ConnectivityReport{CK::Wifi} << 0 << true << 1;
        QTest::newRow("empty report, server up") << ConnectivityReport{} << 0 << true << 1;
        QTest::newRow("[ethernet], server 503") << ConnectivityReport{CK::Ethernet} << 503 << false << 1;
        QTest::newRow("[none, wifi], server 405") << ConnectivityReport{CK::None, CK::Wifi} << 405 << true << 1;
    }
    void likelyOnline()
    {
        QFETCH(ConnectivityReport, report);
        QFETCH(int, headStatus);
        QFETCH(bool, online);
        QFETCH(int, probes);
        // With 0 no fault is set and the base address answers with its usual 302, which is below
        // 500 and so counts as online.
        if (headStatus) {
            standin::Fault f;
            f.method = "HEAD";
            f.pathPrefix = QStringLiteral("/directus");
            f.status = headStatus;
            m_server->setFault(f);
        }
        ManualConnectivitySource source(report);
        QCOMPARE(await(isLikelyOnline(source, config::DirectusConfig(m_server->directusUrl()), shortProbe())), online);
        QCOMPARE(m_server->requests("HEAD", QStringLiteral("/directus")).size(), probes);

        // The same through the build's settings and the process-wide source.
        m_server->clearRequests();
        // Requests were cleared just before, so the second count starts from zero and is again 1,
        // not 2. The fault stays in force: the 503 row expects false here as well.
        config::BuildSettings s = config::BuildSettings::compiled();
        // A leading space and a trailing tab show that an address from the settings is trimmed as
        // well.
        s.directusUrl = QStringLiteral(" ") + m_server->directusUrl() + QStringLiteral("\t");
        testing::SettingsScope settingsScope(s);
        testing::useConnectivity(&source);
        QCOMPARE(await(isLikelyOnline()), online);
        QCOMPARE(m_server->requests("HEAD", QStringLiteral("/directus")).size(), probes);
    }
};

VERTA_TEST_CLASS(TstConnectivity)
#include "tst_connectivity.moc"
