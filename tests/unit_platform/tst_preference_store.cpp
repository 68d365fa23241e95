/*
 * Exercises PreferenceStore against a JSON file in a temporary folder, usually by writing through
 * one store and reading through a second one or through Qt's own JSON parser. A value that was set
 * is readable at once, while the file itself is written by a writer thread. Tests that check the
 * file's final content therefore call flush() or let the store go out of scope first; another
 * store on the same path sees the writes without that. The remaining tests damage, lock or block
 * the file and check what is kept, what is thrown and what is logged.
 */
#include <QtTest>

#include "platform/errors/errors.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>

using namespace verta;
using verta::prefs::PreferenceStore;

namespace {

// Replaces the whole file behind the store's back. The folder must already exist, since QFile
// creates files but no folders. A failed open marks the test as failed but returns only from this
// helper, so the caller runs on.
void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// What a typed read gives, as text: "none" or the value.
QString readAs(const PreferenceStore &s, const QString &type, const QString &key)
{
    // The type name in front keeps equal-looking values apart: a stored true reads as "bool:true",
    // the text true as "string:true".
    if (type == QLatin1String("string")) {
        const auto v = s.getString(key);
        return v ? QStringLiteral("string:") + *v : QStringLiteral("none");
    }
    if (type == QLatin1String("bool")) {
        const auto v = s.getBool(key);
        return v ? QStringLiteral("bool:") + (*v ? QStringLiteral("true") : QStringLiteral("false"))
                 : QStringLiteral("none");
    }
    if (type == QLatin1String("int")) {
        const auto v = s.getInt(key);
        return v ? QStringLiteral("int:") + QString::number(*v) : QStringLiteral("none");
    }
    if (type == QLatin1String("double")) {
        const auto v = s.getDouble(key);
        // QString::number() keeps six significant digits by default, so 1712345678901 read as a
        // double becomes "1.71235e+12".
        return v ? QStringLiteral("double:") + QString::number(*v) : QStringLiteral("none");
    }
    // Any type name not matched above is read as a string list. The bar shows empty entries: a, б
    // and an empty string join to "a|б|", where a lost third entry would give "a|б".
    const auto v = s.getStringList(key);
    return v ? QStringLiteral("list:") + v->join(QLatin1Char('|')) : QStringLiteral("none");
}

} // namespace

// The shared preference file: typed values, mismatches, damaged files, two stores on one file.
class TstPreferenceStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The prefs folder is not made by init(), so a store's first write has to create it, and a
    // test that uses writeRaw() on this path before any store has written must create it itself.
    QString path() const { return m_dir.filePath(QStringLiteral("prefs/preferences.json")); }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no file,
    // copy or lock is carried from one case to the next. The removal takes the temporary folder
    // itself away, hence the mkpath() after it.
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void typedValuesRoundTripAndMismatchesReadAsNone_data()
    {
        // The first column picks the setter and the second the getter. Rows where they differ must
        // read as none, with one exception: an int may be read as a double.
        QTest::addColumn<QString>("storedAs");
        QTest::addColumn<QString>("readAs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("string") << "string"
                                << "string"
                                << "string:Қазақша ✓";
        QTest::newRow("bool") << "bool"
                              << "bool"
                              << "bool:true";
        // The number does not fit in 32 bits, so a narrowing anywhere between setter, file and
        // getter would show.
        QTest::newRow("int") << "int"
                             << "int"
                             << "int:1712345678901";
        QTest::newRow("double") << "double"
                                << "double"
                                << "double:2.5";
        QTest::newRow("list") << "list"
                              << "list"
                              << "list:a|б|";
        QTest::newRow("string as int") << "string"
                                       << "int"
                                       << "none";
        QTest::newRow("string as bool") << "string"
                                        << "bool"
                                        << "none";
        QTest::newRow("bool as string") << "bool"
                                        << "string"
                                        << "none";
        QTest::newRow("bool as int") << "bool"
                                     << "int"
                                     << "none";
        QTest::newRow("int as string") << "int"
                                       << "string"
                                       << "none";
        QTest::newRow("int as bool") << "int"
                                     << "bool"
                                     << "none";
        QTest::newRow("int as double") << "int"
                                       << "double"
                                       << "double:1.71235e+12";
        // The stored 2.5 must not come back as a silently truncated 2.
        QTest::newRow("double as int") << "double"
                                       << "int"
                                       << "none";
        QTest::newRow("list as string") << "list"
                                        << "string"
                                        << "none";
        QTest::newRow("string as list") << "string"
                                        << "list"
                                        << "none";
    }
    void typedValuesRoundTripAndMismatchesReadAsNone()
    {
        QFETCH(QString, storedAs);
        QFETCH(QString, readAs);
        QFETCH(QString, expected);
        const QString key = QStringLiteral("k");
        {
            // This store is gone before the second one opens, so what is read below has been
            // through the file.
            PreferenceStore s(path());
            if (storedAs == QLatin1String("string"))
                s.setString(key, QStringLiteral("Қазақша ✓"));
            else if (storedAs == QLatin1String("bool"))
                s.setBool(key, true);
            else if (storedAs == QLatin1String("int"))
                s.setInt(key, 1712345678901);
            else if (storedAs == QLatin1String("double"))
                s.setDouble(key, 2.5);
            else
                s.setStringList(key, {QStringLiteral("a"), QStringLiteral("б"), QString()});
        }
        PreferenceStore reopened(path()); // read back from the file
        // The fetched column named readAs hides the helper function of that name, so the call
        // needs the leading colons.
        QCOMPARE(::readAs(reopened, readAs, key), expected);
        QCOMPARE(::readAs(reopened, readAs, QStringLiteral("missing")), QStringLiteral("none"));
    }

    void removeAndKeys()
    {
        PreferenceStore s(path());
        s.setString(QStringLiteral("a"), QStringLiteral("1"));
        s.setBool(QStringLiteral("b"), false);
        s.remove(QStringLiteral("a"));
        // Removing a key that does not exist must neither throw nor disturb the other entries.
        s.remove(QStringLiteral("never-there"));
        QCOMPARE(s.keys(), QStringList{QStringLiteral("b")});
        QVERIFY(!s.containsKey(QStringLiteral("a")));
        // A stored false is a value and must stay distinct from an absent key, which would give an
        // empty optional.
        QCOMPARE(s.getBool(QStringLiteral("b")), std::optional<bool>(false));
    }

    // The file is written by our own encoder: every text must come back exactly, and values of a
    // shape we do not write ourselves must survive writes of other keys.
    void textsSurviveTheFileExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes and backslashes") << QStringLiteral("say \"hi\" \\ c:\\path");
        // The literal is split after \x01 because a hex escape takes every hex digit that follows:
        // joined up, \x01e would be the single character 0x1e.
        QTest::newRow("control characters") << QString::fromUtf8("a\nb\tc\rd\x01"
                                                                 "e\x1f\bf\x0c");
        QTest::newRow("json inside") << QStringLiteral("[{\"id\":1,\"t\":\"x\\\"y\"}]");
        QTest::newRow("non-latin and emoji") << QString::fromUtf8("Қазақша ✓ 🚙");
        // A null QString equals an empty one when compared, so this row asks only that the key is
        // present with empty text, not that nullness is kept.
        QTest::newRow("empty") << QString();
    }
    void textsSurviveTheFileExactly()
    {
        QFETCH(QString, text);
        // The key carries quotes and a newline as well, so the escaping of names is tested along
        // with that of values.
        const QString key = QStringLiteral("key \"q\"\n");
        {
            PreferenceStore s(path());
            s.setString(key, text);
            s.setStringList(QStringLiteral("list"), {text, text});
        }
        PreferenceStore reopened(path());
        QCOMPARE(reopened.getString(key), std::optional<QString>(text));
        QCOMPARE(reopened.getStringList(QStringLiteral("list")), std::optional<QStringList>(QStringList{text, text}));
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QJsonParseError error{};
        // Parsing with Qt's own parser shows that the file is valid JSON and not merely something
        // the store can read back itself.
        QJsonDocument::fromJson(f.readAll(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
    }

    void foreignValuesSurviveOtherWrites()
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        // An object, a mixed array, a null and a number far beyond the integer range: none of them
        // is something the typed setters are given in these tests, yet setting "b" rewrites the
        // file and has to carry them along.
        writeRaw(path(),
                 QByteArrayLiteral("{\"obj\":{\"a\":[1,null,true]},\"mixed\":[1,\"x\"],\"nothing\":null,\"n\":1e300}"));
        PreferenceStore s(path());
        s.setBool(QStringLiteral("b"), true);
        s.flush();
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject stored = QJsonDocument::fromJson(f.readAll()).object();
        QCOMPARE(stored.value("obj").toObject().value("a").toArray(), QJsonArray({1, QJsonValue(), true}));
        QCOMPARE(stored.value("mixed").toArray(), QJsonArray({1, "x"}));
        // Reading the value would not tell a kept null from a dropped key as plainly as contains()
        // does.
        QVERIFY(stored.contains("nothing"));
        QCOMPARE(stored.value("n").toDouble(), 1e300);
        QCOMPARE(stored.value("b").toBool(), true);
        // The mixed array stays in the file, but a typed read refuses it whole instead of
        // returning just its text entry.
        QCOMPARE(s.getStringList(QStringLiteral("mixed")), std::nullopt);
    }

    void damagedFileReadsEmptyWithoutThrowing_data()
    {
        // The first five rows are unusable as a whole: four are not valid JSON and one has an
        // array at the top instead of an object. The last three are sound objects whose value does
        // not fit the type asked for.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("type");
        QTest::newRow("not json") << QByteArray("settings=1") << "k"
                                  << "string";
        QTest::newRow("cut short") << QByteArray("{\"k\":\"va") << "k"
                                   << "string";
        QTest::newRow("array at the top") << QByteArray("[\"k\"]") << "k"
                                          << "list";
        // The length is given because the bytes start with a zero, at which a plain C string would
        // end and leave the array empty.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{", 4) << "k"
                                << "string";
        QTest::newRow("whitespace only") << QByteArray("  \n") << "k"
                                         << "bool";
        // Valid JSON, but no 64-bit integer can hold it, so the read has to give none rather than
        // a converted number.
        QTest::newRow("integer out of range") << QByteArray("{\"k\":1e300}") << "k"
                                              << "int";
        QTest::newRow("not a number") << QByteArray("{\"k\":\"NaN\"}") << "k"
                                      << "double";
        QTest::newRow("list of numbers") << QByteArray("{\"k\":[1,2]}") << "k"
                                         << "list";
    }
    void damagedFileReadsEmptyWithoutThrowing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QString, type);
        QDir().mkpath(QFileInfo(path()).absolutePath());
        writeRaw(path(), content);
        PreferenceStore s(path());
        // init() has emptied the folder, so there is no last good copy here and nothing for the
        // store to fall back on.
        QCOMPARE(readAs(s, type, key), QStringLiteral("none"));
        // The next write gives a sound file again.
        s.setString(QStringLiteral("after"), QStringLiteral("ok"));
        PreferenceStore reopened(path());
        QCOMPARE(reopened.getString(QStringLiteral("after")), std::optional<QString>(QStringLiteral("ok")));
    }

    // A file spoiled after it was written (cut short, emptied, overwritten) loses no preference:
    // the store starts from the last good copy beside it and says which file it used; the next
    // write makes the file sound again. Without a good copy it starts empty, and says that.
    void spoiledFileStartsFromTheLastGoodCopy_data()
    {
        QTest::addColumn<QByteArray>("spoiled");
        QTest::addColumn<bool>("copySpoiled");
        QTest::addColumn<QString>("logged");
        const QString fromCopy = QStringLiteral("starting from its last good copy: ");
        QTest::newRow("cut short") << QByteArray("{\"language\":\"kk\",\"th") << false << fromCopy;
        // A file of zero bytes counts as spoiled and is restored from the copy; it is not taken
        // for a new, empty set of preferences.
        QTest::newRow("emptied") << QByteArray() << false << fromCopy;
        QTest::newRow("not json") << QByteArray("\x00\xff\xfe{", 4) << false << fromCopy;
        QTest::newRow("array at the top") << QByteArray("[1]") << false << fromCopy;
        QTest::newRow("copy spoiled too")
            << QByteArray("{\"language\"") << true << QStringLiteral("no good copy, starting empty: ");
    }
    void spoiledFileStartsFromTheLastGoodCopy()
    {
        QFETCH(QByteArray, spoiled);
        QFETCH(bool, copySpoiled);
        QFETCH(QString, logged);
        {
            PreferenceStore s(path());
            s.setString(QStringLiteral("language"), QStringLiteral("kk"));
            s.setString(QStringLiteral("theme"), QStringLiteral("dark"));
            s.setStringList(QStringLiteral("dismissed_calls"), {QStringLiteral("c1"), QStringLiteral("c2")});
            // By the end of this scope both the file and its last good copy must hold all three
            // values, because the next step overwrites the file and leaves the copy alone unless
            // the row spoils it too.
            s.flush();
        }
        writeRaw(path(), spoiled);
        if (copySpoiled)
            writeRaw(path() + QStringLiteral(".last-good"), spoiled);
        // The capture starts before the store is opened, so the message about the file it started
        // from cannot slip by.
        testing::LogCapture logs;
        PreferenceStore s(path());
        const bool kept = !copySpoiled;
        QCOMPARE(s.getString(QStringLiteral("language")),
                 kept ? std::optional<QString>(QStringLiteral("kk")) : std::nullopt);
        QCOMPARE(s.getString(QStringLiteral("theme")),
                 kept ? std::optional<QString>(QStringLiteral("dark")) : std::nullopt);
        QCOMPARE(s.getStringList(QStringLiteral("dismissed_calls")),
                 kept ? std::optional<QStringList>(QStringList{QStringLiteral("c1"), QStringLiteral("c2")})
                      : std::nullopt);
        QVERIFY2(logs.contains(logged), qPrintable(logs.lines().join(QLatin1Char('\n'))));

        s.setBool(QStringLiteral("after"), true);
        s.flush();
        PreferenceStore reopened(path());
        QCOMPARE(reopened.getBool(QStringLiteral("after")), std::optional<bool>(true));
        // The one write after recovery must store the recovered values along with the new key.
        // With both files spoiled the language is gone for good and only "after" is there.
        QCOMPARE(reopened.getString(QStringLiteral("language")).has_value(), kept);
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QJsonDocument::fromJson(file.readAll()).isObject());
    }

    void secondStoreOnTheFileSeesWrites()
    {
        // Two instances stand in for the application and its background entry.
        PreferenceStore app(path());
        PreferenceStore background(path());
        // This read comes before the file exists, so the background store has already met an
        // absent file and must notice when it appears.
        QCOMPARE(background.getString(QStringLiteral("pending_call")), std::nullopt);
        for (int i = 0; i < 20; ++i) {
            // Same length every time: a change must not be missed for want of a size difference.
            const QString id = QStringLiteral("call-%1").arg(i % 10);
            app.setString(QStringLiteral("pending_call"), id);
            QCOMPARE(background.getString(QStringLiteral("pending_call")), std::optional<QString>(id));
        }
        background.setBool(QStringLiteral("accepted"), true);
        // The app store has not read "accepted" since the other store set it. If it wrote out only
        // what it knew, that key would be lost.
        app.setInt(QStringLiteral("accepted_at_ms"), 5);
        // Each write merges into what the other wrote.
        PreferenceStore third(path());
        QCOMPARE(third.getBool(QStringLiteral("accepted")), std::optional<bool>(true));
        QCOMPARE(third.getInt(QStringLiteral("accepted_at_ms")), std::optional<qint64>(5));
        QCOMPARE(third.getString(QStringLiteral("pending_call")), std::optional<QString>(QStringLiteral("call-9")));
        background.remove(QStringLiteral("pending_call"));
        QVERIFY(!app.containsKey(QStringLiteral("pending_call")));
    }

    void changeWithinOneTimestampIsSeen()
    {
        // Coarse file times (or two writes in one millisecond) leave the time unchanged; a rewrite
        // of the same length must still be noticed.
        PreferenceStore app(path());
        PreferenceStore background(path());
        app.setString(QStringLiteral("pending_call"), QStringLiteral("call-1"));
        // Makes the background store load call-1, so that it holds an earlier state which could
        // wrongly be taken for current.
        QCOMPARE(background.getString(QStringLiteral("pending_call")),
                 std::optional<QString>(QStringLiteral("call-1")));
        const QDateTime stamp = QFileInfo(path()).lastModified();
        app.setString(QStringLiteral("pending_call"), QStringLiteral("call-2"));
        // The file must be finished before its time is set back; a later write by the writer
        // thread would give it a new time and spoil the setup.
        app.flush();
        QFile f(path());
        // Opened without truncation because only the time is to change. QFile needs an open file
        // to set it.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
        f.close();
        // Proves the setup: with the same time, and with call-1 and call-2 equally long, neither
        // time nor size gives the change away.
        QCOMPARE(QFileInfo(path()).lastModified(), stamp);
        QCOMPARE(background.getString(QStringLiteral("pending_call")),
                 std::optional<QString>(QStringLiteral("call-2")));
    }

    void readersNeverSeeAPartialFile()
    {
        PreferenceStore writer(path());
        writer.setString(QStringLiteral("big"), QString());
        std::atomic<bool> stop{false};
        std::atomic<int> reads{0}, broken{0};
        const QString file = path();
        // Reads the file with plain QFile, without a store or its lock, so a half-written file
        // would reach the parser. Failed opens are skipped and not counted as broken.
        std::unique_ptr<QThread> reader(QThread::create([&] {
            while (!stop) {
                QFile f(file);
                if (!f.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray bytes = f.readAll();
                QJsonParseError err{};
                QJsonDocument::fromJson(bytes, &err);
                ++reads;
                if (err.error != QJsonParseError::NoError)
                    ++broken;
            }
        }));
        reader->start();
        // Values grow from 200000 to 259000 characters, which makes each write long enough for a
        // reader to catch it halfway if the file were written in place.
        for (int i = 0; i < 60; ++i)
            writer.setString(QStringLiteral("big"), QString(200000 + i * 1000, QLatin1Char('a' + i % 26)));
        writer.flush();
        // Set only after flush(), so the reader runs for as long as writing goes on, and before
        // wait(), which would otherwise never return.
        stop = true;
        reader->wait();
        // Without at least one completed read, a count of zero broken files would prove nothing.
        QVERIFY(reads > 0);
        QCOMPARE(broken.load(), 0);
        // Nothing left behind but the file, its last good copy and its lock.
        const QStringList left = QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : left)
            QVERIFY2(name == QLatin1String("preferences.json") || name == QLatin1String("preferences.json.last-good")
                         || name == QLatin1String("preferences.json.lock"),
                     qPrintable(name));
    }

    // One store used from two threads (the list writer and the screens): no write is lost and
    // every read sees a whole value.
    void oneStoreFromTwoThreads()
    {
        PreferenceStore store(path());
        std::atomic<int> torn{0};
        // The thread uses the store by reference; the wait() below ends it before the store is
        // destroyed.
        std::unique_ptr<QThread> writer(QThread::create([&] {
            for (int i = 0; i < 40; ++i)
                store.setString(QStringLiteral("list"), QString(50000, QLatin1Char('a' + i % 26)));
        }));
        writer->start();
        for (int i = 0; i < 40; ++i) {
            store.setInt(QStringLiteral("counter_%1").arg(i), i);
            const QString list = store.getString(QStringLiteral("list")).value_or(QString());
            // A whole value is 50000 copies of one letter, so a wrong length or a second letter
            // means a torn read. Empty is accepted because the first read may come before the
            // first write.
            if (!list.isEmpty() && (list.size() != 50000 || list.count(list.front()) != list.size()))
                ++torn;
        }
        writer->wait();
        QCOMPARE(torn.load(), 0);
        PreferenceStore reopened(path());
        for (int i = 0; i < 40; ++i)
            QCOMPARE(reopened.getInt(QStringLiteral("counter_%1").arg(i)), std::optional<qint64>(i));
        // The last round is i = 39, and 39 % 26 = 13 makes the letter n. An older letter would
        // mean that writes were applied out of order or lost.
        QCOMPARE(reopened.getString(QStringLiteral("list")),
                 std::optional<QString>(QString(50000, QLatin1Char('a' + 39 % 26))));
    }

    // What the caller's thread can see at once fails the write there, as ever.
    void failedWriteThrowsAndReadsStayQuiet_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QString>("file");
        QTest::newRow("a file where the folder should be") << "blocker"
                                                           << "blocker/preferences.json";
        QTest::newRow("a folder where the file should be") << "blocker"
                                                           << "blocker";
    }
    void failedWriteThrowsAndReadsStayQuiet()
    {
        QFETCH(QString, blocked);
        QFETCH(QString, file);
        // Equal columns mark the row in which a folder takes the file's own name. In the other row
        // a plain file named blocker stands where the parent folder would have to be made.
        if (file == blocked)
            QVERIFY(QDir().mkpath(m_dir.filePath(blocked)));
        else
            writeRaw(m_dir.filePath(blocked), "x");
        PreferenceStore s(m_dir.filePath(file));
        QCOMPARE(s.getString(QStringLiteral("k")), std::nullopt);
        try {
            s.setString(QStringLiteral("k"), QStringLiteral("v"));
            QFAIL("expected the write to fail");
        } catch (const AppException &e) {
            QCOMPARE(e.message(), QStringLiteral("Не удалось сохранить настройки"));
        }
        // The value of a refused write must not linger in memory, where later reads would show
        // something that was never stored.
        QCOMPARE(s.getString(QStringLiteral("k")), std::nullopt);
    }

    // The writer thread's writes: what was written just before the store went is on disk, in the
    // order written, however many came at once.
    void writesBeforeTheStoreGoesAreOnDisk_data()
    {
        QTest::addColumn<int>("writes");
        QTest::newRow("one") << 1;
        QTest::newRow("a burst") << 300;
    }
    void writesBeforeTheStoreGoesAreOnDisk()
    {
        QFETCH(int, writes);
        {
            PreferenceStore s(path());
            // Set first and removed last, around the whole burst: if the removal were dropped or
            // applied too early, the key would still be in the file.
            s.setBool(QStringLiteral("gone"), true);
            for (int i = 0; i < writes; ++i) {
                s.setString(QStringLiteral("voice_pending_call_id"), QStringLiteral("call-%1").arg(i));
                s.setInt(QStringLiteral("counter_%1").arg(i % 7), i);
                // Read at once: the value just written, not what the file holds yet.
                QCOMPARE(s.getString(QStringLiteral("voice_pending_call_id")),
                         std::optional<QString>(QStringLiteral("call-%1").arg(i)));
            }
            s.remove(QStringLiteral("gone"));
        }
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject stored = QJsonDocument::fromJson(f.readAll()).object();
        QCOMPARE(stored.value("voice_pending_call_id").toString(), QStringLiteral("call-%1").arg(writes - 1));
        QVERIFY(!stored.contains("gone"));
        // Only the last seven rounds still show. For 300 writes i runs from 293 to 299 and meets
        // each remainder of 7 once, so counter_6 holds 293 and counter_5 holds 299. For one write
        // the lower bound is 0 and only counter_0 is checked.
        for (int i = std::max(0, writes - 7); i < writes; ++i)
            QCOMPARE(stored.value(QStringLiteral("counter_%1").arg(i % 7)).toInt(), i);
    }

    // A write the writer thread cannot make (the file held by another process's lock) is
    // reported: flush() and the next write throw, the changes are kept and reach the file once
    // it can be written again.
    void writerFailureIsReportedAndNothingLost()
    {
        PreferenceStore s(path());
        s.setString(QStringLiteral("a"), QStringLiteral("1"));
        // Gets a sound file onto the disk while the lock is still free, so the failure below is
        // that of a later write.
        s.flush();
        QLockFile other(path() + QStringLiteral(".lock"));
        // Does not wait, so it also shows that the store no longer holds the lock once flush() has
        // returned.
        QVERIFY(other.tryLock(0));
        testing::LogCapture log;
        // Must not throw: the lock is met only on the writer thread, so the failure surfaces at
        // flush() and at the next write.
        s.setString(QStringLiteral("a"), QStringLiteral("2"));
        QCOMPARE(s.getString(QStringLiteral("a")), std::optional<QString>(QStringLiteral("2")));
        QVERIFY_THROWS_EXCEPTION(AppException, s.flush());
        QVERIFY(log.contains(QStringLiteral("[prefs] preferences not stored: ")));
        other.unlock(); // taken again at once: a lock held this long would count as stale
        QVERIFY(other.tryLock(0));
        try {
            s.setString(QStringLiteral("b"), QStringLiteral("1"));
            QFAIL("expected the write after a failed one to fail");
        } catch (const AppException &e) {
            QCOMPARE(e.message(), QStringLiteral("Не удалось сохранить настройки"));
        }
        // The write that threw is refused entirely, whereas the earlier one, accepted before the
        // failure was known, stays readable and is stored later.
        QCOMPARE(s.getString(QStringLiteral("b")), std::nullopt);
        QCOMPARE(s.getString(QStringLiteral("a")), std::optional<QString>(QStringLiteral("2")));
        other.unlock();
        // With the lock free, a write is accepted again and takes the held-back "2" to the file
        // with it; the refused "b" must not turn up there.
        s.setString(QStringLiteral("c"), QStringLiteral("1"));
        s.flush();
        PreferenceStore reopened(path());
        QCOMPARE(reopened.getString(QStringLiteral("a")), std::optional<QString>(QStringLiteral("2")));
        QCOMPARE(reopened.getString(QStringLiteral("b")), std::nullopt);
        QCOMPARE(reopened.getString(QStringLiteral("c")), std::optional<QString>(QStringLiteral("1")));
    }

    // The installation's file follows VERTA_PREFS_FILE; a container without a store of the
    // composition root's opens that file.
    void installationStoreFollowsTheEnvironment()
    {
        const QString custom = m_dir.filePath(QStringLiteral("custom.json"));
        qputenv("VERTA_PREFS_FILE", custom.toUtf8());
        // Runs on every way out of the function, including the early return of a failed
        // comparison, so later tests do not open the custom file.
        const auto restore = qScopeGuard([] { qunsetenv("VERTA_PREFS_FILE"); });
        QCOMPARE(PreferenceStore::defaultFilePath(), custom);
        state::ProviderContainer container;
        const auto store = container.read(prefs::preferenceStoreProvider);
        QVERIFY(store);
        QCOMPARE(store->filePath(), custom);
        QCOMPARE(container.read(prefs::preferenceStoreProvider), store); // one store for the container
        auto given = std::make_shared<PreferenceStore>(path());
        state::ProviderContainer root(
            std::vector<state::Override>{prefs::preferenceStoreProvider.overrideWithValue(given)});
        // The same store object must come back. Its path differs from the one in the environment,
        // so opening a store by default would be noticed.
        QCOMPARE(root.read(prefs::preferenceStoreProvider), given);
    }
};

VERTA_TEST_CLASS(TstPreferenceStore)
#include "tst_preference_store.moc"
