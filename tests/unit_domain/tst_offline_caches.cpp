/*
 * Runs the on-device caches of news, events and the member's profile against real files. Rows are
 * merged in and read back at once, then often read again through a fresh folder that stands for a
 * later run of the application. Tables cover what a stored text yields, how merges replace, order
 * and prune rows by id, and which member a snapshot is served to. Writes happen on a separate
 * thread, so a fresh folder is made only after waitForPendingWrites. Where write times matter the
 * clock is injected, and each test function works on its own TempPreferences.
 */
#include "await_task.h"
#include "core/cache/cache_folder.h"
#include "core/cache/directus_list_cache.h"
#include "core/cache/profile_snapshot_cache.h"
#include "domain_fixtures.h"
#include "features/news/domain/news_chronology.h"
#include "features/profile/data/profile_snapshots.h"
#include "platform/errors/errors.h"
#include "test_registry.h"
#include "test_support.h"

#include <QtTest>

using verta::cache::CacheFolder;
using verta::cache::DirectusListCache;
using verta::cache::ProfileSnapshotCache;
using verta::news::newsChronologyMsFromJson;
using verta::profile::Profile;
using verta::profile::ProfileSnapshots;
using verta::testing::await;
using verta::testing::jsonRows;
using verta::testing::TempPreferences;

namespace {

// The two times carry odd milliseconds, 123 and 456, so a write time cut to whole seconds on its
// way through storage would no longer compare equal.
const QDateTime kFirstWrite = QDateTime::fromMSecsSinceEpoch(1714550400123);
const QDateTime kSecondWrite = QDateTime::fromMSecsSinceEpoch(1714636800456);

// A clock that answers the given times one after the other (the last one from then on).
verta::cache::Clock steppingClock(QList<QDateTime> times)
{
    // The list sits behind a shared pointer so that copies of the returned function step through
    // the same times. The last entry is read without being taken, which keeps the list from
    // running empty: {a, b} answers a, b, b and so on. The caller must pass at least one time, as
    // first() needs an element.
    auto remaining = std::make_shared<QList<QDateTime>>(std::move(times));
    return [remaining] { return remaining->size() > 1 ? remaining->takeFirst() : remaining->first(); };
}

// What a later run of the application reads: the cache files, written to the end, read anew.
std::shared_ptr<CacheFolder> laterRun(const TempPreferences &prefs)
{
    // The wait has to come first: a folder made while a write is still queued could read its file
    // before the latest merge is in it.
    DirectusListCache::waitForPendingWrites();
    return std::make_shared<CacheFolder>(CacheFolder::folderFor(prefs.path()));
}

QString storedIds(const std::optional<QList<QJsonObject>> &rows)
{
    if (!rows)
        return QStringLiteral("<none>");
    QStringList ids;
    for (const QJsonObject &row : *rows)
        ids << DirectusListCache::rowId(row) + QLatin1Char(':') + row.value("v").toString();
    return ids.join(QLatin1Char(' '));
}

} // namespace

class OfflineCachesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsStoredLists_data()
    {
        QTest::addColumn<QString>("stored"); // null: key missing
        QTest::addColumn<QString>("rows");
        QTest::newRow("missing") << QString() << "<none>";
        // Unlike the null text of the case above, "" isn't null, so the key is written and holds
        // an empty text.
        QTest::newRow("empty text") << ""
                                    << "<none>";
        QTest::newRow("not JSON") << "[{\"id\": 1,"
                                  << "<none>";
        QTest::newRow("an object, not a list") << R"({"id": 1})"
                                               << "<none>";
        // An empty list was really stored, so it loads as a list with no rows and not as a missing
        // one.
        QTest::newRow("empty list") << "[]"
                                    << "";
        // Loading skips what isn't an object but still hands out an object without an id; such a
        // row goes at the next merge, as the merge cases show.
        QTest::newRow("non-objects skipped") << R"([1, {"id": 1, "v": "a"}, "x", null, [2], {"v": "no id"}])"
                                             << "1:a :no id";
    }
    void readsStoredLists()
    {
        QFETCH(QString, stored);
        QFETCH(QString, rows);
        TempPreferences prefs;
        // The texts have to be in the store before the cache is made, because making it is what
        // takes the old entries over from the preferences.
        if (!stored.isNull()) {
            prefs.store->setString(DirectusListCache::kNewsKey, stored);
            prefs.store->setString(DirectusListCache::kEventsKey, stored);
        }
        const DirectusListCache cache(prefs.store);
        QCOMPARE(storedIds(cache.loadNewsJson()), rows);
        QCOMPARE(storedIds(cache.loadEventsJson()), rows);
    }

    void mergesEventsById_data()
    {
        QTest::addColumn<QString>("stored"); // null: key missing
        QTest::addColumn<QByteArray>("fresh");
        QTest::addColumn<QString>("rows");
        // Rows are matched by id, so an empty, missing or null id leaves nothing to match on and
        // the row is dropped. The other two keep the order they arrived in.
        QTest::newRow("into an empty cache, rows without id dropped")
            << QString()
            << QByteArray(
                   R"([{"id": 2, "v": "b"}, {"id": 1, "v": "a"}, {"id": "", "v": "x"}, {"v": "y"}, {"id": null}])")
            << "2:b 1:a";
        // Events aren't sorted by the merge: id 1 keeps its second place with its new value, and
        // the unknown id 3 goes to the end.
        QTest::newRow("known id replaced in place, new id appended")
            << R"([{"id": 2, "v": "b"}, {"id": 1, "v": "a"}])"
            << QByteArray(R"([{"id": 1, "v": "a2"}, {"id": 3, "v": "c"}])") << "2:b 1:a2 3:c";
        // Ids are compared as text, so the stored 7 and the fresh "7" meet as one row instead of
        // standing side by side.
        QTest::newRow("number and text ids are the same id")
            << R"([{"id": 7, "v": "old"}])" << QByteArray(R"([{"id": "7", "v": "new"}])") << "7:new";
        QTest::newRow("corrupted entry replaced by the fresh rows")
            << "not json at all" << QByteArray(R"([{"id": 5, "v": "e"}])") << "5:e";
        // Id 1 takes the first place with "a", id 2 the second, then "c" overwrites "a" where it
        // stands, giving "1:c 2:b".
        QTest::newRow("duplicates within the fresh rows: the last wins in the first's place")
            << QString() << QByteArray(R"([{"id": 1, "v": "a"}, {"id": 2, "v": "b"}, {"id": 1, "v": "c"}])")
            << "1:c 2:b";
        // The stored rows first shrink by the same rule to "1:c 2:b", the row without an id
        // falling out. Then id 3 is appended and "e" replaces "c" in the first place.
        QTest::newRow("duplicates in a stored list written elsewhere, then a fresh row of that id")
            << R"([{"id": 1, "v": "a"}, {"id": 2, "v": "b"}, {"id": 1, "v": "c"}, {"v": "no id"}])"
            << QByteArray(R"([{"id": 3, "v": "d"}, {"id": 1, "v": "e"}])") << "1:e 2:b 3:d";
    }
    void mergesEventsById()
    {
        QFETCH(QString, stored);
        QFETCH(QByteArray, fresh);
        QFETCH(QString, rows);
        TempPreferences prefs;
        if (!stored.isNull())
            prefs.store->setString(DirectusListCache::kEventsKey, stored);
        DirectusListCache cache(prefs.store, steppingClock({kFirstWrite}));
        // The stored list was put there without a kEventsAtMsKey entry, so there is no write time
        // until the merge below stamps one.
        QCOMPARE(cache.eventsCachedAt(), std::nullopt);

        await(cache.mergeEventsJson(jsonRows(fresh)));

        QCOMPARE(storedIds(cache.loadEventsJson()), rows);
        QCOMPARE(cache.eventsCachedAt(), std::optional<QDateTime>(kFirstWrite));
        // QDateTime's equality compares instants whatever their zone, so the local time spec needs
        // a check of its own.
        QCOMPARE(cache.eventsCachedAt()->timeSpec(), Qt::LocalTime);
        // What a later run reads from the cache's file; the preference file holds none of it.
        const DirectusListCache later(laterRun(prefs));
        QCOMPARE(storedIds(later.loadEventsJson()), rows);
        QCOMPARE(later.eventsCachedAt(), std::optional<QDateTime>(kFirstWrite));
        // Merging events must not create a news list, not even an empty one, since that would read
        // as an answer once received.
        QCOMPARE(later.loadNewsJson(), std::nullopt);
        QCOMPARE(prefs.reopened()->keys(), QStringList());
    }

    void keepsRowsExactlyAsReceived()
    {
        TempPreferences prefs;
        DirectusListCache cache(prefs.store);
        const QList<QJsonObject> fresh =
            jsonRows(R"([{"id": 9, "title": "Гонка", "nested": {"a": [1, null, true]}, "n": 1.5}])");
        // The row mixes non-ASCII text, nesting, null and a fraction, and whole objects are
        // compared: a merge has to carry over columns it knows nothing about.
        await(cache.mergeEventsJson(fresh));
        QCOMPARE(cache.loadEventsJson(), std::optional<QList<QJsonObject>>(fresh));
    }

    // The caches an earlier version kept in the preference file move into their own files the
    // first time a cache is made over that store, and leave the preference file, which shrinks;
    // a later short write of a preference no longer carries them.
    void oldEntriesMoveOutOfThePreferenceFile()
    {
        TempPreferences prefs;
        prefs.store->setString(DirectusListCache::kNewsKey, R"([{"id": 1, "v": "a", "date": "2024-05-01"}])");
        prefs.store->setString(DirectusListCache::kEventsKey, R"([{"id": 7, "v": "e"}])");
        prefs.store->setInt(DirectusListCache::kEventsAtMsKey, kFirstWrite.toMSecsSinceEpoch());
        prefs.store->setString(ProfileSnapshotCache::kJsonKey, R"({"id": "user-1", "first_name": "Айгуль"})");
        prefs.store->setInt(ProfileSnapshotCache::kAtMsKey, kSecondWrite.toMSecsSinceEpoch());
        prefs.store->setString(QStringLiteral("theme"), QStringLiteral("dark"));
        // Without this flush the old entries might not be on disk yet, and the size taken next
        // would be no measure for the shrinking checked further down.
        prefs.store->flush();
        const qint64 before = QFileInfo(prefs.path()).size();

        const DirectusListCache cache(prefs.store);
        QCOMPARE(storedIds(cache.loadNewsJson()), QStringLiteral("1:a"));
        // Only "theme" is left, so making the list cache moved the profile snapshot's two entries
        // as well, though nothing has asked for the snapshot yet.
        QCOMPARE(prefs.reopened()->keys(), QStringList{QStringLiteral("theme")});
        QVERIFY(QFileInfo(prefs.path()).size() < before);

        const std::shared_ptr<CacheFolder> later = laterRun(prefs);
        QCOMPARE(storedIds(DirectusListCache(later).loadNewsJson()), QStringLiteral("1:a"));
        QCOMPARE(storedIds(DirectusListCache(later).loadEventsJson()), QStringLiteral("7:e"));
        QCOMPARE(DirectusListCache(later).eventsCachedAt(), std::optional<QDateTime>(kFirstWrite));
        // The snapshot is read both through the preference store and, two checks later, straight
        // from the later run's folder; both ways have to lead to the moved data with its old write
        // time.
        const ProfileSnapshots snapshot(prefs.store);
        QCOMPARE(snapshot.loadForUser("user-1")->firstName, QStringLiteral("Айгуль"));
        QCOMPARE(snapshot.savedAtForUser("user-1"), std::optional<QDateTime>(kSecondWrite));
        QCOMPARE(ProfileSnapshotCache(later).savedAtForUser("user-1"), std::optional<QDateTime>(kSecondWrite));

        // A merge after the move writes the cache's file, never the preference file.
        prefs.store->flush();
        // The time is taken after a flush, so no earlier preference change is still waiting to
        // touch the file. A second flush precedes the comparison, which would bring out anything
        // the merge had put into the preferences.
        const QDateTime prefsWritten = QFileInfo(prefs.path()).lastModified();
        await(
            DirectusListCache(prefs.store)
                .mergeNewsJson(jsonRows(R"([{"id": 2, "v": "b", "date": "2024-06-01"}])"), &newsChronologyMsFromJson));
        // Row 1 came from the moved entry and is still there: the merge built on the moved list
        // instead of starting a new one.
        QCOMPARE(storedIds(DirectusListCache(laterRun(prefs)).loadNewsJson()), QStringLiteral("2:b 1:a"));
        prefs.store->flush();
        QCOMPARE(QFileInfo(prefs.path()).lastModified(), prefsWritten);
    }

    // A complete unfiltered answer: a cached row inside its window that the answer no longer
    // holds, or one the answer gave with a hidden status, leaves the cache. An answer shorter than
    // its limit is the whole list; a full one speaks only for the rows the server orders before
    // its last value, judged by the server's sort key, not by the device's order: rows of that
    // very value or without one may lie beyond the cut and stay.
    void completeAnswerPrunesItsWindow_data()
    {
        QTest::addColumn<bool>("news"); // else events
        QTest::addColumn<QByteArray>("cached");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("rows");
        // The row "nd" has no published_at, yet its date of 15 June puts it first in the device's
        // own order. That lets the cases below tell the server's sort key from the device's
        // dating.
        const QByteArray news = R"([{"id": "w", "v": "withdrawn", "published_at": "2024-05-20"},
                                   {"id": "k", "v": "kept", "published_at": "2024-05-10", "date_created": "2024-02-01"},
                                   {"id": "edge", "v": "same time", "published_at": "2024-05-01"},
                                   {"id": "old", "v": "older", "published_at": "2024-01-01"},
                                   {"id": "nd", "v": "no publication date", "date": "2024-06-15"}])";
        const QByteArray newestAnswered =
            R"([{"id": "n", "v": "new", "published_at": "2024-06-01"}, {"id": "k", "v": "k2", "published_at": "2024-05-10"},
                {"id": "o", "v": "oldest answered", "published_at": "2024-05-01"}])";
        // Three rows for a limit of 3 make a full answer whose last value is 2024-05-01. "w" of 20
        // May should have been among them, so it goes. "edge" lies on that very value, "old"
        // beyond it and "nd" has none, so these three stay. "edge" precedes "o" because rows of
        // equal time keep their order, cached ones first.
        QTest::newRow("news: a full answer speaks for the rows before its last value")
            << true << news << newestAnswered << "-published_at" << 3 << QStringList{}
            << "nd:no publication date n:new k:k2 edge:same time o:oldest answered old:older";
        // The same three rows against a limit of 100 are everything the server has, so "w",
        // "edge", "old" and "nd" leave, with or without a published_at.
        QTest::newRow("news: an answer shorter than its limit is the whole list")
            << true << news << newestAnswered << "-published_at" << 100 << QStringList{}
            << "n:new k:k2 o:oldest answered";
        // The cut is now date_created 2024-05-01. "k" was created on 1 February, beyond the cut,
        // and stays. Judged by the device's order it would be lost, as its publication on 10 May
        // is newer than the last answered row's on 1 March. The other cached rows have no
        // date_created and stay too.
        QTest::newRow("news: read by another key, the server's order decides")
            << true << news
            << QByteArray(R"([{"id": "n", "v": "new", "published_at": "2024-06-01", "date_created": "2024-06-01"},
                              {"id": "o", "v": "o", "published_at": "2024-03-01", "date_created": "2024-05-01"}])")
            << "-date_created" << 2 << QStringList{}
            << "nd:no publication date n:new w:withdrawn k:kept edge:same time o:o old:older";
        // The full one-row answer covers nothing past 20 May, but "old" is named as hidden and
        // goes although it lies far beyond that cut.
        QTest::newRow("news: a row answered as hidden goes, wherever it lies")
            << true << news << QByteArray(R"([{"id": "w", "v": "w2", "published_at": "2024-05-20"}])")
            << "-published_at" << 1 << QStringList{"old"} << "nd:no publication date w:w2 k:kept edge:same time";
        // One row for a limit of 1 is a full answer, but its row has no published_at, so there is
        // no last value to cut at and no cached row may go.
        QTest::newRow("news: an answer without values of its key speaks for no row")
            << true << news << QByteArray(R"([{"id": "x", "v": "x", "date": "2024-07-01"}])") << "-published_at" << 1
            << QStringList{} << "x:x nd:no publication date w:withdrawn k:kept edge:same time old:older";
        const QByteArray events = R"([{"id": "a", "v": "march", "date_from": "2025-03-01"},
                                     {"id": "b", "v": "april", "date_from": "2025-04-01T10:00:00"},
                                     {"id": "c", "v": "may", "date_from": "2025-05-01"},
                                     {"id": "nd", "v": "no date"}])";
        // Here the key ascends, so "before" means earlier: "b" in April lies ahead of the last
        // value of 1 May, wasn't answered and goes. "a" and "c" are refreshed in their places, and
        // the undated row stays.
        QTest::newRow("events: a full answer speaks for the rows before its last value")
            << false << events
            << QByteArray(
                   R"([{"id": "a", "v": "a2", "date_from": "2025-03-01"}, {"id": "c", "v": "c2", "date_from": "2025-05-01"}])")
            << "date_from" << 2 << QStringList{} << "a:a2 c:c2 nd:no date";
        QTest::newRow("events: rows gone from a short answer leave")
            << false << events << QByteArray(R"([{"id": "c", "v": "c2", "date_from": "2025-05-01"}])") << "date_from"
            << 100 << QStringList{} << "c:c2";
        // No rows against a limit of 100 would count as a short, whole list and empty the cache,
        // so an empty answer is the exception that removes nothing.
        QTest::newRow("events: an empty answer removes nothing")
            << false << events << QByteArray("[]") << "date_from" << 100 << QStringList{}
            << "a:march b:april c:may nd:no date";
    }
    void completeAnswerPrunesItsWindow()
    {
        QFETCH(bool, news);
        QFETCH(QByteArray, cached);
        QFETCH(QByteArray, answer);
        QFETCH(QString, sort);
        QFETCH(int, limit);
        QFETCH(QStringList, hidden);
        QFETCH(QString, rows);
        TempPreferences prefs;
        DirectusListCache cache(prefs.store);
        const QList<QJsonObject> answered = jsonRows(answer);
        const QSet<QString> hiddenIds(hidden.begin(), hidden.end());
        // The window is worked out from the answer alone, before it is merged. Its row count
        // against the limit tells a whole list from a full answer, and its values under the sort
        // key give the cut; a leading minus on the key means descending.
        const auto window = DirectusListCache::listWindow(answered, sort, limit);
        const auto load = [news](const DirectusListCache &c) { return news ? c.loadNewsJson() : c.loadEventsJson(); };
        QList<QJsonObject> merged;
        if (news) {
            // The cached rows go in through the plain merge, which prunes nothing, so what is
            // missing afterwards was removed by the answer merged next.
            await(cache.mergeNewsJson(jsonRows(cached), &newsChronologyMsFromJson));
            // The news merges take the dating function because they order the list anew by date;
            // the events merges get none and keep places.
            merged = await(cache.mergeNewsAnswer(answered, hiddenIds, &newsChronologyMsFromJson, window));
        } else {
            await(cache.mergeEventsJson(jsonRows(cached)));
            merged = await(cache.mergeEventsAnswer(answered, hiddenIds, window));
        }
        QCOMPARE(storedIds(merged), rows);
        QCOMPARE(storedIds(load(DirectusListCache(laterRun(prefs)))), rows);

        // An item found gone by its id leaves too.
        const QString gone = DirectusListCache::rowId(merged.last());
        await(news ? cache.removeNews(gone) : cache.removeEvent(gone));
        // The size shows that exactly one row went, in memory first; the loop then looks at the
        // file's copy as well.
        QCOMPARE(load(cache)->size(), merged.size() - 1);
        for (const auto &later : {load(cache), load(DirectusListCache(laterRun(prefs)))})
            QVERIFY(!storedIds(later).split(u' ').contains(gone + u':' + merged.last().value("v").toString()));
    }

    // Each list keeps at most kMaxRows rows: the newest news, the events merged last.
    void listsAreBounded()
    {
        TempPreferences prefs;
        DirectusListCache cache(prefs.store);
        // Five rows above the bound, so ids 0 to 4 have to go from both lists.
        const qsizetype n = DirectusListCache::kMaxRows + 5;
        QJsonArray rows;
        // The dates rise by a minute per id, making id 0 the oldest. Qt::ISODate drops the
        // milliseconds, and a step of a minute keeps the dates distinct all the same.
        for (qsizetype i = 0; i < n; ++i)
            rows.append(QJsonObject{{"id", int(i)},
                                    {"date", QDateTime::fromMSecsSinceEpoch(kFirstWrite.toMSecsSinceEpoch() + i * 60000)
                                                 .toUTC()
                                                 .toString(Qt::ISODate)}});
        const QList<QJsonObject> fresh = jsonRows(QJsonDocument(rows).toJson());
        await(cache.mergeNewsJson(fresh, &newsChronologyMsFromJson));
        await(cache.mergeEventsJson(fresh));
        const QList<QJsonObject> news = cache.loadNewsJson().value();
        QCOMPARE(news.size(), DirectusListCache::kMaxRows);
        // News run from the newest, n - 1, down to 5, the rows too many being cut from the old
        // end.
        QCOMPARE(DirectusListCache::rowId(news.first()), QString::number(n - 1)); // the newest
        QCOMPARE(DirectusListCache::rowId(news.last()), QStringLiteral("5"));
        const QList<QJsonObject> events = DirectusListCache(laterRun(prefs)).loadEventsJson().value();
        QCOMPARE(events.size(), DirectusListCache::kMaxRows);
        // Events keep the order they were merged in, so the surplus is cut from the front and the
        // list starts at 5.
        QCOMPARE(DirectusListCache::rowId(events.first()), QStringLiteral("5"));
    }

    // A merge's rows are served at once, before their write; merges begun one after the other
    // are written in their order; after a failed write the list keeps them for the rest of the run.
    void mergedRowsAreServedBeforeTheirWrite()
    {
        TempPreferences prefs;
        DirectusListCache cache(prefs.store);
        // A QCoro task starts running when it is called, so the merge is already in memory while
        // the task is held here without being awaited.
        QCoro::Task<void> first =
            cache.mergeNewsJson(jsonRows(R"([{"id": 1, "v": "a", "date": "2024-05-01"}])"), &newsChronologyMsFromJson);
        QCOMPARE(storedIds(cache.loadNewsJson()), QStringLiteral("1:a"));
        // This merge begins before the first is awaited and has to build on its rows in memory;
        // starting from the file instead could lose row 1.
        QCoro::Task<void> second =
            cache.mergeNewsJson(jsonRows(R"([{"id": 2, "v": "b", "date": "2024-06-01"}])"), &newsChronologyMsFromJson);
        QCOMPARE(storedIds(cache.loadNewsJson()), QStringLiteral("2:b 1:a"));
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(storedIds(cache.loadNewsJson()), QStringLiteral("2:b 1:a"));
        QCOMPARE(storedIds(DirectusListCache(laterRun(prefs)).loadNewsJson()), QStringLiteral("2:b 1:a"));

        // The unwritable store makes the write fail, yet awaiting the merge still returns normally
        // and the row stays. It has no "v", hence nothing after the colon.
        DirectusListCache failing(prefs.unwritable());
        QCoro::Task<void> lost = failing.mergeEventsJson(jsonRows(R"([{"id": 7}])"));
        await(std::move(lost)); // logged, failing nothing
        QCOMPARE(storedIds(failing.loadEventsJson()), QStringLiteral("7:"));
    }

    // A later run's folder has its files read and decoded by the writer thread as it is made:
    // the first use takes what that read found, the file no longer read on the using thread.
    void storedCopiesAreReadBeforeTheirFirstUse()
    {
        TempPreferences prefs;
        DirectusListCache cache(prefs.store);
        await(
            cache.mergeNewsJson(jsonRows(R"([{"id": 1, "v": "a", "date": "2024-05-01"}])"), &newsChronologyMsFromJson));
        await(cache.mergeEventsJson(jsonRows(R"([{"id": 7, "v": "e"}])")));
        Profile saved;
        saved.id = QStringLiteral("user-1");
        saved.firstName = QStringLiteral("Айгуль");
        // save() gives nothing to await here; its write is finished by the wait inside laterRun.
        ProfileSnapshots(prefs.store, steppingClock({kFirstWrite})).save(saved);

        const std::shared_ptr<CacheFolder> later = laterRun(prefs);
        DirectusListCache::waitForPendingWrites(); // the reads are done
        // Once the files are gone, the rows can only come from what the folder has already read.
        // Removing them before the wait above would race with those reads.
        for (const QString &file : QDir(later->path()).entryList(QDir::Files))
            QVERIFY(QFile::remove(later->path() + QLatin1Char('/') + file));
        QCOMPARE(storedIds(DirectusListCache(later).loadNewsJson()), QStringLiteral("1:a"));
        QCOMPARE(storedIds(DirectusListCache(later).loadEventsJson()), QStringLiteral("7:e"));
        const std::optional<QJsonObject> snapshot = ProfileSnapshotCache(later).loadForUser(QStringLiteral("user-1"));
        QVERIFY(snapshot);
        // The stored form uses the server's key first_name for the profile's firstName.
        QCOMPARE(snapshot->value("first_name").toString(), saved.firstName);
        QCOMPARE(ProfileSnapshotCache(later).savedAtForUser(QStringLiteral("user-1")), kFirstWrite);
    }

    void restampsEveryEventsMerge()
    {
        TempPreferences prefs;
        DirectusListCache cache(prefs.store, steppingClock({kFirstWrite, kSecondWrite}));
        await(cache.mergeEventsJson(jsonRows(R"([{"id": 1}])")));
        // An answer without rows still counts as contact with the server: the merge changes no row
        // but moves the write time on to the clock's second value.
        await(cache.mergeEventsJson(QList<QJsonObject>()));
        QCOMPARE(cache.eventsCachedAt(), std::optional<QDateTime>(kSecondWrite));
    }

    void mergesNewsNewestFirst_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("fresh");
        QTest::addColumn<QString>("rows");
        // Unlike an event, a replaced news row doesn't keep its place: id 2 moves from the end to
        // the front with its new date of 1 April, id 1 of 1 March follows, and the new id 3 of 1
        // February comes last.
        QTest::newRow("fresh rows sorted in among the cached")
            << R"([{"id": 1, "v": "a", "published_at": "2024-03-01T00:00:00Z"}, {"id": 2, "v": "b", "published_at": "2024-01-01T00:00:00Z"}])"
            << QByteArray(
                   R"([{"id": 3, "v": "c", "published_at": "2024-02-01T00:00:00Z"}, {"id": 2, "v": "b2", "published_at": "2024-04-01T00:00:00Z"}])")
            << "2:b2 1:a 3:c";
        // With no date the id serves as the time, so 40 comes before 5; the row with an empty id
        // is dropped as in the events merge.
        QTest::newRow("rows without dates ordered by id")
            << QString() << QByteArray(R"([{"id": 5, "v": "e"}, {"id": 40, "v": "f"}, {"id": "", "v": "dropped"}])")
            << "40:f 5:e";
    }
    void mergesNewsNewestFirst()
    {
        QFETCH(QString, stored);
        QFETCH(QByteArray, fresh);
        QFETCH(QString, rows);
        TempPreferences prefs;
        if (!stored.isNull())
            prefs.store->setString(DirectusListCache::kNewsKey, stored);
        DirectusListCache cache(prefs.store);
        await(cache.mergeNewsJson(jsonRows(fresh), &newsChronologyMsFromJson));
        QCOMPARE(storedIds(cache.loadNewsJson()), rows);
        QCOMPARE(storedIds(DirectusListCache(laterRun(prefs)).loadNewsJson()), rows);
        // The news cache has no write time; the events' one stays unwritten.
        QCOMPARE(cache.eventsCachedAt(), std::nullopt);
        QCOMPARE(DirectusListCache(laterRun(prefs)).loadEventsJson(), std::nullopt);
    }

    // A write that fails on the device (a file where the folder should be) fails no merge: it
    // is logged, each time, and the lists keep what was merged for the rest of the run.
    void failedWritesAreLogged()
    {
        TempPreferences prefs;
        DirectusListCache cache(prefs.unwritable());
        // The capture has to be in place before the merges, or their log lines would be missed.
        verta::testing::LogCapture logs;
        await(cache.mergeEventsJson(jsonRows(R"([{"id": 1}])")));
        await(cache.mergeNewsJson(jsonRows(R"([{"id": 1}])"), &newsChronologyMsFromJson));
        // The text must match the logged message word for word. Two lines for two merges show that
        // a second failure isn't silenced by the first. The count is taken before the snapshot
        // below is saved, since that failure is logged as well.
        QCOMPARE(logs.lines().filter(QStringLiteral("[cache] Не удалось сохранить данные на устройстве")).size(), 2);
        QCOMPARE(storedIds(cache.loadEventsJson()), QStringLiteral("1:"));
        QCOMPARE(storedIds(cache.loadNewsJson()), QStringLiteral("1:"));
        // The snapshot is written off the caller's thread: a failed write is logged, and the
        // snapshot stays for this run only.
        ProfileSnapshots snapshots(prefs.unwritable());
        snapshots.save(Profile{.id = QStringLiteral("user-1")});
        QVERIFY(snapshots.loadForUser(QStringLiteral("user-1")));
        // Waiting here keeps the snapshot's failing write from running on after the test has ended
        // and its preferences and log capture are gone.
        DirectusListCache::waitForPendingWrites();
    }

    void servesSnapshotOnlyToItsMember_data()
    {
        QTest::addColumn<QString>("savedId");
        QTest::addColumn<QString>("askingId");
        QTest::addColumn<bool>("served");
        QTest::newRow("same member") << "user-1"
                                     << "user-1" << true;
        QTest::newRow("another member") << "user-1"
                                        << "user-2" << false;
        QTest::newRow("nobody signed in") << "user-1"
                                          << "" << false;
        // The two ids are equal here, yet nothing is served: an empty id belongs to no member, so
        // it must not match even itself.
        QTest::newRow("snapshot without id") << ""
                                             << "" << false;
    }
    void servesSnapshotOnlyToItsMember()
    {
        QFETCH(QString, savedId);
        QFETCH(QString, askingId);
        QFETCH(bool, served);
        TempPreferences prefs;
        Profile saved;
        saved.id = savedId;
        saved.firstName = "Айгуль";
        saved.role = "admin";
        saved.gender = "female";
        // Text, a number and a JSON object are set, so the comparison of whole profiles below
        // covers different kinds of values on the way through the file.
        saved.geoLat = 43.25;
        saved.subadminPermissions = QJsonObject{{"news", true}};
        ProfileSnapshots(prefs.store, steppingClock({kFirstWrite})).save(saved);

        // Read by a later run of the application, from the snapshot's own file.
        const std::shared_ptr<CacheFolder> later = laterRun(prefs);
        const ProfileSnapshotCache cache(later);
        QCOMPARE(cache.loadForUser(askingId).has_value(), served);
        if (served)
            QCOMPARE(Profile::fromJson(*cache.loadForUser(askingId)), saved);
        // The write time is held back together with the snapshot, so another member doesn't learn
        // even when one was saved.
        QCOMPARE(cache.savedAtForUser(askingId), served ? std::optional<QDateTime>(kFirstWrite) : std::nullopt);
        // The snapshot is in the file whoever asks, so refusing it is decided on reading and not
        // on saving. The key names are spelled out as literals: changing them would leave
        // snapshots already on devices unread, and this check would fail.
        QCOMPARE(later->profile().getInt(QStringLiteral("profile_snapshot_v1_at_ms")), kFirstWrite.toMSecsSinceEpoch());
        const QString json = later->profile().getString(QStringLiteral("profile_snapshot_v1_json")).value_or(QString());
        // The profile saved with an empty id is written in full too; it is merely never handed
        // out.
        QCOMPARE(QJsonDocument::fromJson(json.toUtf8()).object(), saved.toJson());
        QVERIFY(prefs.reopened()->keys().isEmpty());
    }

    void laterSnapshotReplacesEarlier()
    {
        TempPreferences prefs;
        ProfileSnapshots cache(prefs.store, steppingClock({kFirstWrite, kSecondWrite}));
        Profile first;
        first.id = "user-1";
        Profile second;
        second.id = "user-2";
        // There is room for one snapshot only: saving "user-2" pushes "user-1" out along with its
        // time, so a member who returns finds nothing until the next save.
        cache.save(first);
        cache.save(second);
        QCOMPARE(cache.loadForUser("user-1"), std::nullopt);
        QCOMPARE(cache.savedAtForUser("user-1"), std::nullopt);
        QCOMPARE(cache.loadForUser("user-2")->id, QString("user-2"));
        QCOMPARE(cache.savedAtForUser("user-2"), std::optional<QDateTime>(kSecondWrite));
    }

    void unreadableSnapshotIsNoSnapshot_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("missing") << QString();
        QTest::newRow("empty") << "";
        // The object lacks its closing brace, as a text cut short would; the two cases after it
        // are well-formed but hold no object at the top.
        QTest::newRow("not JSON") << R"({"id": "user-1")";
        QTest::newRow("a list") << R"([{"id": "user-1"}])";
        QTest::newRow("a text") << R"("user-1")";
    }
    void unreadableSnapshotIsNoSnapshot()
    {
        QFETCH(QString, stored);
        TempPreferences prefs;
        if (!stored.isNull())
            prefs.store->setString(ProfileSnapshotCache::kJsonKey, stored);
        // The time is stored in every case, even with the snapshot missing, to show that a write
        // time without a readable snapshot is reported as none.
        prefs.store->setInt(ProfileSnapshotCache::kAtMsKey, kFirstWrite.toMSecsSinceEpoch());
        const ProfileSnapshots cache(prefs.store);
        QCOMPARE(cache.loadForUser("user-1"), std::nullopt);
        QCOMPARE(cache.savedAtForUser("user-1"), std::nullopt);
    }
};

VERTA_TEST_CLASS(OfflineCachesTest)
#include "tst_offline_caches.moc"
