#include <QtTest>

#include "completer.h"
#include "platform/securestorage/secure_store.h"
#include "test_registry.h"
#include "test_support.h"

#include <QDirIterator>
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

} // namespace

// The secure store: the in-memory store the tests use, and the keychain store.
class TstSecureStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        KeychainSecureStore store(QStringLiteral("com.example.verta.test-%1").arg(QCoreApplication::applicationPid()));
        try {
            awaitTask(store.read(QStringLiteral("probe")), 30000);
        } catch (const SecureStorageError &e) {
            QSKIP(qPrintable(QStringLiteral("no keychain service is available here: ") + e.detail()));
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
