#include <QtTest>

#include "await_task.h"
#include "core/network/network_providers.h"
#include "events_backend.h"
#include "features/events/data/events_providers.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "platform/state/provider_container.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonArray>
#include <QSignalSpy>

using namespace verta;
using namespace verta::events;
using namespace std::chrono_literals;
using testing::await;

namespace {

QJsonArray cachedRows()
{
    return QJsonArray{
        QJsonObject{
            {"id", 2}, {"status", "published"}, {"title", "Старое название"}, {"date_from", "2026-12-27T19:00:00"}},
        QJsonObject{{"id", "c1"}, {"status", "published"}, {"title", "Из кэша"}, {"date_from", "2026-03-01"}}};
}

QStringList cardIds(const EventCardModel *cards)
{
    QStringList ids;
    for (const EventCard &card : cards->cards())
        ids.append(card.id);
    return ids;
}

QString titleOf(const EventCatalog &catalog, const QString &id)
{
    for (const DirectusEvent &e : catalog.events())
        if (e.id == id)
            return e.title;
    return {};
}

} // namespace

// The shared catalogue over the stand-in's content server and a cache of its own: the cached
// list at once and one read behind it, whose catalogue goes to the cards row by row; a read
// without cache shown when it arrives; the segment; the retry.
class TstEventCatalog : public QObject {
    Q_OBJECT

    EventsBackEnd *m_backEnd = nullptr;

    std::unique_ptr<state::ProviderContainer> container() const
    {
        const auto client = m_backEnd->client();
        return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            network::directusClientProvider.overrideWith([client](state::Ref) { return client; }),
            prefs::preferenceStoreProvider.overrideWithValue(m_backEnd->store())});
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_backEnd = new EventsBackEnd(this);
        QVERIFY(m_backEnd->start());
    }
    void init() { m_backEnd->reset(); }

    void withoutCacheTheAnswerIsShownWhenItArrives()
    {
        auto c = container();
        const std::shared_ptr<EventCatalog> catalog = c->read(publishedDirectusEventsProvider);
        QCOMPARE(catalog->status(), EventCatalog::Status::Loading);
        QVERIFY(!catalog->cachedAt());
        catalog->open();
        QVERIFY(catalog->reading());
        QTRY_COMPARE_WITH_TIMEOUT(catalog->status(), EventCatalog::Status::Ready, 10000);
        QCOMPARE(eventIds(catalog->events()).size(), 10); // the demo's, but the draft and the archived one
        QCOMPARE(cardIds(catalog->cards()), eventIds(catalog->events()));
        QVERIFY(!catalog->reading());
        QCOMPARE(m_backEnd->requestLog(), (QStringList{"HEAD", "list:full"}));
        QCOMPARE(m_backEnd->cachedIds().size(), 10);
        QVERIFY(catalog->cachedAt());
        // Opened once: a second screen that opens it reads nothing.
        catalog->open();
        QTest::qWait(200);
        QCOMPARE(m_backEnd->requestLog(), (QStringList{"HEAD", "list:full"}));
    }

    // "Повторить" after a failure: the failure stays until the new read ends, then the list.
    void aFailedReadIsTheErrorUntilARetrySucceeds()
    {
        m_backEnd->setOnline(false);
        auto c = container();
        const std::shared_ptr<EventCatalog> catalog = c->read(publishedDirectusEventsProvider);
        catalog->open();
        QTRY_COMPARE(catalog->status(), EventCatalog::Status::Error);
        QCOMPARE(catalog->errorMessage(), EventsRepository::offlineWithoutCacheMessage());
        QVERIFY(catalog->events().isEmpty());
        QVERIFY(m_backEnd->requestLog().isEmpty());

        m_backEnd->setOnline(true);
        m_backEnd->planListPasses({"slow"});
        QSignalSpy status(catalog.get(), &EventCatalog::statusChanged);
        catalog->reload();
        QTRY_VERIFY(m_backEnd->requestLog().contains("list:full"));
        QCOMPARE(catalog->status(), EventCatalog::Status::Error);
        QTRY_COMPARE_WITH_TIMEOUT(catalog->status(), EventCatalog::Status::Ready, 10000);
        QCOMPARE(status.size(), 1);
        QCOMPARE(catalog->events().size(), 10);
        QVERIFY(catalog->errorMessage().isEmpty());
    }

    // Cached rows at once, one read behind them whose catalogue changes the cards row by row,
    // and no read after that; a reload shows the cache (now the server's) and reads once more.
    void cachedRowsFirstThenTheLiveRows_data()
    {
        QTest::addColumn<QStringList>("passes");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("refresh succeeds") << QStringList{} << QStringList{"HEAD", "list:full"};
        QTest::newRow("refresh by the quick read")
            << QStringList{"500"} << QStringList{"HEAD", "list:full", "list:plain"};
    }
    void cachedRowsFirstThenTheLiveRows()
    {
        QFETCH(QStringList, passes);
        QFETCH(QStringList, requests);
        m_backEnd->seedCache(cachedRows());
        m_backEnd->planListPasses(passes);

        auto c = container();
        const std::shared_ptr<EventCatalog> catalog = c->read(publishedDirectusEventsProvider);
        QSignalSpy resets(catalog->cards(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(catalog->cards(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(catalog->cards(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy events(catalog.get(), &EventCatalog::eventsChanged);
        catalog->open();
        // At once, before any answer.
        QCOMPARE(catalog->status(), EventCatalog::Status::Ready);
        QCOMPARE(eventIds(catalog->events()), (QStringList{"c1", "2"}));
        QCOMPARE(cardIds(catalog->cards()), (QStringList{"c1", "2"}));
        QVERIFY(catalog->reading());

        QTRY_VERIFY_WITH_TIMEOUT(!catalog->reading(), 8000);
        // The server's rows: c1, which its complete answer no longer holds, is gone; 2 is the
        // server's now.
        QCOMPARE(events.size(), 2);
        QCOMPARE(catalog->events().size(), 10);
        QVERIFY(!eventIds(catalog->events()).contains("c1"));
        QCOMPARE(titleOf(*catalog, "2"), QStringLiteral("Ночной спринт на квадроциклах"));
        QCOMPARE(cardIds(catalog->cards()), eventIds(catalog->events()));
        QCOMPARE(resets.size(), 0);
        QVERIFY(inserted.size() >= 1);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(m_backEnd->requestLog(), requests);
        QCOMPARE(m_backEnd->cachedIds().size(), 10);

        // Nothing reads after it.
        QTest::qWait(500);
        QCOMPARE(m_backEnd->requestLog(), requests);

        // Pull to refresh: the cached list again, one read behind it.
        m_backEnd->server().clearRequests();
        catalog->reload();
        QVERIFY(catalog->reading());
        QCOMPARE(catalog->events().size(), 10);
        QTRY_VERIFY_WITH_TIMEOUT(!catalog->reading(), 8000);
        QCOMPARE(m_backEnd->requestLog(), (QStringList{"HEAD", "list:full"}));
        QCOMPARE(catalog->events().size(), 10);
        QCOMPARE(resets.size(), 0);
    }

    // A refresh whose reads all fail serves the cache: the list stays the cached rows.
    void failedRefreshKeepsTheCachedRows()
    {
        m_backEnd->seedCache(cachedRows());
        m_backEnd->planListPasses({"500", "hang"});
        auto c = container();
        const std::shared_ptr<EventCatalog> catalog = c->read(publishedDirectusEventsProvider);
        QSignalSpy status(catalog.get(), &EventCatalog::statusChanged);
        catalog->open();
        QTRY_COMPARE_WITH_TIMEOUT(m_backEnd->requestLog(), (QStringList{"HEAD", "list:full", "list:plain"}), 8000);
        QTRY_VERIFY_WITH_TIMEOUT(!catalog->reading(), 8000);
        QCOMPARE(catalog->status(), EventCatalog::Status::Ready);
        QCOMPARE(status.size(), 1); // Loading to Ready once, with the cached rows
        QCOMPARE(eventIds(catalog->events()), (QStringList{"c1", "2"}));
        QCOMPARE(m_backEnd->cachedIds(), (QStringList{"2", "c1"}));
    }

    // The segment is the catalogue's: the cards follow it at once without a read, and every name
    // of the catalogue gives the same object, which keeps it.
    void segmentChangesTheCardsAtOnce()
    {
        auto c = container();
        const std::shared_ptr<EventCatalog> catalog = c->read(publishedDirectusEventsProvider);
        QCOMPARE(c->read(eventCatalogSegmentProvider), catalog);
        QCOMPARE(c->read(eventsCacheSavedAtProvider), catalog);
        catalog->open();
        QTRY_COMPARE_WITH_TIMEOUT(catalog->status(), EventCatalog::Status::Ready, 10000);
        const QStringList all = cardIds(catalog->cards());
        QCOMPARE(all.size(), 10);
        QCOMPARE(catalog->segment(), EventCatalogSegment::all);
        m_backEnd->server().clearRequests();

        QSignalSpy segment(catalog.get(), &EventCatalog::segmentChanged);
        QSignalSpy resets(catalog->cards(), &QAbstractItemModel::modelReset);
        catalog->setSegment(int(EventCatalogSegment::upcoming));
        QCOMPARE(segment.size(), 1);
        QCOMPARE(catalog->segmentIndex(), int(EventCatalogSegment::upcoming));
        QCOMPARE(cardIds(catalog->cards()), eventIds(catalog->segmentEvents()));
        // The demo's upcoming events: 1, 2, 8, 9 and the two without a from-date (6, 11).
        const QStringList upcoming = cardIds(catalog->cards());
        QCOMPARE(QSet<QString>(upcoming.cbegin(), upcoming.cend()), (QSet<QString>{"1", "2", "6", "8", "9", "11"}));
        QCOMPARE(resets.size(), 0);

        // The chosen one again, or a number that is no segment: nothing changes.
        catalog->setSegment(int(EventCatalogSegment::upcoming));
        catalog->setSegment(7);
        catalog->setSegment(-1);
        QCOMPARE(segment.size(), 1);
        QCOMPARE(catalog->segment(), EventCatalogSegment::upcoming);

        QTest::qWait(50); // a turn of the event loop: nothing disposes it
        QCOMPARE(c->read(eventCatalogSegmentProvider)->segment(), EventCatalogSegment::upcoming);
        catalog->setSegment(int(EventCatalogSegment::all));
        QCOMPARE(cardIds(catalog->cards()), all);
        QVERIFY(m_backEnd->requestLog().isEmpty());
    }

    void cacheTimeAndSingleEvent()
    {
        auto c = container();
        const std::shared_ptr<EventCatalog> catalog = c->read(publishedDirectusEventsProvider);
        QVERIFY(!catalog->cachedAt());
        QSignalSpy cachedAt(catalog.get(), &EventCatalog::cachedAtChanged);

        const QDateTime before = QDateTime::currentDateTime();
        const std::optional<DirectusEvent> event = await(c->readFuture(directusEventByIdProvider("4")), 10s);
        QVERIFY(event);
        QCOMPARE(event->title, QStringLiteral("Зимний трофи «Медеу»"));
        QCOMPARE(m_backEnd->requestLog(), (QStringList{"HEAD", "item:4:full"}));

        // The catalogue's next read takes the cache's time.
        catalog->open();
        QTRY_VERIFY_WITH_TIMEOUT(!catalog->reading(), 10000);
        QVERIFY(catalog->cachedAt());
        QVERIFY(*catalog->cachedAt() >= before.addMSecs(-1) && *catalog->cachedAt() <= QDateTime::currentDateTime());
        QVERIFY(cachedAt.size() >= 1);

        QCOMPARE(await(c->readFuture(directusEventByIdProvider("nope")), 10s), std::optional<DirectusEvent>());
    }

    // A reload while a read is under way: the earlier read's answer is dropped.
    void anEarlierReadIsDropped()
    {
        m_backEnd->planListPasses({"slow"});
        auto c = container();
        const std::shared_ptr<EventCatalog> catalog = c->read(publishedDirectusEventsProvider);
        catalog->open();
        QTRY_VERIFY(m_backEnd->requestLog().contains("list:full"));
        QSignalSpy events(catalog.get(), &EventCatalog::eventsChanged);
        catalog->reload(); // nothing cached yet: a second read
        QTRY_VERIFY_WITH_TIMEOUT(!catalog->reading(), 10000);
        QCOMPARE(catalog->events().size(), 10);
        QTest::qWait(1000); // the slow first read has ended by now
        QCOMPARE(events.size(), 1);
        QVERIFY(!catalog->reading());
    }
};

VERTA_TEST_CLASS(TstEventCatalog)
#include "tst_event_catalog.moc"
