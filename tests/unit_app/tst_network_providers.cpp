#include <QtTest>

#include "config/build_settings.h"
#include "core/network/network_providers.h"
#include "test_registry.h"

using namespace verta;

// The application-wide providers of the content server, the site API and connectivity.
class TstNetworkProviders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        config::BuildSettings::resetForTesting();
        network::installConnectivitySource(nullptr);
    }

    void clientAndBaseUrlFollowTheBuildSettings()
    {
        config::BuildSettings s = config::BuildSettings::compiled();
        s.directusUrl = QStringLiteral("  http://127.0.0.1:1/directus ");
        s.brakmoorWebBaseUrl = QStringLiteral("https://portal.example///");
        config::BuildSettings::overrideForTesting(s);
        state::ProviderContainer c;
        const auto client = c.read(network::directusClientProvider);
        QVERIFY(client);
        QCOMPARE(client->config().baseUrl().value_or(QString()), QStringLiteral("http://127.0.0.1:1/directus"));
        QCOMPARE(c.read(network::directusClientProvider), client); // one client for the container
        QCOMPARE(c.read(network::siteApiBaseUrlProvider), QStringLiteral("https://portal.example"));
    }

    void connectivityReportsStreamWhileWatched()
    {
        network::ManualConnectivitySource source({network::ConnectionKind::Wifi});
        network::installConnectivitySource(&source);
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
        // Nobody watches any more: the provider is disposed and follows the source no longer.
        QTest::qWait(20);
        source.setReport({network::ConnectionKind::Ethernet});
        QTest::qWait(20);
        QCOMPARE(seen.size(), 1);
    }
};

VERTA_TEST_CLASS(TstNetworkProviders)
#include "tst_network_providers.moc"
