#include "core/auth/offline_credentials_store.h"
#include "connectivity_use.h"
#include "core/network/connectivity_source.h"
#include "screens/auth/controllers/email_auth_screen_state.h"
#include "platform/securestorage/secure_store.h"

#include "await_task.h"
#include "test_registry.h"
#include "in_memory_secure_store.h"
#include "manual_connectivity_source.h"

#include <QSignalSpy>
#include <QtTest>

using namespace verta;

// The sign-in screen's state against a connectivity source and protected storage of the test's:
// the stored-password offer follows the connection the device has when the screen opens, not
// only the changes that come after.
class TstEmailAuthScreenState : public QObject {
    Q_OBJECT

    network::ManualConnectivitySource m_connectivity;
    std::shared_ptr<securestorage::InMemorySecureStore> m_secure;

private Q_SLOTS:
    void init()
    {
        m_secure = std::make_shared<securestorage::InMemorySecureStore>();
        testing::useConnectivity(&m_connectivity);
    }
    void cleanup()
    {
        // Protected storage answers on a later turn: the answers of reads no test waited for
        // arrive here, so that none is left suspended when the process ends.
        QTest::qWait(20);
        testing::useConnectivity(nullptr);
        m_secure.reset();
    }

    void offerFollowsTheConnectionAtOpening_data()
    {
        QTest::addColumn<network::ConnectivityReport>("report");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("buttonText");
        const network::ConnectivityReport none{network::ConnectionKind::None};
        QTest::newRow("offline, password stored") << none << true << true << "Войти сохранённым паролем";
        QTest::newRow("offline, nothing stored") << none << false << true << "Нет сохранённого пароля для офлайна";
        QTest::newRow("wifi, password stored") << network::ConnectivityReport{network::ConnectionKind::Wifi} << true
                                               << false << "Войти сохранённым паролем";
        QTest::newRow("vpn over nothing counts as online")
            << network::ConnectivityReport{network::ConnectionKind::None, network::ConnectionKind::Vpn} << true << false
            << "Войти сохранённым паролем";
        QTest::newRow("empty report is not offline")
            << network::ConnectivityReport{} << false << false << "Нет сохранённого пароля для офлайна";
    }
    void offerFollowsTheConnectionAtOpening()
    {
        QFETCH(network::ConnectivityReport, report);
        QFETCH(bool, stored);
        QFETCH(bool, offline);
        QFETCH(QString, buttonText);
        if (stored)
            testing::await(auth::OfflineCredentialsStore(m_secure).save(QStringLiteral("maria.ivanova@example.com"),
                                                                        QStringLiteral("demo12345")));
        // The device is in this state before the screen opens; no change is reported afterwards.
        m_connectivity.setReport(report);

        state::ProviderContainer container({securestorage::secureStoreProvider.overrideWithValue(m_secure)});
        presentation::EmailAuthScreenState screen(container);
        QCOMPARE(screen.offline(), offline);
        QCOMPARE(screen.storedPasswordButtonVisible(), offline);
        // Whether a password is stored is read from protected storage, which answers later.
        QTRY_COMPARE(screen.hasStoredPassword(), stored);
        QCOMPARE(screen.storedPasswordButtonText(), buttonText);
        QCOMPARE(screen.offline(), offline);
    }

    // Opened online, the offer appears when the connection goes and leaves when it comes back;
    // the sign-up and e-mail link modes never show it.
    void offerFollowsLaterChangesAndTheMode()
    {
        m_connectivity.setReport({network::ConnectionKind::Ethernet});
        state::ProviderContainer container({securestorage::secureStoreProvider.overrideWithValue(m_secure)});
        presentation::EmailAuthScreenState screen(container);
        QSignalSpy offlineChanged(&screen, &presentation::EmailAuthScreenState::offlineChanged);
        QVERIFY(!screen.storedPasswordButtonVisible());

        m_connectivity.setReport({network::ConnectionKind::None});
        QTRY_VERIFY(screen.offline());
        QVERIFY(screen.storedPasswordButtonVisible());
        QVERIFY(offlineChanged.count() >= 1);

        screen.toggleSignUp();
        QVERIFY(!screen.storedPasswordButtonVisible());
        screen.toggleSignUp();
        screen.toggleEmailLink();
        QVERIFY(!screen.storedPasswordButtonVisible());
        screen.toggleEmailLink();
        QVERIFY(screen.storedPasswordButtonVisible());

        m_connectivity.setReport({network::ConnectionKind::Wifi});
        QTRY_VERIFY(!screen.offline());
        QVERIFY(!screen.storedPasswordButtonVisible());
    }
};

VERTA_TEST_CLASS(TstEmailAuthScreenState)
#include "tst_email_auth_screen_state.moc"
