#include <QtTest>

#include "platform/prefs/shared_preferences_provider.h"
#include "platform/state/app_container.h"
#include "await_task.h"
#include "backend_client.h"
#include "core/network/network_providers.h"
#include "features/events/data/events_providers.h"
#include "features/news/data/news_providers.h"
#include "features/news/data/news_repository.h"
#include "news_fixture.h"
#include "platform/errors/errors.h"
#include "platform/supabase/supabase_client.h"
#include "test_registry.h"
#include "test_support.h"

using namespace verta;
using namespace verta::news;
using namespace newstest;
using namespace std::chrono_literals;
using testing::await;

namespace {

QStringList idsOf(const QList<DirectusNewsItem> &items)
{
    QStringList ids;
    for (const DirectusNewsItem &i : items)
        ids.append(i.id());
    return ids;
}

const QString kIvan = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001");
const QString kOlga = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
const QString kNoProfile = QStringLiteral("c41e9f2b-83d7-4a05-b6e2-95f1d0c8a3e7");

} // namespace

class TstNewsProviders : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;
    std::unique_ptr<NewsEnvironment> m_env;
    std::unique_ptr<state::ProviderContainer> m_container;
    QList<QStringList> m_shown; // the ids of every list the feed showed, in order

    state::ProviderContainer &container() { return *m_container; }
    std::shared_ptr<NewsFeed> feed() { return container().read(publishedDirectusNewsProvider); }

    // The feed, with every list it shows recorded.
    std::shared_ptr<NewsFeed> listenToList()
    {
        const std::shared_ptr<NewsFeed> f = feed();
        f->open();
        connect(f.get(), &NewsFeed::itemsChanged, this, [this, raw = f.get()] { m_shown.append(raw->itemIds()); });
        if (f->status() == NewsFeed::Status::Ready)
            m_shown.append(f->itemIds());
        return f;
    }

    // Lets pending work (a background refresh that should not happen) show itself.
    static void settle() { QTest::qWait(int(NewsEnvironment::timeout().count())); }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = new standin::StandinServer(this);
        QVERIFY(m_server->listen(0));
    }
    void init()
    {
        m_env = std::make_unique<NewsEnvironment>(*m_server);
        m_container = std::make_unique<state::ProviderContainer>(
            std::vector<state::Override>{network::directusClientProvider.overrideWithValue(m_env->client()),
                                         prefs::preferenceStoreProvider.overrideWithValue(m_env->store())});
        m_shown.clear();
    }
    void cleanup()
    {
        m_container.reset();
        m_env.reset();
    }

    // With cached rows the list is the cache at once; one background refresh follows, whose
    // merged list (the whole cache, here without the row its complete answer no longer holds)
    // the feed shows, and nothing more is read.
    void cachedListFirstThenOneRefresh()
    {
        m_env->seedCache(rows(R"([{"id":"100","status":"published","title":"Из кэша","published_at":"2000-01-01"}])"));
        m_server->clearRequests();
        listenToList();
        QTRY_COMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.first(), QStringList{"100"});
        QTRY_COMPARE(m_shown.size(), 2);
        QCOMPARE(m_shown.at(1), (QStringList{"8", "1", "3", "7", "2"}));
        settle();
        QCOMPARE(m_shown.size(), 2);
        QCOMPARE(sequence(*m_server), (QStringList{"HEAD", "-published_at published"}));
    }

    // Without cached rows the list waits for the read; no background refresh.
    void noCacheWaitsForTheRead()
    {
        m_server->clearRequests();
        listenToList();
        QTRY_COMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.first(), (QStringList{"8", "1", "3", "7", "2"}));
        settle();
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(sequence(*m_server), (QStringList{"HEAD", "-published_at published"}));
    }

    // A change of filter reads filtered, without a background refresh, and is loading until
    // the answer (the old filter's list is not the new one's); back to the default the cache is
    // shown at once and refreshed once again.
    void filterChanges()
    {
        m_env->seedCache(rows(R"([{"id":"100","status":"published","published_at":"2000-01-01"}])"));
        const std::shared_ptr<NewsFeed> feed = listenToList();
        QTRY_COMPARE(m_shown.size(), 2);
        QCOMPARE(feed->status(), NewsFeed::Status::Ready);

        m_server->clearRequests();
        QSignalSpy filterChanged(feed.get(), &NewsFeed::filterChanged);
        feed->setFilter(NewsListFilter{true, {}, {}});
        QCOMPARE(filterChanged.count(), 1);
        QVERIFY(feed->property("filter").value<NewsListFilter>().featuredOnly);
        QCOMPARE(feed->status(), NewsFeed::Status::Loading);
        QTRY_COMPARE(m_shown.size(), 3);
        QCOMPARE(feed->status(), NewsFeed::Status::Ready);
        QCOMPARE(m_shown.at(2), (QStringList{"1", "7"}));
        settle();
        QCOMPARE(sequence(*m_server), (QStringList{"HEAD", "-published_at published featured"}));

        // The refresh brings the same list: nothing more to show.
        m_server->clearRequests();
        feed->setFilter(NewsListFilter{});
        QCOMPARE(m_shown.size(), 4);
        QCOMPARE(m_shown.at(3), (QStringList{"8", "1", "3", "7", "2"}));
        QTRY_COMPARE(sequence(*m_server), (QStringList{"HEAD", "-published_at published"}));
        settle();
        QCOMPARE(m_shown.size(), 4);
        QCOMPARE(sequence(*m_server), (QStringList{"HEAD", "-published_at published"}));
    }

    // A change on the server: a feed never opened reads nothing, an opened one reads again with
    // its filter, which the shared feed keeps for every screen that reaches it.
    void refreshReadsAnOpenedFeedWithItsFilter()
    {
        m_server->clearRequests();
        feed()->setFilter(NewsListFilter{true, {}, {}});
        feed()->refresh();
        settle();
        QCOMPARE(sequence(*m_server), QStringList{});

        const std::shared_ptr<NewsFeed> f = listenToList();
        QTRY_COMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.first(), (QStringList{"1", "7"}));
        m_server->clearRequests();
        QJsonArray news = m_server->collection(QStringLiteral("news"));
        news.append(row(R"({"id":9,"status":"published","is_featured":true,"published_at":"2030-01-01"})"));
        m_server->setCollection(QStringLiteral("news"), news);
        container().read(publishedDirectusNewsProvider)->refresh();
        QTRY_COMPARE(m_shown.size(), 2);
        QCOMPARE(m_shown.at(1), (QStringList{"9", "1", "7"}));
        QCOMPARE(sequence(*m_server), (QStringList{"HEAD", "-published_at published featured"}));
        QCOMPARE(feed().get(), f.get());
    }

    // The news of one event: the filtered read with that event only, whatever the list's filter.
    void newsOfAnEvent()
    {
        feed()->setFilter(NewsListFilter{true, {}, QStringLiteral("someone")});
        m_server->clearRequests();
        const QList<DirectusNewsItem> items =
            await(container().readFuture(news::eventRelatedNewsProvider(QStringLiteral("1"))));
        QCOMPARE(idsOf(items), (QStringList{"8", "1"}));
        QCOMPARE(sequence(*m_server), (QStringList{"HEAD", "-published_at published event=1"}));
    }

    // Offline without cache the feed holds the error; a retry once online reads again.
    void offlineErrorThenRetry()
    {
        m_env->goOffline();
        const std::shared_ptr<NewsFeed> f = listenToList();
        QTRY_COMPARE(f->status(), NewsFeed::Status::Error);
        QCOMPARE(errorText(f->error()), NewsRepository::offlineNoCacheMessage());
        m_env->connectivity().setReport({network::ConnectionKind::Ethernet});
        f->reload();
        QCOMPARE(f->status(), NewsFeed::Status::Error); // the failure shows while it reads again
        QTRY_COMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown.first(), (QStringList{"8", "1", "3", "7", "2"}));
        QCOMPARE(f->status(), NewsFeed::Status::Ready);
    }

    // A filtered read whose every request fails is an error ("Повторить"), not an empty list;
    // a filter never changes the ids the reminder banner compares.
    void filteredReadThatFailsEverywhere()
    {
        const std::shared_ptr<NewsFeed> f = listenToList();
        QTRY_COMPARE(m_shown.size(), 1);
        const QStringList unfiltered = f->unfilteredIds();
        QCOMPARE(unfiltered, (QStringList{"8", "1", "3", "7", "2"}));

        feed()->setFilter(NewsListFilter{true, {}, {}});
        QTRY_COMPARE(m_shown.size(), 2);
        QCOMPARE(m_shown.at(1), (QStringList{"1", "7"}));
        QCOMPARE(f->unfilteredIds(), unfiltered);

        standin::Fault broken = status(500);
        broken.pathPrefix = QStringLiteral("/directus/items/news");
        m_server->setFault(broken);
        feed()->setFilter(NewsListFilter{false, QStringLiteral("1"), {}});
        QTRY_COMPARE(f->status(), NewsFeed::Status::Error);
        QCOMPARE(errorText(f->error()), QStringLiteral("Не удалось получить данные с сервера БД"));
        QCOMPARE(f->unfilteredIds(), unfiltered);
        m_server->clearFaults();
        f->reload();
        QTRY_COMPARE(f->status(), NewsFeed::Status::Ready);
        QCOMPARE(f->itemIds(), (QStringList{"8", "1"}));
    }

    // An item the server withdrew: the next complete read drops it from the feed and the cache,
    // and its page, no longer cached, asks the server and finds nothing.
    void withdrawnItemLeavesTheFeedAndItsPage()
    {
        listenToList();
        QTRY_COMPARE(m_shown.size(), 1);
        QVERIFY(m_env->cachedIds().contains(QStringLiteral("3")));
        QJsonArray kept;
        for (const QJsonValue &row : m_server->collection(QStringLiteral("news"))) {
            if (cache::DirectusListCache::rowId(row.toObject()) != QLatin1String("3"))
                kept.append(row);
        }
        m_server->setCollection(QStringLiteral("news"), kept);
        feed()->reload();
        QTRY_COMPARE(m_shown.size(), 2);
        QCOMPARE(m_shown.at(1), (QStringList{"8", "1", "7", "2"}));
        QVERIFY(!m_env->cachedIds().contains(QStringLiteral("3")));

        m_server->clearRequests();
        QCOMPARE(await(container().readFuture(directusNewsByIdProvider(QStringLiteral("3")))), std::nullopt);
        QCOMPARE(sequence(*m_server), (QStringList{"HEAD", "item 3"}));

        // Offline, an item that is not cached says so rather than "not found".
        m_env->goOffline();
        container().invalidate(directusNewsByIdProvider);
        const auto failure =
            testing::awaitFailure<AppException>(container().readFuture(directusNewsByIdProvider(QStringLiteral("3"))));
        QVERIFY(failure);
        QCOMPARE(failure->message(), NewsRepository::offlineItemMessage());
    }

    void itemById()
    {
        m_server->clearRequests();
        const auto item = await(container().readFuture(directusNewsByIdProvider(QStringLiteral("6"))));
        QVERIFY(item);
        QCOMPARE(item->author(), QStringLiteral("Фотослужба"));
        QCOMPARE(sequence(*m_server), (QStringList{"HEAD", "item 6"}));
        QVERIFY(m_env->cachedIds().contains(QStringLiteral("6")));
        // Now cached: answered without a request.
        m_server->clearRequests();
        container().invalidate(directusNewsByIdProvider);
        QVERIFY(await(container().readFuture(directusNewsByIdProvider(QStringLiteral("6")))));
        QCOMPARE(sequence(*m_server), QStringList{});
    }

    // The store made by hand, with a fake label reader: the labels of a set of authors are read
    // once, and the cards' meta lines carry them when they arrive; a failed read is retried by
    // the next list.
    void feedReadsLabelsOncePerAuthors()
    {
        QList<QStringList> asked;
        bool fail = true;
        NewsFeed f(NewsRepository(m_env->client(), m_env->cache()), [&asked, &fail](QStringList ids) {
            asked.append(ids);
            return [](bool failing, QStringList ids) -> QCoro::Task<NewsAuthorLabels> {
                if (failing)
                    throw AppException(QStringLiteral("profiles down"));
                NewsAuthorLabels labels;
                for (const QString &id : ids)
                    labels.insert(id, QStringLiteral("Участник ") + id.right(1));
                co_return labels;
            }(fail, ids);
        });
        f.open();
        QTRY_COMPARE(f.status(), NewsFeed::Status::Ready);
        QTRY_VERIFY(f.labelsSettled());
        QCOMPARE(asked, (QList<QStringList>{{kIvan, kNoProfile, kOlga}}));
        QVERIFY(f.labelsError());

        fail = false;
        f.reload();
        QTRY_COMPARE(asked.size(), 2);
        QTRY_VERIFY(f.labelsSettled() && !f.labelsError());
        QCOMPARE(f.authorLabels().value(kIvan), QStringLiteral("Участник 1"));
        const int ivansCard = int(f.itemIds().indexOf(QStringLiteral("8")));
        QVERIFY(f.items().at(ivansCard).author() == kIvan);
        QVERIFY(f.cards()->cards().at(ivansCard).meta.startsWith(QStringLiteral("Участник 1")));

        f.reload(); // the same authors: nothing more to read
        QTest::qWait(200);
        QCOMPARE(asked.size(), 2);
    }

    // One `profiles` query for the distinct member ids among the authors, in the list's order.
    void authorLabels()
    {
        testing::connectClient(m_server->supabaseUrl(), QStringLiteral("test-anon-key"), {},
                               std::make_shared<supabase::MemorySessionStorage>(), m_container.get());
        m_server->clearRequests();
        const std::shared_ptr<NewsFeed> f = listenToList();
        QTRY_VERIFY(f->labelsSettled());
        QVERIFY(!f->labelsError());
        const NewsAuthorLabels labels = f->authorLabels();
        QCOMPARE(labels, (NewsAuthorLabels{{kIvan, QStringLiteral("Алексей Смирнов")},
                                           {kOlga, QStringLiteral("Мария Иванова")}}));
        QCOMPARE(resolveNewsAuthorLine(kNoProfile, labels), QStringLiteral("Автор"));
        QStringList profileQueries = sequence(*m_server).filter(QStringLiteral("profiles"));
        QCOMPARE(profileQueries, QStringList{QStringLiteral("profiles in.(%1,%2,%3)").arg(kIvan, kNoProfile, kOlga)});
        const auto recorded = m_server->requests("GET", QStringLiteral("/supabase/rest/v1/profiles"));
        QCOMPARE(recorded.first().queryValue(QStringLiteral("select")),
                 QStringLiteral("id,first_name,last_name,nickname"));
    }

    void authorLabelsWithoutMemberIds()
    {
        testing::connectClient(m_server->supabaseUrl(), QStringLiteral("test-anon-key"), {},
                               std::make_shared<supabase::MemorySessionStorage>(), m_container.get());
        m_server->setCollection(
            QStringLiteral("news"),
            rows(R"([{"id":1,"status":"published","author":"Пресс-служба","published_at":"2026-01-01"},
                                         {"id":2,"status":"published","author":"not-a-uuid","published_at":"2026-01-02"}])"));
        m_server->clearRequests();
        const std::shared_ptr<NewsFeed> f = listenToList();
        QTRY_VERIFY(f->labelsSettled());
        QVERIFY(!f->labelsError());
        QCOMPARE(f->authorLabels(), NewsAuthorLabels{});
        QCOMPARE(sequence(*m_server).filter(QStringLiteral("profiles")), QStringList{});
    }

    void authorLabelsFailure()
    {
        testing::connectClient(m_server->supabaseUrl(), QStringLiteral("test-anon-key"), {},
                               std::make_shared<supabase::MemorySessionStorage>(), m_container.get());
        standin::Fault down = status(500);
        down.pathPrefix = QStringLiteral("/supabase/rest/v1/profiles");
        m_server->setFault(down);
        const std::shared_ptr<NewsFeed> f = listenToList();
        QTRY_VERIFY(f->labelsSettled());
        QVERIFY(f->labelsError());
        QCOMPARE(f->authorLabels(), NewsAuthorLabels{});
    }
};

VERTA_TEST_CLASS(TstNewsProviders)
#include "tst_news_providers.moc"
