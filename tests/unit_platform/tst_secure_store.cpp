#include <QtTest>

#include "completer.h"
#include "platform/securestorage/secure_store.h"
#include "test_registry.h"
#include "test_support.h"
#include "in_memory_secure_store.h"

#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <qt6keychain/keychain.h>

using namespace verta;
using namespace verta::securestorage;
using verta::testing::awaitTask;

namespace {

// Whether any file below `dir` contains `needle`.
bool anyFileContains(const QString &dir, const QByteArray &needle)
{
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            return true;
    }
    return false;
}

// A session bus of this test's own that starts no service: the keychain store's jobs meet no
// Secret Service there, so no desktop keyring can prompt and stall them. Set
// VERTA_TEST_REAL_KEYCHAIN=1 to keep the desktop's bus for a run that means to reach the real one.
// (Each test class runs in a process of its own: nothing has connected to a bus before.)
class PrivateSessionBus {
public:
    ~PrivateSessionBus()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    QString start()
    {
        if (qEnvironmentVariableIsSet("VERTA_TEST_REAL_KEYCHAIN"))
            return QString();
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!m_dir.isValid() || !config.open(QIODevice::WriteOnly))
            return QStringLiteral("no folder for the bus");
        // The policy of the standard session bus: without eavesdropping allowed, a keychain job
        // waited for D-Bus's 25-second time-out before it failed.
        config.write(QStringLiteral("<busconfig><type>session</type><listen>unix:tmpdir=%1</listen>"
                                    "<auth>EXTERNAL</auth><policy context=\"default\">"
                                    "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                    "<allow own=\"*\"/></policy></busconfig>")
                         .arg(m_dir.path())
                         .toUtf8());
        config.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000))
            return QStringLiteral("dbus-daemon did not start");
        while (!m_daemon.canReadLine())
            if (!m_daemon.waitForReadyRead(5000))
                return QStringLiteral("dbus-daemon gave no address");
        const QByteArray address = m_daemon.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        return QString();
    }
    // The test's own bus, where no Secret Service can answer.
    bool isPrivate() const { return m_daemon.state() != QProcess::NotRunning; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

} // namespace

// The secure store: the in-memory store the tests use, and the keychain store (on a session bus
// of its own unless told otherwise, see PrivateSessionBus).
class TstSecureStore : public QObject {
    Q_OBJECT

    PrivateSessionBus m_bus;

private Q_SLOTS:
    void initTestCase()
    {
        const QString failure = m_bus.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void inMemoryStoreBehavesLikeTheKeychain()
    {
        InMemorySecureStore store;
        auto pending = store.write(QStringLiteral("verta_offline_auth_email_v1"), QStringLiteral("a@b.kz"));
        QVERIFY(!pending.isReady()); // completes on a later turn, like the real one
        awaitTask(std::move(pending));
        QCOMPARE(awaitTask(store.read(QStringLiteral("verta_offline_auth_email_v1"))),
                 std::optional<QString>(QStringLiteral("a@b.kz")));
        awaitTask(store.write(QStringLiteral("verta_offline_auth_email_v1"), QString()));
        QCOMPARE(awaitTask(store.read(QStringLiteral("verta_offline_auth_email_v1"))),
                 std::optional<QString>(QString()));
        awaitTask(store.remove(QStringLiteral("verta_offline_auth_email_v1")));
        awaitTask(store.remove(QStringLiteral("never-written")));
        QCOMPARE(awaitTask(store.read(QStringLiteral("verta_offline_auth_email_v1"))), std::nullopt);
        QVERIFY(store.contents().isEmpty());
    }

    void inMemoryFailuresReachTheCaller()
    {
        InMemorySecureStore store;
        store.setFailure(QStringLiteral("locked"));
        try {
            awaitTask(store.read(QStringLiteral("k")));
            QFAIL("expected a failure");
        } catch (const SecureStorageError &e) {
            QCOMPARE(e.kind(), SecureStorageError::Kind::Other);
            QCOMPARE(e.detail(), QStringLiteral("locked"));
            QCOMPARE(e.message(), QStringLiteral("Не удалось обратиться к защищённому хранилищу"));
            QCOMPARE(errorText(e), QStringLiteral("Не удалось обратиться к защищённому хранилищу: locked"));
        }
        store.setFailure(std::nullopt);
        awaitTask(store.write(QStringLiteral("k"), QStringLiteral("v")));
        QCOMPARE(store.contents().value(QStringLiteral("k")), QStringLiteral("v"));
    }

    void containerStoreIsTheKeychainUnlessOverridden()
    {
        verta::state::ProviderContainer plain;
        auto *keychain = dynamic_cast<KeychainSecureStore *>(plain.read(secureStoreProvider).get());
        QVERIFY(keychain);
        QCOMPARE(keychain->service(), QStringLiteral("com.example.verta"));
        auto memory = std::make_shared<InMemorySecureStore>();
        verta::state::ProviderContainer overridden({secureStoreProvider.overrideWithValue(memory)});
        QCOMPARE(overridden.read(secureStoreProvider).get(), memory.get());
    }

    void keychainNeverFallsBackToPlaintext()
    {
        // Where QtKeychain would put its plaintext fallback (QSettings of the user scope).
        QTemporaryDir settingsDir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        const QString service = QStringLiteral("com.example.verta.test-%1").arg(QCoreApplication::applicationPid());
        const QString secret = QStringLiteral("plaintext-canary-%1").arg(QDateTime::currentMSecsSinceEpoch());
        // Every job the store starts refuses the plaintext fallback.
        QStringList jobs;
        KeychainSecureStore store(service, [&](const QKeychain::Job &job) {
            jobs << QStringLiteral("%1 %2 %3 fallback=%4")
                        .arg(QLatin1String(job.metaObject()->className()), job.service(), job.key())
                        .arg(job.insecureFallback());
        });
        bool stored = false;
        try {
            awaitTask(store.write(QStringLiteral("probe"), secret), 30000);
            stored = true;
        } catch (const SecureStorageError &e) {
            // No keychain here: the write must fail rather than land in a file.
            QVERIFY(!e.detail().isEmpty());
        }
        try {
            awaitTask(store.read(QStringLiteral("probe")), 30000);
            awaitTask(store.remove(QStringLiteral("probe")), 30000);
        } catch (const SecureStorageError &) {
        }
        QVERIFY2(!anyFileContains(settingsDir.path(), secret.toUtf8()), "the secret was written in plain text");
        QCOMPARE(jobs.size(), stored ? 3 : 2);
        QCOMPARE(jobs.at(0), QStringLiteral("QKeychain::WritePasswordJob %1 probe fallback=0").arg(service));
        QCOMPARE(jobs.at(1), QStringLiteral("QKeychain::ReadPasswordJob %1 probe fallback=0").arg(service));
        if (stored)
            QCOMPARE(jobs.at(2), QStringLiteral("QKeychain::DeletePasswordJob %1 probe fallback=0").arg(service));
    }

    void keychainRoundTrip()
    {
        if (m_bus.isPrivate())
            QSKIP("no Secret Service on the test's own bus: set VERTA_TEST_REAL_KEYCHAIN=1 to use the desktop's");
        KeychainSecureStore store(QStringLiteral("com.example.verta.test-%1").arg(QCoreApplication::applicationPid()));
        try {
            awaitTask(store.read(QStringLiteral("probe")), 30000);
        } catch (const SecureStorageError &e) {
            QSKIP(qPrintable(QStringLiteral("no keychain service is available here: ") + e.detail()));
        } catch (const std::exception &e) {
            QSKIP(qPrintable(QStringLiteral("the keychain service did not answer (a prompt?): ")
                             + QString::fromUtf8(e.what())));
        }
        awaitTask(store.write(QStringLiteral("k"), QStringLiteral("пароль")), 30000);
        QCOMPARE(awaitTask(store.read(QStringLiteral("k")), 30000), std::optional<QString>(QStringLiteral("пароль")));
        awaitTask(store.remove(QStringLiteral("k")), 30000);
        QCOMPARE(awaitTask(store.read(QStringLiteral("k")), 30000), std::nullopt);
        awaitTask(store.remove(QStringLiteral("k")), 30000);
    }
};

VERTA_TEST_CLASS(TstSecureStore)
#include "tst_secure_store.moc"
