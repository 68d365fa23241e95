#include "await_task.h"
#include "core/cache/directus_list_cache.h"
#include "core/cache/profile_snapshot_cache.h"
#include "domain_fixtures.h"
#include "features/news/domain/news_chronology.h"
#include "features/profile/data/profile_snapshots.h"
#include "platform/errors/errors.h"
#include "test_registry.h"

#include <QtTest>

using verta::cache::DirectusListCache;
using verta::cache::ProfileSnapshotCache;
using verta::news::newsChronologyMsFromJson;
using verta::profile::Profile;
using verta::profile::ProfileSnapshots;
using verta::testing::await;
using verta::testing::jsonRows;
using verta::testing::TempPreferences;

namespace {

const QDateTime kFirstWrite = QDateTime::fromMSecsSinceEpoch(1714550400123);
const QDateTime kSecondWrite = QDateTime::fromMSecsSinceEpoch(1714636800456);

// A clock that answers the given times one after the other (the last one from then on).
verta::cache::Clock steppingClock(QList<QDateTime> times)
{
    auto remaining = std::make_shared<QList<QDateTime>>(std::move(times));
    return [remaining] { return remaining->size() > 1 ? remaining->takeFirst() : remaining->first(); };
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
        QTest::newRow("empty text") << ""
                                    << "<none>";
        QTest::newRow("not JSON") << "[{\"id\": 1,"
                                  << "<none>";
        QTest::newRow("an object, not a list") << R"({"id": 1})"
                                               << "<none>";
        QTest::newRow("empty list") << "[]"
                                    << "";
        QTest::newRow("non-objects skipped") << R"([1, {"id": 1, "v": "a"}, "x", null, [2], {"v": "no id"}])"
                                             << "1:a :no id";
    }
    void readsStoredLists()
    {
        QFETCH(QString, stored);
        QFETCH(QString, rows);
        TempPreferences prefs;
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
        QTest::newRow("into an empty cache, rows without id dropped")
            << QString()
            << QByteArray(
                   R"([{"id": 2, "v": "b"}, {"id": 1, "v": "a"}, {"id": "", "v": "x"}, {"v": "y"}, {"id": null}])")
            << "2:b 1:a";
        QTest::newRow("known id replaced in place, new id appended")
            << R"([{"id": 2, "v": "b"}, {"id": 1, "v": "a"}])"
            << QByteArray(R"([{"id": 1, "v": "a2"}, {"id": 3, "v": "c"}])") << "2:b 1:a2 3:c";
        QTest::newRow("number and text ids are the same id")
            << R"([{"id": 7, "v": "old"}])" << QByteArray(R"([{"id": "7", "v": "new"}])") << "7:new";
        QTest::newRow("rows gone from the server stay")
            << R"([{"id": "a", "v": "1"}, {"id": "b", "v": "2"}])" << QByteArray("[]") << "a:1 b:2";
        QTest::newRow("corrupted entry replaced by the fresh rows")
            << "not json at all" << QByteArray(R"([{"id": 5, "v": "e"}])") << "5:e";
        QTest::newRow("duplicates within the fresh rows: the last wins in the first's place")
            << QString() << QByteArray(R"([{"id": 1, "v": "a"}, {"id": 2, "v": "b"}, {"id": 1, "v": "c"}])")
            << "1:c 2:b";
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
        QCOMPARE(cache.eventsCachedAt(), std::nullopt);

        await(cache.mergeEventsJson(jsonRows(fresh)));

        QCOMPARE(storedIds(cache.loadEventsJson()), rows);
        QCOMPARE(cache.eventsCachedAt(), std::optional<QDateTime>(kFirstWrite));
        QCOMPARE(cache.eventsCachedAt()->timeSpec(), Qt::LocalTime);
        // What a later run reads from the file, under the keys of the store.
        const auto reopened = prefs.reopened();
        QCOMPARE(storedIds(DirectusListCache(reopened).loadEventsJson()), rows);
        QCOMPARE(reopened->getInt(QStringLiteral("directus_list_cache_events_at_ms")), kFirstWrite.toMSecsSinceEpoch());
        QVERIFY(reopened->getString(QStringLiteral("directus_list_cache_events_v2")).has_value());
        QVERIFY(!reopened->containsKey(DirectusListCache::kNewsKey));
    }

    void keepsRowsExactlyAsReceived()
    {
        TempPreferences prefs;
        DirectusListCache cache(prefs.store);
        const QList<QJsonObject> fresh =
            jsonRows(R"([{"id": 9, "title": "Гонка", "nested": {"a": [1, null, true]}, "n": 1.5}])");
        await(cache.mergeEventsJson(fresh));
        QCOMPARE(cache.loadEventsJson(), std::optional<QList<QJsonObject>>(fresh));
    }

    // The decoded rows are kept between calls; a list rewritten by another process (another
    // store on the same file) or cleared is read anew, never served from what was kept.
    void keptRowsFollowChangesOnDisk()
    {
        TempPreferences prefs;
        DirectusListCache cache(prefs.store);
        await(
            cache.mergeNewsJson(jsonRows(R"([{"id": 1, "v": "a", "date": "2024-05-01"}])"), &newsChronologyMsFromJson));
        QCOMPARE(storedIds(cache.loadNewsJson()), QStringLiteral("1:a"));

        DirectusListCache other(prefs.reopened());
        await(
            other.mergeNewsJson(jsonRows(R"([{"id": 2, "v": "b", "date": "2024-06-01"}])"), &newsChronologyMsFromJson));
        QCOMPARE(storedIds(cache.loadNewsJson()), QStringLiteral("2:b 1:a"));
        await(
            cache.mergeNewsJson(jsonRows(R"([{"id": 1, "v": "c", "date": "2024-05-01"}])"), &newsChronologyMsFromJson));
        QCOMPARE(storedIds(other.loadNewsJson()), QStringLiteral("2:b 1:c"));

        prefs.reopened()->setString(DirectusListCache::kNewsKey, QStringLiteral("not json"));
        QCOMPARE(storedIds(cache.loadNewsJson()), QStringLiteral("<none>"));
        await(cache.mergeNewsJson(jsonRows(R"([{"id": 3, "v": "d"}])"), &newsChronologyMsFromJson));
        QCOMPARE(storedIds(DirectusListCache(prefs.reopened()).loadNewsJson()), QStringLiteral("3:d"));
    }

    // A merge's rows are served at once, before their write; merges begun one after the other
    // are written in their order; a failed write gives way to what the store holds.
    void mergedRowsAreServedBeforeTheirWrite()
    {
        TempPreferences prefs;
        DirectusListCache cache(prefs.store);
        QCoro::Task<void> first =
            cache.mergeNewsJson(jsonRows(R"([{"id": 1, "v": "a", "date": "2024-05-01"}])"), &newsChronologyMsFromJson);
        QCOMPARE(storedIds(cache.loadNewsJson()), QStringLiteral("1:a"));
        QCoro::Task<void> second =
            cache.mergeNewsJson(jsonRows(R"([{"id": 2, "v": "b", "date": "2024-06-01"}])"), &newsChronologyMsFromJson);
        QCOMPARE(storedIds(cache.loadNewsJson()), QStringLiteral("2:b 1:a"));
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(storedIds(cache.loadNewsJson()), QStringLiteral("2:b 1:a"));
        QCOMPARE(storedIds(DirectusListCache(prefs.reopened()).loadNewsJson()), QStringLiteral("2:b 1:a"));

        DirectusListCache failing(prefs.unwritable());
        QCoro::Task<void> lost = failing.mergeEventsJson(jsonRows(R"([{"id": 7}])"));
        QVERIFY_THROWS_EXCEPTION(verta::AppException, await(std::move(lost)));
        QCOMPARE(storedIds(failing.loadEventsJson()), QStringLiteral("<none>"));
    }

    void restampsEveryEventsMerge()
    {
        TempPreferences prefs;
        DirectusListCache cache(prefs.store, steppingClock({kFirstWrite, kSecondWrite}));
        await(cache.mergeEventsJson(jsonRows(R"([{"id": 1}])")));
        await(cache.mergeEventsJson(QList<QJsonObject>()));
        QCOMPARE(cache.eventsCachedAt(), std::optional<QDateTime>(kSecondWrite));
    }

    void mergesNewsNewestFirst_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("fresh");
        QTest::addColumn<QString>("rows");
        QTest::newRow("fresh rows sorted in among the cached")
            << R"([{"id": 1, "v": "a", "published_at": "2024-03-01T00:00:00Z"}, {"id": 2, "v": "b", "published_at": "2024-01-01T00:00:00Z"}])"
            << QByteArray(
                   R"([{"id": 3, "v": "c", "published_at": "2024-02-01T00:00:00Z"}, {"id": 2, "v": "b2", "published_at": "2024-04-01T00:00:00Z"}])")
            << "2:b2 1:a 3:c";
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
        QCOMPARE(storedIds(DirectusListCache(prefs.reopened()).loadNewsJson()), rows);
        // The news cache has no write time; the events' one stays unwritten.
        QCOMPARE(cache.eventsCachedAt(), std::nullopt);
        QVERIFY(!prefs.reopened()->containsKey(DirectusListCache::kEventsKey));
    }

    void failedWritesReachTheCaller()
    {
        TempPreferences prefs;
        DirectusListCache cache(prefs.unwritable());
        QVERIFY_THROWS_EXCEPTION(verta::AppException, await(cache.mergeEventsJson(jsonRows(R"([{"id": 1}])"))));
        QVERIFY_THROWS_EXCEPTION(verta::AppException,
                                 await(cache.mergeNewsJson(jsonRows(R"([{"id": 1}])"), &newsChronologyMsFromJson)));
        ProfileSnapshots snapshots(prefs.unwritable());
        QVERIFY_THROWS_EXCEPTION(verta::AppException, snapshots.save(Profile{}));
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
        saved.geoLat = 43.25;
        saved.subadminPermissions = QJsonObject{{"news", true}};
        ProfileSnapshots(prefs.store, steppingClock({kFirstWrite})).save(saved);

        // Read by a later run of the application.
        const ProfileSnapshots cache(prefs.reopened());
        QCOMPARE(cache.loadForUser(askingId), served ? std::optional<Profile>(saved) : std::nullopt);
        QCOMPARE(cache.savedAtForUser(askingId), served ? std::optional<QDateTime>(kFirstWrite) : std::nullopt);
        QCOMPARE(prefs.store->getInt(QStringLiteral("profile_snapshot_v1_at_ms")), kFirstWrite.toMSecsSinceEpoch());
        const QString json = prefs.store->getString(QStringLiteral("profile_snapshot_v1_json")).value_or(QString());
        QCOMPARE(QJsonDocument::fromJson(json.toUtf8()).object(), saved.toJson());
    }

    void laterSnapshotReplacesEarlier()
    {
        TempPreferences prefs;
        ProfileSnapshots cache(prefs.store, steppingClock({kFirstWrite, kSecondWrite}));
        Profile first;
        first.id = "user-1";
        Profile second;
        second.id = "user-2";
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
        prefs.store->setInt(ProfileSnapshotCache::kAtMsKey, kFirstWrite.toMSecsSinceEpoch());
        const ProfileSnapshots cache(prefs.store);
        QCOMPARE(cache.loadForUser("user-1"), std::nullopt);
        QCOMPARE(cache.savedAtForUser("user-1"), std::nullopt);
    }
};

VERTA_TEST_CLASS(OfflineCachesTest)
#include "tst_offline_caches.moc"
