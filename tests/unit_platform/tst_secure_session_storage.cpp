/*
 * Drives the chunked session storage from above and checks it from below: values go in through
 * `m_storage`, while expectations are read from, and damage is done to, the raw entries of the
 * in-memory store under it. Both objects are rebuilt before each test, so no entries carry over.
 * Expected keys come from the code's own splitter and key functions, which keeps the tests
 * independent of the actual part size. The cases cover splitting, shrinking and growing rewrites,
 * interrupted removals, damaged sets and store errors.
 */
#include <QtTest>

#include "await_task.h"
#include "completer.h"
#include "platform/securestorage/secure_store.h"
#include "platform/supabase/secure_session_storage.h"
#include "test_registry.h"
#include "test_support.h"
#include "in_memory_secure_store.h"

#include <QSet>

using namespace verta;
using namespace verta::securestorage;
using namespace verta::supabase;
using verta::testing::awaitTask;

namespace {

constexpr qsizetype kLimit = SecureSessionStorage::credentialLimitBytes;

// A text of at least `bytes` UTF-8 bytes made of `alphabet`, with a running number so that no
// two pieces of it are alike.
QString textOf(qsizetype bytes, const QString &alphabet)
{
    QString out;
    int n = 0;
    while (out.toUtf8().size() < bytes)
        out += alphabet + QString::number(n++);
    return out;
}

// One byte per character. A piece is 45 characters plus its number, so ascii(500) gives ten pieces
// of 46 and one of 47: 507 bytes.
QString ascii(qsizetype bytes)
{
    return textOf(bytes, QStringLiteral("{\"access_token\":\"eyWuuKaoJkTMEjF1JxO8.x_y-z\","));
}

} // namespace

// The session storage over a protected storage that, like Windows' credential store, refuses
// values over 2,560 bytes: a large session is kept in parts and read back whole, or not at all.
class TstSecureSessionStorage : public QObject {
    Q_OBJECT

    std::shared_ptr<InMemorySecureStore> m_store;
    std::shared_ptr<SecureSessionStorage> m_storage;

    QSet<QString> storedKeys() const
    {
        const QList<QString> keys = m_store->contents().keys();
        return QSet<QString>(keys.begin(), keys.end());
    }
    // A value of one part lives under the session key alone. With more, the session key holds a
    // header and the parts have keys of their own, so 3 parts mean 4 keys.
    QSet<QString> keysOfParts(int parts) const
    {
        QSet<QString> keys{m_storage->sessionKey()};
        for (int i = 0; parts > 1 && i < parts; ++i)
            keys.insert(m_storage->sessionPartKey(i));
        return keys;
    }
    int partsOf(const QString &value) const
    {
        return int(SecureSessionStorage::splitUtf8(value, SecureSessionStorage::defaultPartBytes).size());
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row.
    void init()
    {
        m_store = std::make_shared<InMemorySecureStore>();
        m_store->setSizeLimit(kLimit);
        m_storage = SecureSessionStorage::inProtectedStorage(m_store);
    }

    void largeValueKeptInParts_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("6 kB of ASCII (tokens)") << ascii(6000);
        QTest::newRow("6 kB of Cyrillic (a user record)") << textOf(6000, QStringLiteral("Мария Ивановна, Алматы; "));
        QTest::newRow("signs outside the BMP between letters") << textOf(6000, QStringLiteral("a😀б€🏁"));
        // The first emoji takes 4 bytes and starts 3 bytes before the part size, so a cut at
        // exactly that many bytes would tear it apart and the text would not read back equal.
        QTest::newRow("a sign outside the BMP across a part boundary")
            << QString(SecureSessionStorage::defaultPartBytes - 3, QLatin1Char('x'))
                   + textOf(3000, QStringLiteral("😀🏁"));
        QTest::newRow("just over one part") << ascii(SecureSessionStorage::defaultPartBytes + 1);
    }
    void largeValueKeptInParts()
    {
        QFETCH(QString, value);
        // The store does refuse the whole value once it is over the limit.
        if (value.toUtf8().size() > kLimit)
            QVERIFY(testing::awaitFailure<SecureStorageError>(m_store->write(QStringLiteral("probe"), value)));

        awaitTask(m_storage->write(value));
        QCOMPARE(awaitTask(m_storage->read()), std::optional<QString>(value));
        const int parts = partsOf(value);
        QVERIFY(parts > 1);
        // Exact equality also shows that the refused probe left no entry behind.
        QCOMPARE(storedKeys(), keysOfParts(parts));
        // Every entry fits the limit whether the keychain layer stores UTF-8 or UTF-16.
        for (const QString &entry : m_store->contents()) {
            QVERIFY(entry.toUtf8().size() <= kLimit);
            // `size()` counts UTF-16 units of two bytes, so an entry may have at most 1,280 of
            // them. For ASCII this is the tighter bound: 2,000 characters would pass the UTF-8
            // check but need 4,000 bytes here.
            QVERIFY(entry.size() * 2 <= kLimit);
        }
        // With several parts, the entry under the session key must not contain the start of the
        // session text.
        QVERIFY(!m_store->contents().value(m_storage->sessionKey()).contains(value.left(16)));
    }

    void smallValueStaysOneEntry()
    {
        const QString value = ascii(900);
        awaitTask(m_storage->write(value));
        QCOMPARE(storedKeys(), QSet<QString>{m_storage->sessionKey()});
        // A small value is stored verbatim, without a header, so reading has to tell the two forms
        // apart.
        QCOMPARE(m_store->contents().value(m_storage->sessionKey()), value);
        QCOMPARE(awaitTask(m_storage->read()), std::optional<QString>(value));
    }

    // A write replaces the whole set: nothing of a longer earlier value stays behind.
    void rewriteLeavesNoStaleParts_data()
    {
        QTest::addColumn<int>("firstBytes");
        QTest::addColumn<int>("secondBytes"); // -1: removed instead
        QTest::newRow("6 kB, then 3 kB") << 6000 << 3000;
        QTest::newRow("6 kB, then one entry") << 6000 << 500;
        QTest::newRow("6 kB, then removed") << 6000 << -1;
        QTest::newRow("3 kB, then 6 kB") << 3000 << 6000;
        // Here the session key changes from holding the value itself to holding a header.
        QTest::newRow("one entry, then 6 kB") << 500 << 6000;
    }
    void rewriteLeavesNoStaleParts()
    {
        QFETCH(int, firstBytes);
        QFETCH(int, secondBytes);
        awaitTask(m_storage->write(ascii(firstBytes)));
        if (secondBytes < 0) {
            awaitTask(m_storage->remove());
            QVERIFY(m_store->contents().isEmpty());
            QCOMPARE(awaitTask(m_storage->read()), std::nullopt);
            return;
        }
        // Different wording from the first value, so a read that returned old text would fail.
        const QString second = textOf(secondBytes, QStringLiteral("second value; "));
        awaitTask(m_storage->write(second));
        QCOMPARE(storedKeys(), keysOfParts(partsOf(second)));
        QCOMPARE(awaitTask(m_storage->read()), std::optional<QString>(second));
    }

    // Parts left by a removal that was cut short are found and removed by the next write.
    void leftoversOfAnInterruptedRemovalAreRemoved()
    {
        awaitTask(m_storage->write(ascii(6000)));
        const int parts = partsOf(ascii(6000));
        // Goes past `m_storage` to leave parts 0 to parts - 2 without a header. The next write
        // therefore has no stored count to tell it what to clean up.
        awaitTask(m_store->remove(m_storage->sessionKey()));
        awaitTask(m_store->remove(m_storage->sessionPartKey(parts - 1)));
        QCOMPARE(awaitTask(m_storage->read()), std::nullopt);
        awaitTask(m_storage->write(ascii(500)));
        QCOMPARE(storedKeys(), QSet<QString>{m_storage->sessionKey()});
    }

    // A set that is not whole reads as none, never as a damaged session.
    void brokenSetReadsAsNone_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("a middle part missing") << "middle";
        QTest::newRow("the last part missing") << "last";
        QTest::newRow("a part of a later write (cut short)") << "mixed";
        QTest::newRow("the header's count garbled") << "count";
        QTest::newRow("the header names more parts") << "more";
        QTest::newRow("the header's digest changed") << "digest";
    }
    void brokenSetReadsAsNone()
    {
        QFETCH(QString, damage);
        const QString value = ascii(6000);
        awaitTask(m_storage->write(value));
        const int parts = partsOf(value);
        const QString head = m_store->contents().value(m_storage->sessionKey());
        QStringList fields = head.split(QLatin1Char(' '));
        // Field 1 is the part count and field 2 the digest; the cases below alter one of them at a
        // time.
        QCOMPARE(fields.size(), 3);
        if (damage == "middle") {
            // ascii(6000) is 6,034 bytes, which needs at least three entries under the limit, so
            // part 1 is neither first nor last.
            awaitTask(m_store->remove(m_storage->sessionPartKey(1)));
        } else if (damage == "last") {
            awaitTask(m_store->remove(m_storage->sessionPartKey(parts - 1)));
        } else if (damage == "mixed") {
            const QString later = textOf(6000, QStringLiteral("{\"access_token\":\"later\","));
            // All the keys the header calls for are still present, so only a check of the content
            // can reveal the mix.
            awaitTask(
                m_store->write(m_storage->sessionPartKey(0),
                               SecureSessionStorage::splitUtf8(later, SecureSessionStorage::defaultPartBytes).first()));
        } else if (damage == "count") {
            fields[1] = QStringLiteral("x");
        } else if (damage == "more") {
            // Parts count from 0, so the header now asks for part number `parts`, which was not
            // written.
            fields[1] = QString::number(parts + 1);
        } else {
            fields[2] = QString(64, QLatin1Char('0'));
        }
        // The other cases changed the store directly; `fields` is a local copy and has to be
        // written back.
        if (damage == "count" || damage == "more" || damage == "digest")
            awaitTask(m_store->write(m_storage->sessionKey(), fields.join(QLatin1Char(' '))));
        // Starts after the setup, so the single expected line comes from the read.
        testing::LogCapture logs;
        QCOMPARE(awaitTask(m_storage->read()), std::nullopt);
        QCOMPARE(logs.lines().size(), 1);
        QVERIFY(logs.lines().first().startsWith(QStringLiteral("[supabase] stored session ")));
        QVERIFY(!logs.lines().first().contains(value.left(16)));
    }

    // The store's failures reach the caller (the client logs them and keeps the session for the run).
    void storeFailuresReachTheCaller()
    {
        m_store->setFailure(QStringLiteral("Unknown error"));
        QVERIFY(testing::awaitFailure<SecureStorageError>(m_storage->write(ascii(6000))));
        QVERIFY(testing::awaitFailure<SecureStorageError>(m_storage->read()));
        QVERIFY(testing::awaitFailure<SecureStorageError>(m_storage->remove()));
    }
};

VERTA_TEST_CLASS(TstSecureSessionStorage)
#include "tst_secure_session_storage.moc"
