/*
 * Runs the published-events providers inside a ProviderContainer against the back end that
 * EventsBackEnd starts, and checks both the values a listener sees and the requests that reach the
 * server. A test first shapes the situation (cached rows, online or not, planned answers to the
 * list reads), then builds a container, then listens or awaits, and last compares the request log
 * and the cached ids. One back end serves the whole class and is reset before each test, while
 * each test builds its own container. Seeding and planning must come before the first listen,
 * since that listen already reads the cache and starts the refresh.
 */
#include <QtTest>

#include "platform/prefs/shared_preferences_provider.h"
#include "platform/state/app_container.h"
#include "await_task.h"
#include "core/network/network_providers.h"
#include "events_backend.h"
#include "features/events/data/events_providers.h"
#include "platform/state/provider_container.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonArray>

using namespace verta;
using namespace verta::events;
using namespace std::chrono_literals;
using testing::await;

namespace {

// Stored order and calendar order differ on purpose: event 2 comes first here but is dated
// December, c1 is dated March. A list of "c1", "2" therefore shows the repository's sorting, while
// cachedIds() still gives "2", "c1".
QJsonArray cachedRows()
{
    // One id is a JSON number and the other a string; both must come out as strings in the ids
    // compared below.
    return QJsonArray{
        QJsonObject{
            {"id", 2}, {"status", "published"}, {"title", "Старое название"}, {"date_from", "2026-12-27T19:00:00"}},
        QJsonObject{{"id", "c1"}, {"status", "published"}, {"title", "Из кэша"}, {"date_from", "2026-03-01"}}};
}

} // namespace

class TstEventsProviders : public QObject {
    Q_OBJECT

    EventsBackEnd *m_backEnd = nullptr;

    // Replaces just the network client and the preference store by the back end's own, so the
    // providers between them and the catalogue run unchanged. Call it after the seeding and
    // planning of a test.
    std::unique_ptr<state::ProviderContainer> container() const
    {
        // Held in a local for the lambda to capture by value: the override may run later, when the
        // provider is first read, and then needs no access to this object.
        const auto client = m_backEnd->client();
        return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            network::directusClientProvider.overrideWith([client](state::Ref) { return client; }),
            prefs::preferenceStoreProvider.overrideWithValue(m_backEnd->store())});
    }

    // The catalogue's values as a listener sees them (loading states left out).
    struct Seen {
        QList<QStringList> values;
        QStringList titlesOf2;
    };

private Q_SLOTS:
    void initTestCase()
    {
        m_backEnd = new EventsBackEnd(this);
        // When this check fails, Qt Test runs none of the test functions, so they can rely on a
        // started back end.
        QVERIFY(m_backEnd->start());
    }
    void init() { m_backEnd->reset(); }

    void withoutCacheTheValueIsTheRead()
    {
        auto c = container();
        const QList<DirectusEvent> events = await(c->readFuture(publishedDirectusEventsProvider), 10s);
        QCOMPARE(eventIds(events).size(), 10); // the demo's, but the draft and the archived one
        // Two requests mean that the first list pass was enough; a fall back to the plain read
        // would add "list:plain".
        QCOMPARE(m_backEnd->requestLog(), (QStringList{"HEAD", "list:full"}));
        QCOMPARE(m_backEnd->cachedIds().size(), 10);
    }

    void withoutCacheAFailedReadIsTheFailure()
    {
        m_backEnd->setOnline(false);
        auto c = container();
        std::optional<AppException> error;
        try {
            await(c->readFuture(publishedDirectusEventsProvider), 10s);
        } catch (const AppException &e) {
            error = e;
        }
        QVERIFY(error);
        QCOMPARE(error->message(), EventsRepository::offlineWithoutCacheMessage());
        // The failure comes before any traffic: not even the HEAD goes out while offline.
        QVERIFY(m_backEnd->requestLog().isEmpty());
    }

    // Cached rows at once, one read behind them, one rebuild from the refreshed cache, and no
    // read after that; an invalidation reads again.
    void cachedRowsFirstThenOneRefresh_data()
    {
        QTest::addColumn<QStringList>("passes");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("refresh succeeds") << QStringList{} << QStringList{"HEAD", "list:full"};
        // The planned "500" hits the first list pass, so the refresh needs "list:plain" as a third
        // request and must still deliver all ten events.
        QTest::newRow("refresh by the quick read")
            << QStringList{"500"} << QStringList{"HEAD", "list:full", "list:plain"};
    }
    void cachedRowsFirstThenOneRefresh()
    {
        QFETCH(QStringList, passes);
        QFETCH(QStringList, requests);
        m_backEnd->seedCache(cachedRows());
        m_backEnd->planListPasses(passes);

        auto c = container();
        // Declared before the subscription, so they are destroyed after it and the callback can't
        // write to lists that are gone.
        QList<QStringList> seen;
        QStringList titles;
        state::Subscription sub = c->listen(
            publishedDirectusEventsProvider,
            [&](const state::AsyncValue<QList<DirectusEvent>> &v) {
                // A state may carry a value while it is still loading; counting those would spoil
                // the exact counts of emissions below.
                if (v.isLoading() || !v.hasValue())
                    return;
                seen.append(eventIds(v.value()));
                for (const DirectusEvent &e : v.value())
                    if (e.id == "2")
                        titles.append(e.title);
            },
            state::ListenMode::FireImmediately);

        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen.first(), (QStringList{"c1", "2"}));
        // Waits longer than the macro's usual five seconds, because in the second row a failed
        // pass comes before the one that succeeds.
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 8000);
        // The server's rows: c1, which its complete answer no longer holds, is gone.
        QCOMPARE(seen.at(1).size(), 10);
        QVERIFY(!seen.at(1).contains("c1"));
        // One title for each emission: the cached one first, then the server's, which shows that
        // row 2 was replaced.
        QCOMPARE(titles, (QStringList{"Старое название", "Ночной спринт на квадроциклах"}));
        QCOMPARE(m_backEnd->requestLog(), requests);

        // The rebuild after the refresh reads nothing more.
        QTest::qWait(500);
        // A refresh that set off another refresh would show here as a third value or as more
        // requests.
        QCOMPARE(seen.size(), 2);
        QCOMPARE(m_backEnd->requestLog(), requests);

        // Pull to refresh: the cached rows again, and another read behind them.
        m_backEnd->server().clearRequests();
        c->invalidate(publishedDirectusEventsProvider);
        QTRY_COMPARE_WITH_TIMEOUT(m_backEnd->requestLog(), (QStringList{"HEAD", "list:full"}), 8000);
        // From 2 to 4: the cached rows and then the refreshed ones. The planned "500" was used up
        // by the first refresh, so both data rows expect the ordinary two requests here.
        QTRY_COMPARE(seen.size(), 4);
        QTest::qWait(300);
        QCOMPARE(seen.size(), 4);
        QCOMPARE(m_backEnd->requestLog(), (QStringList{"HEAD", "list:full"}));
    }

    // A refresh whose reads all fail serves the cache: the value stays the cached rows.
    void failedRefreshKeepsTheCachedRows()
    {
        m_backEnd->seedCache(cachedRows());
        // The first pass is refused and the second gets no answer until it times out, so the
        // refresh has nothing but the cache to return.
        m_backEnd->planListPasses({"500", "hang"});
        auto c = container();
        QList<QStringList> seen;
        state::Subscription sub = c->listen(
            publishedDirectusEventsProvider,
            [&](const state::AsyncValue<QList<DirectusEvent>> &v) {
                // Inside the lambda a failed QVERIFY leaves only the lambda; the failure is still
                // recorded for the test.
                QVERIFY(!v.hasError());
                if (!v.isLoading() && v.hasValue())
                    seen.append(eventIds(v.value()));
            },
            state::ListenMode::FireImmediately);
        QTRY_COMPARE_WITH_TIMEOUT(m_backEnd->requestLog(), (QStringList{"HEAD", "list:full", "list:plain"}), 8000);
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, 8000);
        QCOMPARE(seen.at(0), (QStringList{"c1", "2"}));
        // The refresh still causes its one rebuild, though the rows are the same as before.
        QCOMPARE(seen.at(1), (QStringList{"c1", "2"}));
        QCOMPARE(m_backEnd->cachedIds(), (QStringList{"2", "c1"}));
    }

    // A refresh still running when nothing watches the catalogue any more changes nothing.
    void refreshAfterDisposalIsDropped()
    {
        m_backEnd->seedCache(cachedRows());
        // A slow answer keeps the refresh pending while the listener goes away.
        m_backEnd->planListPasses({"slow"});
        auto c = container();
        {
            state::Subscription sub =
                c->listen(publishedDirectusEventsProvider, [](const state::AsyncValue<QList<DirectusEvent>> &) {});
            // Waits until both requests are out; otherwise the scope could end before the refresh
            // had begun.
            QTRY_COMPARE(m_backEnd->requestLog().size(), 2);
        }
        QTest::qWait(100);
        QTRY_COMPARE_WITH_TIMEOUT(m_backEnd->cachedIds().size(), 10, 5000); // the read still completes
        QTest::qWait(200);
        QCOMPARE(m_backEnd->requestLog(), (QStringList{"HEAD", "list:full"}));
        // The catalogue had gone: listened to again it starts anew, from the cache with a read
        // behind it (kept, it would have rebuilt from its own refresh and read no more).
        state::Subscription again =
            c->listen(publishedDirectusEventsProvider, [](const state::AsyncValue<QList<DirectusEvent>> &) {});
        QTRY_COMPARE_WITH_TIMEOUT(m_backEnd->requestLog(), (QStringList{"HEAD", "list:full", "HEAD", "list:full"}),
                                  5000);
    }

    void cacheTimeAndSingleEvent()
    {
        auto c = container();
        // An empty cache gives an empty optional, not an error.
        QCOMPARE(await(c->readFuture(eventsCacheSavedAtProvider)), std::optional<QDateTime>());

        const QDateTime before = QDateTime::currentDateTime();
        const std::optional<DirectusEvent> event = await(c->readFuture(directusEventByIdProvider("4")), 10s);
        QVERIFY(event);
        QCOMPARE(event->title, QStringLiteral("Зимний трофи «Медеу»"));
        QCOMPARE(m_backEnd->requestLog(), (QStringList{"HEAD", "item:4:full"}));

        // Makes the provider look again, now that the single-event read has stored its row.
        c->invalidate(eventsCacheSavedAtProvider);
        const std::optional<QDateTime> savedAt = await(c->readFuture(eventsCacheSavedAtProvider));
        QVERIFY(savedAt);
        // A time between the start of that read and now shows that reading one event also stamps
        // the cache.
        QVERIFY(*savedAt >= before.addMSecs(-1) && *savedAt <= QDateTime::currentDateTime());

        // An unknown id is an empty result, not an exception.
        QCOMPARE(await(c->readFuture(directusEventByIdProvider("nope")), 10s), std::optional<DirectusEvent>());
    }

    // Nothing listens to the provider here, so one that disposed itself when unwatched would be
    // back at its initial "all" after the wait.
    void segmentIsKept()
    {
        auto c = container();
        QCOMPARE(c->read(eventCatalogSegmentProvider), EventCatalogSegment::all);
        c->notifier(eventCatalogSegmentProvider)->set(EventCatalogSegment::archive);
        QTest::qWait(50); // a turn of the event loop: nothing disposes it
        QCOMPARE(c->read(eventCatalogSegmentProvider), EventCatalogSegment::archive);
    }
};

VERTA_TEST_CLASS(TstEventsProviders)
#include "tst_events_providers.moc"
