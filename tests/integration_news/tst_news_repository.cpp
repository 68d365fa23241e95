#include <QtTest>

#include "await_task.h"
#include "core/cache/cache_folder.h"
#include "features/news/data/news_repository.h"
#include "features/news/domain/news_chronology.h"
#include "news_fixture.h"
#include "platform/errors/errors.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonDocument>

using namespace verta;
using namespace verta::news;
using namespace newstest;
using testing::await;
using testing::awaitFailure;

namespace {

// One FaultPlan::on call as plain data, so that a test table can carry it; the plan itself is a
// QObject tied to a server and cannot be copied into a row.
struct PlannedFault {
    QString label;
    standin::Fault fault;
    int occurrence = 1;
};
using FaultList = QList<PlannedFault>;

QStringList idsOf(const QList<DirectusNewsItem> &items)
{
    QStringList ids;
    for (const DirectusNewsItem &i : items)
        ids.append(i.id());
    return ids;
}

// A row the server no longer has, left in the cache by an earlier read.
const char *const kCachedRow = R"([{"id":"100","status":"published","title":"Из кэша","published_at":"2000-01-01"}])";

// Sent with status 200 this is a successful read without rows, which moves the repository to the
// next pass of the same sort key. A failing status instead skips the key's remaining passes.
const QByteArray kEmptyAnswer = R"({"data":[]})";

} // namespace

// Table columns are stored through QMetaType. The macro specialises a template of the global
// namespace, so these lines have to stay outside any namespace.
Q_DECLARE_METATYPE(FaultList)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(verta::news::NewsListFilter)

class TstNewsRepository : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;
    std::unique_ptr<NewsEnvironment> m_env;
    std::unique_ptr<FaultPlan> m_plan;

    // Each call builds a new repository over the same client and store, so one read can affect the
    // next only through the stored cache.
    NewsRepository repository() const { return NewsRepository(m_env->client(), m_env->cache()); }

    // Adds to what the plan already holds. The order matters for entries that share a label, since
    // the first one due takes the request.
    void plan(const FaultList &faults)
    {
        for (const PlannedFault &f : faults)
            m_plan->on(f.label, f.fault, f.occurrence);
    }

private Q_SLOTS:
    // One server serves all tests of the class. If listening fails, the failed check here keeps Qt
    // Test from running them at all.
    void initTestCase()
    {
        m_server = new standin::StandinServer(this);
        QVERIFY(m_server->listen(0));
    }
    // Runs before each test function and, for the table-driven ones, before each row. The
    // environment comes first because its constructor resets the server, so rows and faults set by
    // the previous test are gone before the new plan starts to listen.
    void init()
    {
        m_env = std::make_unique<NewsEnvironment>(*m_server);
        m_plan = std::make_unique<FaultPlan>(*m_server);
    }
    void cleanup()
    {
        // Destroying the plan ends its connection to the shared server, so a fault that was never
        // played cannot hit the next test.
        m_plan.reset();
        // This must not be left to the assignment in init. There the new environment would
        // register its connectivity source first, and the destructor of the old one would then
        // unregister it again.
        m_env.reset();
    }

    // The unfiltered read online: which requests it sends, in order, and how it ends.
    void unfilteredOnline_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<QJsonArray>("collection"); // empty: the demo rows
        QTest::addColumn<FaultList>("faults");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("ids");
        // Empty when the read has to succeed. Otherwise it is the exact message of the
        // AppException, and ids is not compared.
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("cacheAfter");

        // These texts have to match what describe produces, since they serve both as planned fault
        // labels and as expected requests.
        const QString pubPublished = QStringLiteral("-published_at published");
        const QString createdPublished = QStringLiteral("-date_created published");
        // The demo rows with the status "published", newest first. Row 6 is missing because it is
        // found only from the "any" pass on, and row 9 only by the pass without a status entry.
        const QStringList fresh{"8", "1", "3", "7", "2"};

        QTest::newRow("no cache: first pass answers")
            << false << QJsonArray() << FaultList{} << QStringList{"HEAD", pubPublished} << fresh << QString() << fresh;
        // Fewer rows than asked for are every published row: a cached one they lack is gone.
        QTest::newRow("cache: fresh rows returned, merged into the cache, a row gone leaves")
            << true << QJsonArray() << FaultList{} << QStringList{"HEAD", pubPublished} << fresh << QString() << fresh;
        // The 500 gives up the whole key: "-published_at any" is not asked, and the next request
        // is the first pass of -date_created.
        QTest::newRow("500 on a pass ends its sort key")
            << false << QJsonArray() << FaultList{{pubPublished, status(500)}}
            << QStringList{"HEAD", pubPublished, createdPublished} << fresh << QString() << fresh;
        // The server does not answer, so the row takes as long as the client's time-out, 400 ms by
        // default. The outcome is the same as for a 500.
        QTest::newRow("a hang ends its sort key by time-out")
            << false << QJsonArray() << FaultList{{pubPublished, hang()}}
            << QStringList{"HEAD", pubPublished, createdPublished} << fresh << QString() << fresh;
        QTest::newRow("malformed JSON ends its sort key")
            << false << QJsonArray() << FaultList{{pubPublished, malformed()}}
            << QStringList{"HEAD", pubPublished, createdPublished} << fresh << QString() << fresh;
        // The empty answer keeps the read on its key, and only the 500 moves it to the next one,
        // so "-published_at all" is absent from the expected requests.
        QTest::newRow("empty first pass, 500 on the second")
            << false << QJsonArray()
            << FaultList{{pubPublished, status(200, kEmptyAnswer)}, {QStringLiteral("-published_at any"), status(500)}}
            << QStringList{"HEAD", pubPublished, "-published_at any", createdPublished} << fresh << QString() << fresh;
        // The status is 200 and the JSON is well formed, but data is an object. The read treats it
        // as no rows rather than as a failure, goes on to the "any" pass, and so picks up row 6.
        QTest::newRow("data that is no list counts as empty")
            << false << QJsonArray() << FaultList{{pubPublished, status(200, R"({"data":{"id":1}})")}}
            << QStringList{"HEAD", pubPublished, "-published_at any"} << QStringList{"8", "1", "3", "6", "7", "2"}
            << QString() << QStringList{"8", "1", "3", "6", "7", "2"};
        // Without a status entry the server returns hidden rows as well, and the repository has to
        // drop them itself. Row 9 joins the list here, while 4 and 5 stay out.
        QTest::newRow("third pass hides drafts and archived rows")
            << false << QJsonArray()
            << FaultList{{pubPublished, status(200, kEmptyAnswer)},
                         {QStringLiteral("-published_at any"), status(200, kEmptyAnswer)}}
            << QStringList{"HEAD", pubPublished, "-published_at any", "-published_at all"}
            << QStringList{"8", "1", "9", "3", "6", "7", "2"} << QString()
            << QStringList{"8", "1", "9", "3", "6", "7", "2"};
        // With something in the cache the read stops after two sort keys. The row after this one,
        // without a cache, goes through five before it gives up.
        QTest::newRow("cache: both sort keys fail, the cache is served")
            << true << QJsonArray() << FaultList{{pubPublished, status(500)}, {createdPublished, status(503)}}
            << QStringList{"HEAD", pubPublished, createdPublished} << QStringList{"100"} << QString()
            << QStringList{"100"};
        // -created_at and -date are no fields of the demo collection: the server refuses them.
        QTest::newRow("no cache: every key fails, the last error is raised")
            << false << QJsonArray()
            << FaultList{{pubPublished, status(500)},
                         {createdPublished, hang()},
                         {QStringLiteral("-id published"), status(502)}}
            << QStringList{"HEAD",         pubPublished, createdPublished, "-created_at published", "-date published",
                           "-id published"}
            << QStringList{} << QStringLiteral("Не удалось получить данные с сервера БД") << QStringList{};

        // The second status has blanks around it and is in capitals, and still has to count as
        // archived. Neither row may be shown, so no pass ends the search.
        const QJsonArray hiddenOnly = rows(R"([{"id":1,"status":"draft","published_at":"2026-01-01","date_created":null,
                                                "created_at":null,"date":null},
                                               {"id":2,"status":" ARCHIVED ","published_at":"2026-01-02"}])");
        // Built from the repository's own key list, so a new sort key is expected here without a
        // change. With the five keys named in the row above this makes 1 + 5 × 3 = 16 requests.
        QStringList everyPass{"HEAD"};
        for (const QString &sort : NewsRepository::allSortKeys())
            for (const char *pass : {"published", "any", "all"})
                everyPass.append(sort + QLatin1Char(' ') + QLatin1String(pass));
        QTest::newRow("no cache: every pass empty gives an empty list")
            << false << hiddenOnly << FaultList{} << everyPass << QStringList{} << QString() << QStringList{};
    }
    void unfilteredOnline()
    {
        QFETCH(bool, cached);
        QFETCH(QJsonArray, collection);
        QFETCH(FaultList, faults);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, ids);
        QFETCH(QString, error);
        QFETCH(QStringList, cacheAfter);

        if (cached)
            m_env->seedCache(rows(kCachedRow));
        // The second row of the collection lacks the three date fields and the first holds them
        // only as null, so their names are passed along with the rows.
        if (!collection.isEmpty())
            m_server->setCollection(
                QStringLiteral("news"), collection,
                {QStringLiteral("date_created"), QStringLiteral("created_at"), QStringLiteral("date")});
        plan(faults);
        m_server->clearRequests();

        if (error.isEmpty()) {
            QCOMPARE(idsOf(await(repository().listPublished())), ids);
        } else {
            const auto failure = awaitFailure<AppException>(repository().listPublished());
            // Has to stand before the message is read, since failure is empty when the read did
            // not throw.
            QVERIFY(failure);
            QCOMPARE(failure->message(), error);
        }
        // The whole list is compared, so a request too many fails the test just as a missing or
        // misplaced one does.
        QCOMPARE(sequence(*m_server), requests);
        // Each planned fault must really have been played. A label with a typing slip would never
        // match, and the row would then test an undisturbed read.
        QCOMPARE(m_plan->played(), int(faults.size()));
        QCOMPARE(m_env->cachedIds(), cacheAfter);
    }

    // The exact query of each pass, filter entries included, in the order the server gets them.
    void queriesOnTheWire()
    {
        // Two empty answers push the read through all three passes of the first sort key. The
        // labels say event=5 although the filter below holds " 5 ", because the id is trimmed
        // before it is sent.
        plan({{QStringLiteral("-published_at published featured event=5"), status(200, kEmptyAnswer)},
              {QStringLiteral("-published_at any featured event=5"), status(200, kEmptyAnswer)}});
        m_server->clearRequests();
        await(repository().listPublishedFiltered(NewsListFilter{true, QStringLiteral(" 5 "), QStringLiteral("x")}));
        const auto recorded = m_server->requests("GET", QStringLiteral("/directus/items/news"));
        // Guards the three at() calls below. There may be more requests, since the third pass can
        // come back empty too.
        QVERIFY(recorded.size() >= 3);
        using Q = QList<QPair<QString, QString>>;
        // The part the three passes share. The filter entries stand after the status entries and
        // before sort, fields and limit, the same layout describeList relies on to read a query
        // back.
        const Q filterAndTail{{"filter[is_featured][_eq]", "true"},
                              {"filter[events][_eq]", "5"},
                              {"sort", "-published_at"},
                              {"fields", "*"},
                              {"limit", "100"}};
        QCOMPARE(recorded.at(0).queryItems(), (Q{{"filter[status][_eq]", "published"}} + filterAndTail));
        QCOMPARE(recorded.at(1).queryItems(), (Q{{"filter[_or][0][status][_eq]", "published"},
                                                 {"filter[_or][1][status][_eq]", "live"},
                                                 {"filter[_or][2][status][_eq]", "active"},
                                                 {"filter[_or][3][status][_eq]", QStringLiteral("Опубликовано")}}
                                               + filterAndTail));
        // The last pass has no status entry at all, so nothing precedes the shared part.
        QCOMPARE(recorded.at(2).queryItems(), filterAndTail);
        for (const auto &r : recorded)
            QVERIFY(r.header("authorization").isEmpty());
    }

    // Rows with missing or odd values: those without id never reach the list or the cache, the
    // others are kept exactly as received, and the cache stays readable.
    void badRowsNeverCorruptTheCache()
    {
        m_env->seedCache(rows(kCachedRow));
        // Three of the five rows have no usable id: it is absent, empty or null. The last row has
        // a valid id, but nearly every other value is of an unexpected type.
        const QJsonArray answer = rows(R"([
            {"id":1,"status":"published","title":"Хорошая","published_at":"2026-01-01T10:00:00Z"},
            {"status":"published","title":"Без id","published_at":"2026-02-01"},
            {"id":"","status":"published","title":"Пустой id","published_at":"2026-02-02"},
            {"id":null,"status":"published","title":"id null"},
            {"id":3,"status":"published","published_at":"не дата","title":42,"events":[1,2],
             "is_featured":"yes","image":{"id":7},"author":{"name":"x"}}])");
        m_server->setCollection(QStringLiteral("news"), answer);
        const QList<DirectusNewsItem> items = await(repository().listPublished());
        QCOMPARE(idsOf(items), (QStringList{"1", "3"}));
        // The row with id 3. Its odd values are converted one by one: a number becomes text, a
        // list of events gives no event id, "yes" does not count as featured, an image object
        // gives its own id, and an author object becomes compact JSON text.
        const DirectusNewsItem &odd = items.at(1);
        QCOMPARE(odd.title(), QStringLiteral("42"));
        QCOMPARE(odd.eventId(), std::nullopt);
        QVERIFY(!odd.isFeatured());
        QCOMPARE(odd.imageFileId(), std::optional<QString>(QStringLiteral("7")));
        QCOMPARE(odd.author(), QStringLiteral("{\"name\":\"x\"}"));

        // Sorted by the rows' time: "не дата" falls through to the id (3 ms after the epoch), so
        // the answered window reaches back to then, and the cached row of 2000 that the answer
        // no longer holds leaves.
        QCOMPARE(m_env->cachedIds(), (QStringList{"1", "3"}));
        // The comparison is with the raw fifth row of the answer, so the cache has to keep the
        // JSON as received and not a version rebuilt from the parsed item.
        const QList<QJsonObject> stored = m_env->cache().loadNewsJson().value();
        QCOMPARE(stored.at(1), answer.at(4).toObject());
        // A later run reading the cache's file sees the same well-formed list.
        cache::DirectusListCache::waitForPendingWrites();
        // The list is read through a second CacheFolder object on the same folder. The wait above
        // comes first, because otherwise a write still under way could leave the file behind.
        const auto reread = cache::DirectusListCache(
            std::make_shared<cache::CacheFolder>(cache::CacheFolder::folderFor(m_env->store()->filePath())));
        QCOMPARE(idsOf(reread.loadNewsJson().value()), (QStringList{"1", "3"}));
    }

    // The four combinations of cached and filtered. The two error texts differ: only the
    // unfiltered one goes on to ask for a connection.
    void offline_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("error");
        QTest::newRow("unfiltered, no cache")
            << false << false << QStringList{}
            << QStringLiteral("Нет сети и нет сохранённой ленты новостей. Подключитесь к интернету хотя бы раз.");
        QTest::newRow("filtered, no cache")
            << false << true << QStringList{} << QStringLiteral("Нет сети и нет сохранённой ленты новостей.");
        // The rows are seeded as b, c, a, so the expected order shows that the cached list is
        // sorted by date: 2026, 2025, 2024.
        QTest::newRow("unfiltered, cache") << true << false << QStringList{"a", "b", "c"} << QString();
        // The filter is applied to the cached rows on the device. Both true and the number 1 count
        // as featured, and b with false drops out.
        QTest::newRow("filtered, cache") << true << true << QStringList{"a", "c"} << QString();
    }
    void offline()
    {
        QFETCH(bool, cached);
        QFETCH(bool, filtered);
        QFETCH(QStringList, ids);
        QFETCH(QString, error);
        if (cached)
            m_env->seedCache(rows(R"([{"id":"b","published_at":"2025-01-01","is_featured":false},
                                      {"id":"c","published_at":"2024-01-01","is_featured":1},
                                      {"id":"a","published_at":"2026-01-01","is_featured":true}])"));
        m_env->goOffline();
        m_server->clearRequests();
        // With filtered false the filter is empty, and listPublishedFiltered then has to behave as
        // the unfiltered read, down to its error text.
        const NewsListFilter filter{filtered, {}, {}};
        if (error.isEmpty()) {
            QCOMPARE(idsOf(await(repository().listPublishedFiltered(filter))), ids);
        } else {
            const auto failure = awaitFailure<AppException>(repository().listPublishedFiltered(filter));
            QVERIFY(failure);
            QCOMPARE(failure->message(), error);
        }
        // Offline not even the HEAD probe may be sent.
        QCOMPARE(sequence(*m_server), QStringList{});
    }

    void filteredOnline_data()
    {
        QTest::addColumn<NewsListFilter>("filter");
        QTest::addColumn<bool>("failEverything");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QStringList>("ids");

        const QString ivan = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001");
        QTest::newRow("featured") << NewsListFilter{true, {}, {}} << false
                                  << QStringList{"HEAD", "-published_at published featured"} << QStringList{"1", "7"};
        QTest::newRow("event, trimmed") << NewsListFilter{false, QStringLiteral(" 1 "), {}} << false
                                        << QStringList{"HEAD", "-published_at published event=1"}
                                        << QStringList{"8", "1"};
        QTest::newRow("featured and event")
            << NewsListFilter{true, QStringLiteral("1"), {}} << false
            << QStringList{"HEAD", "-published_at published featured event=1"} << QStringList{"1"};
        // The blank before the id is trimmed as it is for events. The request is that of an
        // unfiltered read, and the five rows it brings are cut down to 8 and 1 afterwards.
        QTest::newRow("author is filtered here, never sent")
            << NewsListFilter{false, {}, QStringLiteral(" ") + ivan} << false
            << QStringList{"HEAD", "-published_at published"} << QStringList{"8", "1"};
        // The first non-empty answer ends the loop, even when the author then leaves nothing of it.
        QTest::newRow("author of rows beyond the first answer")
            << NewsListFilter{false, {}, QStringLiteral("Фотослужба")} << false
            << QStringList{"HEAD", "-published_at published"} << QStringList{};
        // Event 99 matches nothing, so no answer ends the search. -published_at and -date_created
        // take three passes each, -created_at and -date are refused on their first, and -id takes
        // three again: with HEAD that makes 1 + 6 + 2 + 3 = 12 requests.
        QStringList noMatch{"HEAD"};
        for (const char *sort : {"-published_at", "-date_created"})
            for (const char *pass : {"published", "any", "all"})
                noMatch.append(QStringLiteral("%1 %2 event=99").arg(QLatin1String(sort), QLatin1String(pass)));
        noMatch << "-created_at published event=99"
                << "-date published event=99";
        for (const char *pass : {"published", "any", "all"})
            noMatch.append(QStringLiteral("-id %1 event=99").arg(QLatin1String(pass)));
        QTest::newRow("no match: every key, refusals passed over")
            << NewsListFilter{false, QStringLiteral("99"), {}} << false << noMatch << QStringList{};
        // A filtered read reports no error when every key fails; it returns an empty list. The
        // unfiltered read raises the last error in the same situation.
        QTest::newRow("every request fails: empty, the cache is not served")
            << NewsListFilter{true, {}, {}} << true
            << QStringList{"HEAD",
                           "-published_at published featured",
                           "-date_created published featured",
                           "-created_at published featured",
                           "-date published featured",
                           "-id published featured"}
            << QStringList{};
    }
    void filteredOnline()
    {
        QFETCH(NewsListFilter, filter);
        QFETCH(bool, failEverything);
        QFETCH(QStringList, requests);
        QFETCH(QStringList, ids);
        // The row is featured and belongs to event 1, so it would match several of the filters. If
        // a read mixed cached rows into its answer, 100 would turn up among the ids.
        m_env->seedCache(
            rows(R"([{"id":"100","status":"published","is_featured":true,"events":1,"published_at":"2000-01-01"}])"));
        if (failEverything) {
            // Set on the server directly, since it has to hit every list read and not a single
            // one. The prefix leaves out the HEAD probe at /directus, so the device still counts
            // as online.
            standin::Fault f = status(500);
            f.pathPrefix = QStringLiteral("/directus/items/news");
            m_server->setFault(f);
        }
        m_server->clearRequests();
        QCOMPARE(idsOf(await(repository().listPublishedFiltered(filter))), ids);
        QCOMPARE(sequence(*m_server), requests);
        // Whatever the server gave is merged; the cached row stays.
        QVERIFY(m_env->cachedIds().contains(QStringLiteral("100")));
    }

    // A filtered answer says nothing about rows outside its filter, so it may add to the cache but
    // not remove from it. Row 100 stays here, whereas a complete unfiltered answer drops it. The
    // merged list is ordered newest first.
    void filteredAnswerIsMerged()
    {
        m_env->seedCache(rows(kCachedRow));
        QCOMPARE(idsOf(await(repository().listPublishedFiltered(NewsListFilter{false, QStringLiteral("1"), {}}))),
                 (QStringList{"8", "1"}));
        QCOMPARE(m_env->cachedIds(), (QStringList{"8", "1", "100"}));
    }

    // More rows than one read gives, some without a publication date and some of one date: the
    // complete read prunes by the server's order, so no row the server still has leaves the
    // cache, whatever the device's order of them; a row gone from the answered window does.
    void fullAnswerKeepsTheRowsBeyondItsCut()
    {
        // 150 rows against a limit of 100. Among the dated ones, ids 95 to 110 share one time, so
        // a cut after the hundredth falls inside the tie: 94 rows before it and 6 of the 16 tied
        // ones.
        QJsonArray server;
        const QDateTime start = QDateTime::fromString(QStringLiteral("2025-01-01T00:00:00Z"), Qt::ISODate);
        for (int i = 1; i <= 150; ++i) {
            // Ids 131 to 150 get a creation time ten days after the start, later than every
            // publication time here. An order that falls back to creation would put them first, so
            // they show whether pruning depends on such an order.
            QJsonObject row{{"id", i}, {"status", "published"}, {"title", QStringLiteral("Новость %1").arg(i)}};
            // 1..130 published one hour apart, 95..110 at one time; the rest created later, not published.
            const int hours = i >= 95 && i <= 110 ? 95 : i;
            if (i <= 130)
                row.insert("published_at", start.addSecs(-3600 * hours).toString(Qt::ISODate));
            else
                row.insert("date_created", start.addDays(10).addSecs(60 * i).toString(Qt::ISODate));
            server.append(row);
        }
        m_server->setCollection(QStringLiteral("news"), server);
        // The cache starts with all 150 rows of the server and one more. That row, 40000, is dated
        // 12 hours before the start, the same time as row 12, so it lies well inside the answered
        // window.
        QList<QJsonObject> cached;
        for (const QJsonValue &row : std::as_const(server))
            cached.append(row.toObject());
        cached.append(row(R"({"id": 40000, "status": "published", "published_at": "2024-12-31T12:00:00Z"})"));
        // Goes through the cache's own merge instead of seedCache, so the rows are stored the way
        // a real read stores them.
        await(m_env->cache().mergeNewsJson(cached, &news::newsChronologyMsFromJson));

        const QList<DirectusNewsItem> shown = await(repository().listPublished());
        QCOMPARE(shown.size(), 100);
        QStringList kept = m_env->cachedIds();
        QCOMPARE(kept.size(), 150); // 40000, inside the answered window, is gone
        QVERIFY(!kept.contains(QStringLiteral("40000")));
        for (const QJsonValue &row : std::as_const(server))
            QVERIFY2(kept.contains(cache::DirectusListCache::rowId(row.toObject())),
                     qPrintable(cache::DirectusListCache::rowId(row.toObject())));
    }

    void byId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("offline");
        // 0 plans no fault; any other value is the status the item request is answered with.
        QTest::addColumn<int>("faultStatus");
        QTest::addColumn<QStringList>("requests");
        // No value means the read found nothing to show, which is a normal result and not an
        // error.
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("cachedAfter");
        // A value streamed into a row must have exactly the type of its column, so plain text is
        // wrapped here and the empty case is written out as std::optional<QString>().
        const auto t = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
        QTest::newRow("cached: no request") << "c1" << false << 0 << QStringList{} << t("Из кэша") << QString() << true;
        // The cached copy of row 4 is a draft, so it is not served and the server is asked. When
        // that gives nothing visible either, the copy is removed.
        QTest::newRow("cached but hidden: asks the server, and the copy goes")
            << "4" << false << 0 << QStringList{"HEAD", "item 4"} << std::optional<QString>() << QString() << false;
        QTest::newRow("from the server, then cached") << "6" << false << 0 << QStringList{"HEAD", "item 6"}
                                                      << t("Фоторепортаж с тренировочного заезда") << QString() << true;
        QTest::newRow("missing") << "999" << false << 0 << QStringList{"HEAD", "item 999"} << std::optional<QString>()
                                 << QString() << false;
        QTest::newRow("hidden on the server: not cached")
            << "5" << false << 0 << QStringList{"HEAD", "item 5"} << std::optional<QString>() << QString() << false;
        // The id is checked before anything else, so not even the probe goes out.
        QTest::newRow("blank id: nothing is read")
            << " " << false << 0 << QStringList{} << std::optional<QString>() << QString() << false;
        // The slash has to be encoded when the address is built; otherwise the server would see
        // two segments and the label would read "item b".
        QTest::newRow("an id with a slash stays one segment")
            << "a/b" << false << 0 << QStringList{"HEAD", "item a/b"} << std::optional<QString>() << QString() << false;
        // Unlike a missing item, a failed request is raised, so that a broken server is not taken
        // for an item that does not exist.
        QTest::newRow("server error") << "6" << false << 500 << QStringList{"HEAD", "item 6"}
                                      << std::optional<QString>()
                                      << QStringLiteral("Не удалось получить запись с сервера БД") << false;
        QTest::newRow("offline, not cached: says so") << "6" << true << 0 << QStringList{} << std::optional<QString>()
                                                      << NewsRepository::offlineItemMessage() << false;
        // The cached status is "Published" with a capital, which still counts as visible.
        QTest::newRow("offline, cached") << "c1" << true << 0 << QStringList{} << t("Из кэша") << QString() << true;
    }
    void byId()
    {
        QFETCH(QString, id);
        QFETCH(bool, offline);
        QFETCH(int, faultStatus);
        QFETCH(QStringList, requests);
        QFETCH(std::optional<QString>, title);
        QFETCH(QString, error);
        QFETCH(bool, cachedAfter);
        m_env->seedCache(rows(R"([{"id":"c1","status":"Published","title":"Из кэша"},
                                  {"id":4,"status":"draft","title":"Черновик"}])"));
        if (offline)
            m_env->goOffline();
        // The label is built the way describe builds it, so the fault plays on the first request
        // for this id.
        if (faultStatus)
            m_plan->on(QStringLiteral("item ") + id, status(faultStatus));
        m_server->clearRequests();
        if (error.isEmpty()) {
            const std::optional<DirectusNewsItem> item = await(repository().getPublishedById(id));
            // Compared as optionals, so an item with an empty title is not mistaken for no item.
            QCOMPARE(item ? std::optional<QString>(item->title()) : std::nullopt, title);
        } else {
            const auto failure = awaitFailure<AppException>(repository().getPublishedById(id));
            QVERIFY(failure);
            QCOMPARE(failure->message(), error);
        }
        QCOMPARE(sequence(*m_server), requests);
        QCOMPARE(m_env->cachedIds().contains(id), cachedAfter);
    }

    // A failed write of the cache is no content-server error, and no failure of the read: the
    // answer is given as it is, no further sort key is tried, and the failure is logged.
    void cacheWriteFailureKeepsTheAnswer_data()
    {
        // Selects the method under test: 0 is listPublished, 1 is readFeed and 2 is
        // listPublishedFiltered with featured rows only.
        QTest::addColumn<int>("read");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("requests");
        const QStringList all{"8", "1", "3", "7", "2"};
        QTest::newRow("list") << 0 << all << QStringList{"HEAD", "-published_at published"};
        QTest::newRow("feed") << 1 << all << QStringList{"HEAD", "-published_at published"};
        QTest::newRow("featured") << 2 << QStringList{"1", "7"}
                                  << QStringList{"HEAD", "-published_at published featured"};
    }
    void cacheWriteFailureKeepsTheAnswer()
    {
        QFETCH(int, read);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, requests);
        QTemporaryDir dir;
        // A plain file stands where the store expects a folder, so nothing below that path can be
        // created and every write of the cache fails.
        QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto store =
            std::make_shared<prefs::PreferenceStore>(blocker.fileName() + QStringLiteral("/preferences.json"));
        // Only the store is replaced. The client is still the environment's, so the requests reach
        // the same server and are recorded as usual.
        const NewsRepository repo(m_env->client(), cache::DirectusListCache(store));
        testing::LogCapture log;
        m_server->clearRequests();
        const QList<DirectusNewsItem> items =
            await(read == 0   ? repo.listPublished()
                  : read == 1 ? repo.readFeed()
                              : repo.listPublishedFiltered(NewsListFilter{true, {}, {}}));
        QCOMPARE(idsOf(items), ids);
        QCOMPARE(sequence(*m_server), requests);
        // Retried for a while, since the failure may be logged after the answer has been returned.
        // If it never appears, the captured lines are printed.
        QTRY_VERIFY2(log.contains(QStringLiteral("[cache] Не удалось сохранить данные на устройстве")),
                     qPrintable(log.lines().join(QLatin1Char('\n'))));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included below, after
// the class is complete.
VERTA_TEST_CLASS(TstNewsRepository)
#include "tst_news_repository.moc"
