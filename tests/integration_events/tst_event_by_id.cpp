/*
 * Reads single events by id through the repository and checks the result, the requests sent and
 * the rows left in the cache. The item is asked for with the full field list, then the plain one,
 * then all columns, going on to the next when a read fails. Most cases are rows of one table,
 * which plans faults by pass and names the expected requests in order. Two further tests look at
 * the last of the three reads, which returns columns that the named lists leave out.
 */
#include <QtTest>

#include "await_task.h"
#include "events_backend.h"
#include "directus_module.h"
#include "features/events/data/events_repository.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonArray>

using namespace verta;
using namespace verta::events;
using namespace std::chrono_literals;
using testing::await;

// One back end serves the whole class: it is started once, and init() resets it before each test
// function and each table row, so plans, counts and cached rows do not carry over.
class TstEventById : public QObject {
    Q_OBJECT

    EventsBackEnd *m_backEnd = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        m_backEnd = new EventsBackEnd(this);
        QVERIFY(m_backEnd->start());
    }
    void init() { m_backEnd->reset(); }

    // Entry i of "passes" is the fault for GET number i + 1 of the item; reads beyond the list are
    // answered normally. "requests" is the complete log expected, so an extra read fails the row
    // as well as a missing one.
    void getPublishedById_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("cached"); // the cache holds an older copy of event 3 (and event 2)
        QTest::addColumn<QStringList>("passes");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("title"); // empty: no event; "!" followed by a text: that failure

        const QString server = QStringLiteral("Кубок Бракмора, 1 этап");
        const QString cachedTitle = QStringLiteral("Кубок (копия из кэша)");
        const QStringList all3{"HEAD", "item:3:full", "item:3:plain", "item:3:*"};

        QTest::newRow("online") << "3" << true << false << QStringList{} << QStringList{"HEAD", "item:3:full"}
                                << server;
        QTest::newRow("online, cached: the server's copy")
            << "3" << true << true << QStringList{} << QStringList{"HEAD", "item:3:full"} << server;
        QTest::newRow("first 500") << "3" << true << false << QStringList{"500"}
                                   << QStringList{"HEAD", "item:3:full", "item:3:plain"} << server;
        // A time-out and an unreadable body both count as failed reads, so the third read has to
        // supply the event.
        QTest::newRow("first hangs, second malformed")
            << "3" << true << false << QStringList{"hang", "malformed"} << all3 << server;
        // A read that fails is not an event that does not exist: the failure reaches the screen.
        const QString readFailed = QStringLiteral("!Не удалось получить запись с сервера БД");
        QTest::newRow("every read fails")
            << "3" << true << false << QStringList{"500", "500", "hang"} << all3 << readFailed;
        // While online, the cached copy is not served in place of the failed reads, and it must
        // still be in the cache afterwards.
        QTest::newRow("every read fails, cached")
            << "3" << true << true << QStringList{"500", "500", "500"} << all3 << readFailed;
        // Offline, no HEAD is sent, but the three reads are still tried; when they fail the
        // message speaks of the network instead of the server.
        QTest::newRow("offline, not cached, every read fails")
            << "3" << false << false << QStringList{"500", "500", "500"}
            << QStringList{"item:3:full", "item:3:plain", "item:3:*"}
            << "!Нет сети, и это мероприятие не сохранено на устройстве. Подключитесь к интернету и нажмите "
               "«Повторить».";
        QTest::newRow("offline, cached: no request")
            << "3" << false << true << QStringList{} << QStringList{} << cachedTitle;
        QTest::newRow("offline, not cached: the server is asked")
            << "3" << false << false << QStringList{} << QStringList{"item:3:full"} << server;
        // The content server refuses a missing item as it refuses a field list naming a field
        // the public may not read: only the refusal of every column means no event.
        QTest::newRow("not on the server: every list refused")
            << "999" << true << false << QStringList{}
            << QStringList{"HEAD", "item:999:full", "item:999:plain", "item:999:*"} << "";
        QTest::newRow("a draft the public may not read: every list refused")
            << "7" << true << false << QStringList{} << QStringList{"HEAD", "item:7:full", "item:7:plain", "item:7:*"}
            << "";
        // Three refusals are taken as proof that the event is gone: the cache goes from 2 and 3 to
        // 2 alone. Compare the row with three 500s, where the copy stays.
        QTest::newRow("gone from the server, cached: its copy leaves")
            << "3" << true << true << QStringList{"forbidden", "forbidden", "forbidden"} << all3 << "";
        // The slashes have to be escaped in the path. Split up, the path would have more than four
        // segments and the log would show a plain GET line instead of "item:".
        QTest::newRow("an id with a slash stays one segment")
            << "3/../1" << true << false << QStringList{}
            << QStringList{"HEAD", "item:3/../1:full", "item:3/../1:plain", "item:3/../1:*"} << "";
        // A status 200 without data settles the matter at the first read: there is no event and no
        // second request, unlike after a 500.
        QTest::newRow("answer without data object")
            << "3" << true << false << QStringList{"noData"} << QStringList{"HEAD", "item:3:full"} << "";
    }
    void getPublishedById()
    {
        QFETCH(QString, id);
        QFETCH(bool, online);
        QFETCH(bool, cached);
        QFETCH(QStringList, passes);
        QFETCH(QStringList, requests);
        QFETCH(QString, title);

        // The ids are seeded as numbers while the lookup uses text, so "3" has to match 3. The
        // only translation is an English one with an empty title, and the offline row expects the
        // row's own title.
        if (cached)
            m_backEnd->seedCache(QJsonArray{
                QJsonObject{{"id", 2}, {"title", "Спринт (копия из кэша)"}},
                QJsonObject{{"id", 3},
                            {"title", "Кубок (копия из кэша)"},
                            {"translations", QJsonArray{QJsonObject{{"languages_code", "en"}, {"title", ""}}}}}});
        m_backEnd->setOnline(online);
        for (qsizetype i = 0; i < passes.size(); ++i)
            m_backEnd->planPass(QStringLiteral("/directus/items/events/") + id, int(i) + 1, passes.at(i));
        // Taken before the read, because the read itself may add, replace or remove a row.
        const QStringList cachedBefore = m_backEnd->cachedIds();

        QElapsedTimer clock;
        clock.start();
        if (title.startsWith(u'!')) {
            const auto failure = testing::awaitFailure<AppException>(m_backEnd->repository().getPublishedById(id), 10s);
            QVERIFY(failure);
            QCOMPARE(failure->message(), title.mid(1));
            QCOMPARE(m_backEnd->requestLog(), requests);
            // A failed read must leave the cached rows as they were.
            QCOMPARE(m_backEnd->cachedIds(), cachedBefore);
            return;
        }
        const std::optional<DirectusEvent> event = await(m_backEnd->repository().getPublishedById(id), 10s);
        // Room for three ordinary time-outs plus 1.5 s: 3 * 1500 + 1500 = 6000 ms, which is
        // tighter than the 10 s that await allows.
        QVERIFY(clock.elapsed() < 3 * EventsBackEnd::kOrdinary.count() + 1500);
        QCOMPARE(m_backEnd->requestLog(), requests);

        if (title.isEmpty()) {
            QVERIFY(!event);
            // Only the requested id may disappear. Where nothing was cached, both lists are empty.
            QStringList left = cachedBefore;
            left.removeAll(id);
            QCOMPARE(m_backEnd->cachedIds(), left);
            return;
        }
        QVERIFY(event);
        QCOMPARE(event->id, id);
        QCOMPARE(event->title, title);
        if (requests.isEmpty()) {
            QCOMPARE(m_backEnd->cachedIds(), cachedBefore);
        } else {
            // The row read is merged into the cache, in place of an older copy.
            const QStringList after = m_backEnd->cachedIds();
            // An older copy is replaced where it stands, so 2, 3 stays 2, 3; an empty cache ends
            // up with just this id.
            QCOMPARE(after, cached ? cachedBefore : QStringList{id});
            const auto rows = m_backEnd->cache().loadEventsJson();
            // The comparison above has already shown that a list is stored and contains the id, so
            // rows has a value and the search finds a row.
            const auto row = std::find_if(rows->begin(), rows->end(), [&](const QJsonObject &r) {
                return cache::DirectusListCache::rowId(r) == id;
            });
            QCOMPARE(row->value("title").toString(), title);
        }
    }

    // A public role that may not read the contact e-mails: the content server refuses both named
    // field lists, and the event is read with every column it may see.
    void fieldsThePublicMayNotReadFallBackToEveryColumn()
    {
        // Collects the keys of all demo rows, not just the first, so that a column present in only
        // some of them stays readable.
        QStringList readable;
        for (const QJsonValue &row : m_backEnd->server().collection(QStringLiteral("events")))
            for (const QString &key : row.toObject().keys())
                if (!readable.contains(key) && key != QLatin1String("notification_emails"))
                    readable.append(key);
        m_backEnd->server().directus()->setPublicFields(QStringLiteral("events"), readable);
        const std::optional<DirectusEvent> event = await(m_backEnd->repository().getPublishedById("1"), 10s);
        QCOMPARE(m_backEnd->requestLog(), (QStringList{"HEAD", "item:1:full", "item:1:plain", "item:1:*"}));
        QVERIFY(event);
        QCOMPARE(event->id, QStringLiteral("1"));
        QVERIFY(event->notificationEmails.isEmpty());
        // With no notification addresses to be had, the contact falls back to the administrator's;
        // the next test, where they are not withheld, gets a different one.
        QCOMPARE(event->primaryContactEmail(), std::optional<QString>("admin@brakmoor.example"));
        QCOMPARE(m_backEnd->cachedIds(), QStringList{"1"});
    }

    // Only the read of every column gives the creation date and the administrators' addresses.
    void theLastReadGivesEveryColumn()
    {
        // Failing the first two passes forces the third read, the one for all columns.
        m_backEnd->planPass(QStringLiteral("/directus/items/events/1"), 1, "500");
        m_backEnd->planPass(QStringLiteral("/directus/items/events/1"), 2, "500");
        const std::optional<DirectusEvent> event = await(m_backEnd->repository().getPublishedById("1"), 10s);
        QVERIFY(event);
        QVERIFY(event->dateCreated.has_value());
        QCOMPARE(event->adminEmails, QStringList{"admin@brakmoor.example"});
        QCOMPARE(event->primaryContactEmail(), std::optional<QString>("race@brakmoor.example"));
        QCOMPARE(event->galleryIds.size(), 3);

        // Clears only the server's log. The back end's count runs on, so the next GET is the
        // fourth, meets neither plan and succeeds with the full field list.
        m_backEnd->server().clearRequests();
        const std::optional<DirectusEvent> named = await(m_backEnd->repository().getPublishedById("1"), 10s);
        QVERIFY(named);
        QVERIFY(!named->dateCreated.has_value());
        QVERIFY(named->adminEmails.isEmpty());
    }
};

VERTA_TEST_CLASS(TstEventById)
#include "tst_event_by_id.moc"
