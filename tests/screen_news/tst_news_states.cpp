#include <QtTest>

#include "core/network/network_providers.h"
#include "features/events/data/events_providers.h"
#include "features/news/data/news_providers.h"
#include "screens/news/controllers/news_list_screen_state.h"
#include "screens/news/controllers/news_markdown.h"
#include "screens/news/controllers/news_reminder_banner_state.h"
#include "features/publishing/data/publishing_providers.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "platform/sound/system_sound.h"
#include "core/cache/directus_list_cache.h"
#include "core/network/directus_client.h"

#include "await_task.h"
#include "platform_fakes.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>

using namespace verta;
using namespace verta::presentation;

namespace {

news::DirectusNewsItem item(const QString &id, const QString &author = QString())
{
    return news::DirectusNewsItem::fromJson(QJsonObject{{QStringLiteral("id"), id},
                                                        {QStringLiteral("title"), QStringLiteral("Новость ") + id},
                                                        {QStringLiteral("author"), author}});
}

// A feed reading these items from its cache with this filter, offline (nothing is asked of a
// server).
std::shared_ptr<news::NewsFeed> offlineFeed(const QTemporaryDir &dir, const QList<news::DirectusNewsItem> &items,
                                            const news::NewsListFilter &filter = {})
{
    QJsonArray rows;
    for (const news::DirectusNewsItem &i : items)
        rows.append(QJsonObject{{QStringLiteral("id"), i.id()},
                                {QStringLiteral("title"), i.title()},
                                {QStringLiteral("author"), i.author()}});
    auto store = std::make_shared<prefs::PreferenceStore>(dir.filePath(QStringLiteral("feed-prefs.json")));
    store->setString(cache::DirectusListCache::kNewsKey, QString::fromUtf8(QJsonDocument(rows).toJson()));
    news::NewsRepository repository(std::make_shared<network::DirectusClient>(config::DirectusConfig()),
                                    cache::DirectusListCache(store), []() -> QCoro::Task<bool> { co_return false; });
    auto feed = std::make_shared<news::NewsFeed>(repository, news::NewsAuthorLabelReader());
    feed->setFilter(filter);
    feed->reload();
    return feed;
}

std::shared_ptr<prefs::PreferenceStore> g_slowStore;

// The store, handed out after a moment.
QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> openSlowly(state::Ref)
{
    auto sleeping = QCoro::sleepFor(std::chrono::milliseconds(100));
    co_await std::move(sleeping);
    co_return std::shared_ptr<prefs::PreferenceStore>(g_slowStore); // a copy: co_return moves from lvalues
}

} // namespace

// The parts of the news screens that need no window: the list's choice of body, the chips
// without their data, the feed signature and the Markdown body's layout and links.
class TstNewsStates : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A list read while the content server's address is missing shows the configuration
    // message with the broken-link mark; an event filter whose events are not loaded shows the
    // raw id and its sheet only "Все мероприятия"; a member id without a label is "Автор".
    void listWithoutConfigurationOrEvents()
    {
        const QString uuid = QStringLiteral("c41e9f2b-83d7-4a05-b6e2-95f1d0c8a3e7");
        QTemporaryDir dir;
        state::ProviderContainer container({
            network::directusConfigProvider.overrideWithValue(config::DirectusConfig()),
            network::connectivityListProvider.overrideWithValue(
                network::ConnectivityReport{network::ConnectionKind::Wifi}),
            news::publishedDirectusNewsProvider.overrideWithValue(
                offlineFeed(dir, {item("1", uuid)}, news::NewsListFilter{false, QStringLiteral("77"), uuid})),
            events::publishedDirectusEventsProvider.overrideWith([](state::Ref) {
                // A catalogue whose read fails: no events known.
                events::EventCatalogSource source;
                source.read = []() -> QCoro::Task<QList<events::DirectusEvent>> {
                    throw AppException(QStringLiteral("нет каталога"));
                    co_return {};
                };
                return std::make_shared<events::EventCatalog>(std::move(source));
            }),
        });
        NewsListScreenState list(container);
        // The feed's list, which the screen shows as the missing address's error.
        QTRY_COMPARE(list.feed()->status(), news::NewsFeed::Status::Ready);
        QVERIFY(!list.configured());
        QCOMPARE(list.missingConfigurationMessage(),
                 QStringLiteral("Не задан DIRECTUS_URL. Запустите с -DDIRECTUS_URL=..."));
        QCOMPARE(list.eventChipLabel(), QStringLiteral("Мероприятие: 77"));
        QCOMPARE(list.eventOptions().size(), 1);
        QCOMPARE(list.eventOptions().first().toMap().value(QStringLiteral("label")).toString(),
                 QStringLiteral("Все мероприятия"));
        QCOMPARE(list.authorChipLabel(), QStringLiteral("Автор: Автор"));
        QVERIFY(!list.allSelected());

        // A blank choice clears the field; the others stay.
        list.chooseEvent(QStringLiteral("   "));
        QCOMPARE(list.feed()->filter().eventId, std::optional<QString>());
        QCOMPARE(list.feed()->filter().author, std::optional<QString>(uuid));
        list.chooseAuthor(QStringLiteral("  Фотослужба "));
        QCOMPARE(list.feed()->filter().author, std::optional<QString>(QStringLiteral("Фотослужба")));
    }

    // The banner over a real preference file: the first look saves the feed as seen, a changed
    // feed raises the banner once with one click, "Понятно" saves it, the sound and banner
    // switches are obeyed, and a body that goes while the store opens changes nothing.
    void reminderBannerSteps()
    {
        QTemporaryDir dir;
        auto store = std::make_shared<prefs::PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        auto sounds = std::make_shared<testing::CountingSystemSounds>();
        state::ProviderContainer container({prefs::sharedPreferencesProvider.overrideWithValue(store),
                                            sound::systemSoundsProvider.overrideWithValue(sounds)});
        const int &clicks = sounds->played;
        const auto lastSeen = [&store] {
            return store->getString(QStringLiteral("news_feed_last_seen_sig_v1")).value_or(QString());
        };

        auto banner = std::make_unique<NewsReminderBannerState>(container);
        QSignalSpy settled(banner.get(), &NewsReminderBannerState::settled);
        // Runs the action and waits until the check (or the acknowledgement) it caused is done.
        const auto step = [&settled](const std::function<void()> &action) {
            const qsizetype before = settled.count();
            action();
            return QTest::qWaitFor([&] { return settled.count() > before; }, 5000);
        };
        banner->setFeedIds({QStringLiteral("2"), QStringLiteral("1")});
        QTest::qWait(20);
        QCOMPARE(settled.count(), 0); // nothing before the first frame
        QVERIFY(step([&] { banner->bodyShown(); }));
        QCOMPARE(lastSeen(), QStringLiteral("1,2"));
        QVERIFY(!banner->bannerShown());

        QVERIFY(step([&] { banner->setFeedIds({QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1")}); }));
        QVERIFY(banner->bannerShown());
        QCOMPARE(banner->bannerSignature(), std::optional<QString>(QStringLiteral("1,2,3")));
        QCOMPARE(clicks, 1);
        // Another order of the same ids is the same feed.
        banner->setFeedIds({QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("2")});
        QTest::qWait(20);
        QCOMPARE(clicks, 1);

        QVERIFY(step([&] { banner->acknowledge(); }));
        QVERIFY(!banner->bannerShown());
        QCOMPARE(lastSeen(), QStringLiteral("1,2,3"));

        auto controller = container.notifier(publishing::publishingPrefsControllerProvider);
        QVERIFY(settled.count() > 0);
        testing::await(controller->setNewsNotificationSoundEnabled(false));
        QVERIFY(step([&] { banner->setFeedIds({QStringLiteral("4")}); }));
        QVERIFY(banner->bannerShown());
        QCOMPARE(clicks, 1);

        testing::await(controller->setNewsReminderBannerEnabled(false));
        QVERIFY(step([&] { banner->setFeedIds({QStringLiteral("5")}); }));
        QVERIFY(!banner->bannerShown());

        // An empty list hides the banner without touching the store.
        testing::await(controller->setNewsReminderBannerEnabled(true));
        QVERIFY(step([&] { banner->setFeedIds({QStringLiteral("6")}); }));
        QVERIFY(banner->bannerShown());
        QVERIFY(step([&] { banner->setFeedIds({}); }));
        QVERIFY(!banner->bannerShown());
        QCOMPARE(lastSeen(), QStringLiteral("1,2,3"));
    }

    // A body that goes while its check waits for the preference store changes nothing when the
    // store arrives.
    void reminderBodyGoneWhileWaiting()
    {
        QTemporaryDir dir;
        g_slowStore = std::make_shared<prefs::PreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        state::ProviderContainer container({prefs::sharedPreferencesProvider.overrideWith(&openSlowly)});
        auto banner = std::make_unique<NewsReminderBannerState>(container);
        banner->setFeedIds({QStringLiteral("7")});
        banner->bodyShown();
        QTest::qWait(10); // the check has started and waits
        QVERIFY(container.read(publishing::publishingPrefsRepositoryProvider).isLoading());
        banner.reset();
        QTRY_VERIFY(container.read(publishing::publishingPrefsRepositoryProvider).hasValue());
        QTest::qWait(20);
        QVERIFY(!g_slowStore->containsKey(QStringLiteral("news_feed_last_seen_sig_v1")));
        g_slowStore.reset();
    }

    void feedSignature_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("signature");
        QTest::newRow("by character codes, not numbers") << QStringList{"9", "10", "2"} << "10,2,9";
        QTest::newRow("order does not matter") << QStringList{"b", "a", "C"} << "C,a,b";
        QTest::newRow("one") << QStringList{"42"} << "42";
        QTest::newRow("none") << QStringList{} << "";
    }
    void feedSignature()
    {
        QFETCH(QStringList, ids);
        QFETCH(QString, signature);
        QCOMPARE(NewsReminderBannerState::feedSignature(ids), signature);
    }

    // Headings take the theme's three sizes, paragraphs the body size; bare addresses become
    // links; raw HTML stays text.
    void markdownLayout()
    {
        NewsMarkdownStyle style;
        style.bodyPixelSize = 17;
        style.linkColor = QColor(QStringLiteral("#ffb300"));
        const QString html = renderNewsMarkdownHtml(
            QStringLiteral("# Один\n\n## Два\n\n### Три\n\nАбзац на https://brakmoor.example/a и <b>тег</b>."), style);
        QVERIFY2(html.contains(QStringLiteral("font-size:24px")), qPrintable(html));
        QVERIFY(html.contains(QStringLiteral("font-size:22px")));
        QVERIFY(html.contains(QStringLiteral("font-size:16px")));
        QVERIFY(html.contains(QStringLiteral("font-size:17px")));
        QVERIFY(html.contains(QStringLiteral("href=\"https://brakmoor.example/a\"")));
        QVERIFY(html.contains(QStringLiteral("color:#ffb300")));
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;")));
        QVERIFY(!html.contains(QStringLiteral("<b>")));

        QTextDocument doc;
        doc.setHtml(html);
        const QStringList lines = doc.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), QStringLiteral("Один"));
        QVERIFY(lines.last().contains(QStringLiteral("<b>тег</b>")));
    }
};

VERTA_TEST_CLASS(TstNewsStates)
#include "tst_news_states.moc"
