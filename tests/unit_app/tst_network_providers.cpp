#include <QtTest>

#include "config/build_settings.h"
#include "core/network/network_providers.h"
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
