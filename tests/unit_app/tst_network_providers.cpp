#include <QtTest>

#include "config/build_settings.h"
#include "platform/appinfo/build_settings_provider.h"
#include "core/network/network_providers.h"
#include "core/network/connectivity.h"
#include "await_task.h"
#include "connectivity_use.h"
#include "container_scope.h"
#include "test_registry.h"
#include "manual_connectivity_source.h"

using namespace verta;

// The application-wide providers of the content server, the site API and connectivity.
class TstNetworkProviders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { testing::useConnectivity(nullptr); }

    void clientAndBaseUrlFollowTheBuildSettings()
    {
        config::BuildSettings s = config::BuildSettings::compiled();
        s.directusUrl = QStringLiteral("  http://127.0.0.1:1/directus ");
        s.brakmoorWebBaseUrl = QStringLiteral("https://portal.example///");
        testing::SettingsScope settingsScope(s);
        state::ProviderContainer &c = settingsScope.container();
        const auto client = c.read(network::directusClientProvider);
        QVERIFY(client);
        QCOMPARE(client->config().baseUrl().value_or(QString()), QStringLiteral("http://127.0.0.1:1/directus"));
        QCOMPARE(c.read(network::directusClientProvider), client); // one client for the container
        QCOMPARE(c.read(network::siteApiBaseUrlProvider), QStringLiteral("https://portal.example"));

        // A container made with settings of its own reads its content server from them, not from
        // the application's; a blank address is no content server.
        config::BuildSettings other = s;
        other.directusUrl = QStringLiteral("http://127.0.0.1:2/other");
        config::BuildSettings blank = s;
        blank.directusUrl = QStringLiteral("   ");
        state::ProviderContainer own({appinfo::buildSettingsProvider.overrideWithValue(other)});
        state::ProviderContainer none({appinfo::buildSettingsProvider.overrideWithValue(blank)});
        QCOMPARE(own.read(network::directusConfigProvider).baseUrl().value_or(QString()),
                 QStringLiteral("http://127.0.0.1:2/other"));
        QCOMPARE(own.read(network::directusClientProvider)->config(), own.read(network::directusConfigProvider));
        QVERIFY(!none.read(network::directusConfigProvider).isConfigured());
        QCOMPARE(c.read(network::directusConfigProvider).baseUrl().value_or(QString()),
                 QStringLiteral("http://127.0.0.1:1/directus"));
    }

    // A listener that comes after the last change still learns how the device is connected now,
    // at once and without waiting for the next change; so does a second one that joins a watched
    // provider after a change, and a read of the provider's first value.
    void lateListenerGetsTheCurrentReport_data()
    {
        QTest::addColumn<network::ConnectivityReport>("report");
        QTest::newRow("offline") << network::ConnectivityReport{network::ConnectionKind::None};
        QTest::newRow("wifi") << network::ConnectivityReport{network::ConnectionKind::Wifi};
        QTest::newRow("ethernet with vpn")
            << network::ConnectivityReport{network::ConnectionKind::Ethernet, network::ConnectionKind::Vpn};
    }
    void lateListenerGetsTheCurrentReport()
    {
        QFETCH(network::ConnectivityReport, report);
        network::ManualConnectivitySource source(report);
        testing::useConnectivity(&source);
        state::ProviderContainer c;
        QList<network::ConnectivityReport> first;
        auto sub = c.listen(
            network::connectivityListProvider,
            [&first](const state::AsyncValue<network::ConnectivityReport> &v) {
                if (v.hasValue())
                    first.append(v.value());
            },
            state::ListenMode::FireImmediately);
        QCOMPARE(first, QList<network::ConnectivityReport>{report});
        QCOMPARE(source.checks(), 0); // the held report, not a new check

        // Another kind of connection arrives; a listener joining afterwards sees that one.
        const network::ConnectivityReport later{network::ConnectionKind::Mobile};
        source.setReport(later);
        QCOMPARE(first.last(), later);
        QList<network::ConnectivityReport> second;
        auto sub2 = c.listen(
            network::connectivityListProvider,
            [&second](const state::AsyncValue<network::ConnectivityReport> &v) {
                if (v.hasValue())
                    second.append(v.value());
            },
            state::ListenMode::FireImmediately);
        QCOMPARE(second, QList<network::ConnectivityReport>{later});

        // A fresh container (a provider not yet watched) gives its first value without a change.
        state::ProviderContainer fresh;
        QCOMPARE(testing::await(fresh.readFuture(network::connectivityListProvider), std::chrono::seconds(1)), later);
    }

    // The container's one store says offline only for a report of none alone, from the report the
    // source holds when it is made, and follows the source's changes with one signal per flip.
    void storeFollowsTheSource_data()
    {
        QTest::addColumn<network::ConnectivityReport>("first");
        QTest::addColumn<network::ConnectivityReport>("next");
        QTest::addColumn<bool>("firstOffline");
        QTest::addColumn<bool>("nextOffline");
        using network::ConnectionKind;
        QTest::newRow("wifi then none") << network::ConnectivityReport{ConnectionKind::Wifi}
                                        << network::ConnectivityReport{ConnectionKind::None} << false << true;
        QTest::newRow("none then ethernet") << network::ConnectivityReport{ConnectionKind::None}
                                            << network::ConnectivityReport{ConnectionKind::Ethernet} << true << false;
        QTest::newRow("none then none with vpn")
            << network::ConnectivityReport{ConnectionKind::None}
            << network::ConnectivityReport{ConnectionKind::None, ConnectionKind::Vpn} << true << false;
        QTest::newRow("unknown then none")
            << network::ConnectivityReport{} << network::ConnectivityReport{ConnectionKind::None} << false << true;
        QTest::newRow("wifi then mobile") << network::ConnectivityReport{ConnectionKind::Wifi}
                                          << network::ConnectivityReport{ConnectionKind::Mobile} << false << false;
    }
    void storeFollowsTheSource()
    {
        QFETCH(network::ConnectivityReport, first);
        QFETCH(network::ConnectivityReport, next);
        QFETCH(bool, firstOffline);
        QFETCH(bool, nextOffline);
        network::ManualConnectivitySource source(first);
        state::ProviderContainer c({testing::connectivityOverride(source)});
        const std::shared_ptr<network::Connectivity> store = c.read(network::connectivityProvider);
        QCOMPARE(c.read(network::connectivityProvider), store); // one store for the container
        QCOMPARE(store->offline(), firstOffline);
        QCOMPARE(store->report(), first);
        QCOMPARE(source.checks(), 0);

        QSignalSpy offlineChanged(store.get(), &network::Connectivity::offlineChanged);
        QSignalSpy reportChanged(store.get(), &network::Connectivity::reportChanged);
        source.setReport(next);
        QCOMPARE(store->offline(), nextOffline);
        QCOMPARE(store->report(), next);
        QCOMPARE(offlineChanged.size(), firstOffline == nextOffline ? 0 : 1);
        QCOMPARE(reportChanged.size(), 1);
    }

    // A source set after a screen took the store (as the application's tests do) is followed by
    // that same store; the one it replaced is not heard any more.
    void storeTakesAReplacedSource()
    {
        network::ManualConnectivitySource before({network::ConnectionKind::Wifi});
        network::ManualConnectivitySource after({network::ConnectionKind::None});
        state::ProviderContainer c;
        testing::useConnectivity(&before, &c);
        const std::shared_ptr<network::Connectivity> store = c.read(network::connectivityProvider);
        QVERIFY(!store->offline());
        QSignalSpy offlineChanged(store.get(), &network::Connectivity::offlineChanged);

        testing::useConnectivity(&after, &c);
        QCOMPARE(c.read(network::connectivityProvider), store);
        QTRY_VERIFY(store->offline());
        QCOMPARE(offlineChanged.size(), 1);
        before.setReport({network::ConnectionKind::Ethernet});
        QVERIFY(store->offline());
        after.setReport({network::ConnectionKind::Ethernet});
        QVERIFY(!store->offline());
    }

    void connectivityReportsStreamWhileWatched()
    {
        network::ManualConnectivitySource source({network::ConnectionKind::Wifi});
        testing::useConnectivity(&source);
        state::ProviderContainer c;
        QList<network::ConnectivityReport> seen;
        {
            auto sub = c.listen(network::connectivityListProvider,
                                [&seen](const state::AsyncValue<network::ConnectivityReport> &v) {
                                    if (v.hasValue())
                                        seen.append(v.value());
                                });
            source.setReport({network::ConnectionKind::None});
            QTRY_COMPARE(seen.size(), 1);
            QCOMPARE(seen.last(), network::ConnectivityReport{network::ConnectionKind::None});
        }
        // Nobody watches any more: the provider is disposed and follows the source no longer (in a
        // moment after the change, nothing is seen).
        QTest::qWait(20);
        source.setReport({network::ConnectionKind::Ethernet});
        QTest::qWait(20);
        QCOMPARE(seen.size(), 1);
    }
};

VERTA_TEST_CLASS(TstNetworkProviders)
#include "tst_network_providers.moc"
