#include <QtTest>

#include "app/qml_network_cache.h"
#include "core/cache/directus_list_cache.h"
#include "features/news/data/news_providers.h"
#include "features/profile/data/profile_providers.h"
#include "features/publishing/data/publishing_providers.h"
#include "platform/launcher/url_launcher.h"
#include "platform/prefs/preference_store.h"
#include "platform/router/navigation_router.h"
#include "platform/sound/system_sound.h"
#include "screens/news/controllers/news_detail_screen_state.h"
#include "screens/news/controllers/news_list_screen_state.h"
#include "platform/state/app_container.h"
#include "site_api_module.h"
#include "standin_server.h"

#include "app_window_fixture.h"
#include "await_task.h"
#include "platform_fakes.h"
#include "test_registry.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

using namespace verta;
using testing::AppWindowFixture;
using testing::await;
// What the list's body shows.
enum class ListStatus { None, Loading, Error, Empty, List };
using DetailStatus = presentation::NewsDetailScreenState::Status;

namespace {

const QString kMember = QStringLiteral("maria.ivanova@example.com");    // neither author nor admin
const QString kAuthor = QStringLiteral("ekaterina.popova@example.com"); // an author
const QString kLastSeenKey = QStringLiteral("news_feed_last_seen_sig_v1");

QString text(const QJsonObject &row, const char *key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : (v.isDouble() ? QString::number(v.toInteger()) : QString());
}

QJsonObject newsRow(const QString &id, const QString &title, const QString &excerpt, const QString &content,
                    const QString &image = QString())
{
    QJsonObject row{{QStringLiteral("id"), id},
                    {QStringLiteral("status"), QStringLiteral("published")},
                    {QStringLiteral("title"), title},
                    {QStringLiteral("excerpt"), excerpt},
                    {QStringLiteral("content"), content},
                    {QStringLiteral("author"), QStringLiteral("Редакция")},
                    {QStringLiteral("published_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                    {QStringLiteral("is_featured"), false}};
    row.insert(QStringLiteral("image"), image.isEmpty() ? QJsonValue() : QJsonValue(image));
    return row;
}

} // namespace

// The news feed and the news item inside the running application window, against the stand-in
// content server: what they show online, offline and on errors, the filters with their sheets,
// the reminder banner with its sound, and the item's actions and links.
class TstNewsScreens : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;
    QTemporaryDir m_cacheHome;
    std::shared_ptr<testing::CountingSystemSounds> m_sounds = std::make_shared<testing::CountingSystemSounds>();
    std::shared_ptr<testing::RecordingUrlOpener> m_links = std::make_shared<testing::RecordingUrlOpener>();

    standin::StandinServer *server() const { return m_app.server(); }
    QObject *listState() const
    {
        QQuickItem *screen = m_app.item(QStringLiteral("newsListScreen"));
        return screen ? screen->property("listState").value<QObject *>() : nullptr;
    }
    QObject *detailState() const
    {
        QQuickItem *screen = m_app.item(QStringLiteral("newsDetailScreen"));
        return screen ? screen->property("detail").value<QObject *>() : nullptr;
    }
    QStringList shownIds() const
    {
        QObject *s = listState();
        return s ? s->property("itemIds").toStringList() : QStringList();
    }
    // What the list's body shows, as it is on the screen (no list screen: none of the states).
    ListStatus status() const
    {
        if (!listState())
            return ListStatus::None;
        if (m_app.item(QStringLiteral("newsListBody")))
            return ListStatus::List;
        if (m_app.item(QStringLiteral("newsErrorView")))
            return ListStatus::Error;
        if (m_app.item(QStringLiteral("newsListEmpty")))
            return ListStatus::Empty;
        if (m_app.item(QStringLiteral("newsListProgress")))
            return ListStatus::Loading;
        return ListStatus::None;
    }
    DetailStatus detailStatus() const
    {
        QObject *s = detailState();
        return s ? s->property("status").value<DetailStatus>() : DetailStatus(-1);
    }
    QJsonArray demoNews() const { return server()->collection(QStringLiteral("news")); }
    // The ids of the rows the feed shows: published ones (the first read pass finds them).
    QStringList publishedIds(const std::function<bool(const QJsonObject &)> &keep = {}) const
    {
        QStringList ids;
        for (const QJsonValue &v : demoNews()) {
            const QJsonObject row = v.toObject();
            if (text(row, "status") == QLatin1String("published") && (!keep || keep(row)))
                ids.append(text(row, "id"));
        }
        ids.sort();
        return ids;
    }
    QJsonObject demoRow(const QString &id) const
    {
        for (const QJsonValue &v : demoNews()) {
            if (text(v.toObject(), "id") == id)
                return v.toObject();
        }
        return {};
    }
    static QStringList sorted(QStringList ids)
    {
        ids.sort();
        return ids;
    }
    QString storedSignature() const { return m_app.preferences()->getString(kLastSeenKey).value_or(QString()); }
    void addNews(const QJsonObject &row)
    {
        QJsonArray rows = demoNews();
        rows.append(row);
        server()->setCollection(QStringLiteral("news"), rows);
    }
    QString bodyPlainText() const
    {
        QQuickItem *body = m_app.item(QStringLiteral("newsMarkdownBody"));
        if (!body)
            return QStringLiteral("<no body>");
        QString plain;
        QMetaObject::invokeMethod(body, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                                  Q_ARG(int, body->property("length").toInt()));
        return plain;
    }

    // The id of the card at `scenePoint` (the card a press there would reach), or empty.
    QString cardIdAt(QPointF scenePoint) const
    {
        for (QQuickItem *i = m_app.inputItemAt(scenePoint); i; i = i->parentItem()) {
            if (i->objectName().startsWith(QLatin1String("newsCard_")))
                return i->objectName().mid(9);
        }
        return QString();
    }
    // The first card a person sees in the list: the top one whose lower edge lies below the
    // list's top.
    QString firstVisibleCardId(QQuickItem *list) const
    {
        const qreal top = list->mapToScene(QPointF(0, 0)).y();
        QString first;
        qreal firstTop = 0;
        for (const QString &id : shownIds()) {
            QQuickItem *card = m_app.item(QStringLiteral("newsCard_") + id);
            if (!card)
                continue;
            const QRectF r = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            if (r.bottom() > top && (first.isEmpty() || r.top() < firstTop)) {
                first = id;
                firstTop = r.top();
            }
        }
        return first;
    }
    qreal sceneTopOf(const QString &cardId) const
    {
        QQuickItem *card = m_app.item(QStringLiteral("newsCard_") + cardId);
        return card ? card->mapToScene(QPointF(0, 0)).y() : -1e6;
    }

    // The feed from the start: a new list page, its body and reminder check made afresh.
    bool openList()
    {
        m_app.clearSnackBars();
        m_app.router()->go(QStringLiteral("/home"));
        if (!m_app.settledScreen(QStringLiteral("routerPage")))
            return false;
        m_app.router()->go(QStringLiteral("/news"));
        return m_app.settledScreen(QStringLiteral("newsListScreen"));
    }
    bool openDetail(const QString &id)
    {
        m_app.clearSnackBars();
        m_app.router()->go(QStringLiteral("/news/") + id);
        return m_app.settledScreen(QStringLiteral("newsDetailScreen"));
    }
    void signInAs(const QString &email)
    {
        m_app.signOut();
        QVERIFY2(m_app.signIn(email), qPrintable(m_app.error()));
        app::appContainer().invalidate(profile::currentUserProfileProvider);
        // The pages a sign-in moves (its redirect) come to rest before the next page is opened.
        QVERIFY(m_app.waitForRest(15000));
    }
    bool retryAndWaitForIds(const QStringList &ids)
    {
        QMetaObject::invokeMethod(listState(), "retry");
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (status() == ListStatus::List && sorted(shownIds()) == sorted(ids))
                return true;
            QTest::qWait(50);
        }
        return false;
    }
    void clearNewsCache()
    {
        cache::DirectusListCache cache(m_app.preferences());
        for (const QJsonObject &row : cache.loadNewsJson().value_or(QList<QJsonObject>()))
            await(cache.removeNews(cache::DirectusListCache::rowId(row)));
    }
    void setPrefs(bool banner, bool sound)
    {
        auto controller = app::appContainer().notifier(publishing::publishingPrefsControllerProvider);
        await(controller->setNewsReminderBannerEnabled(banner));
        await(controller->setNewsNotificationSoundEnabled(sound));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_cacheHome.isValid());
        qputenv("XDG_CACHE_HOME", m_cacheHome.path().toUtf8());
        QVERIFY2(m_app.start(QStringLiteral("ru"), {sound::systemSoundsProvider.overrideWithValue(m_sounds),
                                                    launcher::urlOpenerProvider.overrideWithValue(m_links)}),
                 qPrintable(m_app.error()));
        signInAs(kMember);
    }
    void cleanupTestCase() { m_app.stop(); }
    void init()
    {
        server()->reset();
        m_sounds->played = 0;
        m_links->opened.clear();
        m_links->succeeds = true;
        m_app.connectivity().setReport({network::ConnectionKind::Wifi});
        app::appContainer().read(news::publishedDirectusNewsProvider)->setFilter(news::NewsListFilter{});
        setPrefs(true, true);
    }

    // Online: one card per published item, newest first, with its title, author and date line
    // and excerpt; the pictures come from the network into the disk cache.
    void listOnline()
    {
        QVERIFY2(openList(), qPrintable(m_app.error()));
        QTRY_COMPARE(status(), ListStatus::List);
        QCOMPARE(sorted(shownIds()), publishedIds());
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Новости"));
        QVERIFY(!m_app.item(QStringLiteral("newsOfflineBanner")));
        QVERIFY(!m_app.item(QStringLiteral("publishingActionBar"))); // not for an ordinary member

        // Newest first: the first card is the latest published item.
        const QString first = shownIds().first();
        QDateTime newest;
        QString newestId;
        for (const QString &id : publishedIds()) {
            const QDateTime at = QDateTime::fromString(text(demoRow(id), "published_at"), Qt::ISODate);
            if (at.isValid() && (!newest.isValid() || at > newest)) {
                newest = at;
                newestId = id;
            }
        }
        QCOMPARE(first, newestId);

        QQuickItem *card = m_app.item(QStringLiteral("newsCard_") + first);
        QVERIFY(card);
        const QJsonObject row = demoRow(first);
        QCOMPARE(m_app.findVisible(card, QStringLiteral("newsCardTitle"))->property("text").toString(),
                 text(row, "title"));
        QCOMPARE(m_app.findVisible(card, QStringLiteral("newsCardExcerpt"))->property("text").toString(),
                 text(row, "excerpt"));
        QVERIFY(!m_app.findVisible(card, QStringLiteral("newsCardMeta"))->property("text").toString().isEmpty());

        const auto thumbStatus = [this, first] {
            QQuickItem *c = m_app.item(QStringLiteral("newsCard_") + first);
            QQuickItem *thumb = c ? m_app.findVisible(c, QStringLiteral("newsCardThumb")) : nullptr;
            return thumb ? thumb->property("imageStatus").toInt() : -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(thumbStatus(), 1 /* Image.Ready */, 10000);
        QTRY_VERIFY(!QDir(app::qmlNetworkCacheDirectory()).isEmpty());
        // The loaded picture keeps the placeholder's rounded corners.
        QQuickItem *picture =
            m_app.findVisible(m_app.findVisible(card, QStringLiteral("newsCardThumb")), QStringLiteral("newsImage"));
        QTRY_VERIFY2(m_app.cornersShowBackground(picture), qPrintable(m_app.error()));

        QTest::qWait(300);
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("news_list")).isEmpty());
    }

    // The feed's back arrow returns to the home screen, whether the feed was opened from its tile
    // (a page over the home screen) or alone (the only page).
    void backArrowLeadsHome_data()
    {
        QTest::addColumn<bool>("fromTile");
        QTest::newRow("opened from the home tile") << true;
        QTest::newRow("the only page") << false;
    }
    void backArrowLeadsHome()
    {
        QFETCH(bool, fromTile);
        m_app.router()->go(QStringLiteral("/home"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("homeScreen")), qPrintable(m_app.error()));
        if (fromTile)
            QVERIFY2(m_app.click(QStringLiteral("homeTile_news")), qPrintable(m_app.error()));
        else
            m_app.router()->go(QStringLiteral("/news"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("newsListScreen")), qPrintable(m_app.error()));
        QVERIFY2(m_app.checkLayout(QStringLiteral("newsListScreen")), qPrintable(m_app.error()));
        QVERIFY2(m_app.click(QStringLiteral("appBarBackArrow")), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/home"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("homeScreen")), qPrintable(m_app.error()));
        QTRY_VERIFY(!m_app.item(QStringLiteral("newsListScreen")));
    }

    // The chips: featured only, one event from the sheet, one author from the sheet; "Все"
    // clears all three at once.
    void filters()
    {
        QVERIFY2(openList(), qPrintable(m_app.error()));
        QTRY_COMPARE(status(), ListStatus::List);
        QVERIFY(m_app.item(QStringLiteral("newsChipAll"))->property("checked").toBool());

        QVERIFY(m_app.click(QStringLiteral("newsChipFeatured")));
        const QStringList featured = publishedIds([](const QJsonObject &r) {
            const QJsonValue f = r.value(QStringLiteral("is_featured"));
            return f.toBool() || f.toInt() == 1 || f.toString() == QLatin1String("1");
        });
        QTRY_COMPARE(sorted(shownIds()), featured);
        QVERIFY(m_app.item(QStringLiteral("newsChipFeatured"))->property("checked").toBool());
        QVERIFY(!m_app.item(QStringLiteral("newsChipAll"))->property("checked").toBool());

        // The event sheet lists "Все мероприятия" and then the published events.
        QVERIFY(m_app.click(QStringLiteral("newsChipEvent")));
        QTRY_VERIFY(m_app.item(QStringLiteral("newsEventOption_1")));
        QCOMPARE(m_app.item(QStringLiteral("newsEventOption_0"))->property("title").toString(),
                 QStringLiteral("Все мероприятия"));
        const QVariantList options = listState()->property("eventOptions").toList();
        int eventIndex = -1;
        for (int i = 1; i < options.size(); ++i) {
            if (options.at(i).toMap().value(QStringLiteral("value")).toString() == QLatin1String("1"))
                eventIndex = i;
        }
        QVERIFY(eventIndex > 0);
        const QString eventTitle = options.at(eventIndex).toMap().value(QStringLiteral("label")).toString();
        QVERIFY(m_app.click(QStringLiteral("newsEventOption_%1").arg(eventIndex)));
        QTRY_COMPARE(m_app.labelOf(QStringLiteral("newsChipEvent")), QStringLiteral("Мероприятие: ") + eventTitle);
        // Featured and linked to event 1.
        const QStringList featuredOfEvent = publishedIds([](const QJsonObject &r) {
            const QJsonValue f = r.value(QStringLiteral("is_featured"));
            const bool isFeatured = f.toBool() || f.toInt() == 1 || f.toString() == QLatin1String("1");
            const QJsonValue e = r.value(QStringLiteral("events"));
            const QString event =
                e.isObject() ? text(e.toObject(), "id") : (e.isDouble() ? QString::number(e.toInt()) : e.toString());
            return isFeatured && event == QLatin1String("1");
        });
        QTRY_COMPARE(sorted(shownIds()), featuredOfEvent);

        // "Все" clears all at once.
        QVERIFY(m_app.click(QStringLiteral("newsChipAll")));
        QTRY_COMPARE(sorted(shownIds()), publishedIds());
        QCOMPARE(m_app.labelOf(QStringLiteral("newsChipEvent")), QStringLiteral("По мероприятию"));
        QCOMPARE(m_app.labelOf(QStringLiteral("newsChipAuthor")), QStringLiteral("По автору"));
        QVERIFY(!m_app.item(QStringLiteral("newsChipFeatured"))->property("checked").toBool());
        QVERIFY(m_app.item(QStringLiteral("newsChipAll"))->property("checked").toBool());

        // The author sheet: "Все авторы", then the distinct authors by label; a plain name is
        // listed under that name.
        QTRY_VERIFY(m_app.item(QStringLiteral("newsChipAuthor"))->isEnabled());
        QVERIFY(m_app.click(QStringLiteral("newsChipAuthor")));
        QTRY_VERIFY(m_app.item(QStringLiteral("newsAuthorOption_1")));
        QCOMPARE(m_app.item(QStringLiteral("newsAuthorOption_0"))->property("title").toString(),
                 QStringLiteral("Все авторы"));
        const QVariantList authors = listState()->property("authorOptions").toList();
        QStringList labels;
        int pressIndex = -1;
        for (int i = 1; i < authors.size(); ++i) {
            const QVariantMap a = authors.at(i).toMap();
            labels.append(a.value(QStringLiteral("label")).toString());
            if (a.value(QStringLiteral("value")).toString() == QStringLiteral("Пресс-служба Бракмора"))
                pressIndex = i;
        }
        QStringList byCodes = labels;
        std::sort(byCodes.begin(), byCodes.end(), [](const QString &a, const QString &b) { return a < b; });
        QCOMPARE(labels, byCodes);
        QVERIFY(pressIndex > 0);
        QCOMPARE(labels.at(pressIndex - 1), QStringLiteral("Пресс-служба Бракмора"));
        QVERIFY(m_app.click(QStringLiteral("newsAuthorOption_%1").arg(pressIndex)));
        QTRY_COMPARE(m_app.labelOf(QStringLiteral("newsChipAuthor")), QStringLiteral("Автор: Пресс-служба Бракмора"));
        QTRY_COMPARE(sorted(shownIds()), publishedIds([](const QJsonObject &r) {
                         return text(r, "author") == QStringLiteral("Пресс-служба Бракмора");
                     }));

        // "Все авторы" clears the author only.
        QVERIFY(m_app.click(QStringLiteral("newsChipFeatured")));
        QVERIFY(m_app.click(QStringLiteral("newsChipAuthor")));
        QTRY_VERIFY(m_app.item(QStringLiteral("newsAuthorOption_0")));
        QVERIFY(m_app.click(QStringLiteral("newsAuthorOption_0")));
        QTRY_COMPARE(m_app.labelOf(QStringLiteral("newsChipAuthor")), QStringLiteral("По автору"));
        QVERIFY(m_app.item(QStringLiteral("newsChipFeatured"))->property("checked").toBool());
        QTRY_COMPARE(sorted(shownIds()), featured);
    }

    // The reminder banner: none at the first look on this device; a new id raises it once with
    // one click; "Понятно" takes the feed as seen; a withdrawn item alone raises nothing; without
    // sound no click; with the banner switched off a shown banner goes at the next check.
    void reminderBanner()
    {
        m_app.preferences()->remove(kLastSeenKey);
        QVERIFY2(openList(), qPrintable(m_app.error()));
        QTRY_COMPARE(status(), ListStatus::List);
        QTRY_VERIFY(!storedSignature().isEmpty());
        QCOMPARE(storedSignature(), publishedIds().join(QLatin1Char(',')));
        QTest::qWait(200);
        QVERIFY(!m_app.item(QStringLiteral("newsReminderBanner")));
        QCOMPARE(m_sounds->played, 0);

        // A new item: the banner, once, with one click.
        addNews(
            newsRow(QStringLiteral("100"), QStringLiteral("Свежая новость"), QStringLiteral("Коротко."), QString()));
        QVERIFY(retryAndWaitForIds(publishedIds()));
        QTRY_VERIFY(m_app.item(QStringLiteral("newsReminderBanner")));
        QCOMPARE(m_app.textOf(QStringLiteral("newsReminderText")),
                 QStringLiteral("В опубликованной ленте появились новые материалы с момента последнего просмотра."));
        QCOMPARE(m_app.labelOf(QStringLiteral("newsReminderAck")), QStringLiteral("Понятно"));
        QCOMPARE(m_sounds->played, 1);
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("news_list_reminder")).isEmpty());

        // The same feed again: neither a second banner nor a second click.
        QVERIFY(retryAndWaitForIds(publishedIds()));
        QTest::qWait(300);
        QCOMPARE(m_sounds->played, 1);
        QVERIFY(m_app.item(QStringLiteral("newsReminderBanner")));

        // "Понятно": seen; the same ids give no banner on a new list body either.
        QVERIFY(m_app.click(QStringLiteral("newsReminderAck")));
        QTRY_VERIFY(!m_app.item(QStringLiteral("newsReminderBanner")));
        QCOMPARE(storedSignature(), publishedIds().join(QLatin1Char(',')));
        QVERIFY(openList());
        QTRY_COMPARE(status(), ListStatus::List);
        QTest::qWait(500);
        QVERIFY(!m_app.item(QStringLiteral("newsReminderBanner")));
        QCOMPARE(m_sounds->played, 1);

        // A filter shows other ids, yet the banner compares the unfiltered feed: no banner, no
        // click, and the seen feed stays; back to "Все", nothing either.
        QVERIFY(m_app.click(QStringLiteral("newsChipFeatured")));
        QTRY_VERIFY(sorted(shownIds()) != publishedIds());
        QTest::qWait(500);
        QVERIFY(!m_app.item(QStringLiteral("newsReminderBanner")));
        QCOMPARE(m_sounds->played, 1);
        QCOMPARE(storedSignature(), publishedIds().join(QLatin1Char(',')));
        QVERIFY(m_app.click(QStringLiteral("newsChipAll")));
        QTRY_COMPARE(sorted(shownIds()), publishedIds());
        QTest::qWait(300);
        QVERIFY(!m_app.item(QStringLiteral("newsReminderBanner")));
        QCOMPARE(m_sounds->played, 1);

        // An item withdrawn: the feed loses it, yet nothing in it is new: no banner, no click.
        const QString withdrawn = publishedIds().constFirst();
        QJsonArray kept;
        for (const QJsonValue &v : demoNews())
            if (text(v.toObject(), "id") != withdrawn)
                kept.append(v);
        server()->setCollection(QStringLiteral("news"), kept);
        QVERIFY(retryAndWaitForIds(publishedIds()));
        QVERIFY(!shownIds().contains(withdrawn));
        QTest::qWait(500);
        QVERIFY(!m_app.item(QStringLiteral("newsReminderBanner")));
        QCOMPARE(m_sounds->played, 1);

        // Sound off: the banner without a click.
        setPrefs(true, false);
        addNews(newsRow(QStringLiteral("101"), QStringLiteral("Ещё одна"), QString(), QStringLiteral("Текст")));
        QVERIFY(retryAndWaitForIds(publishedIds()));
        QTRY_VERIFY(m_app.item(QStringLiteral("newsReminderBanner")));
        QTest::qWait(200);
        QCOMPARE(m_sounds->played, 1);

        // Banner off: the shown banner goes at the next check.
        setPrefs(false, true);
        addNews(newsRow(QStringLiteral("102"), QStringLiteral("Третья"), QString(), QStringLiteral("Текст")));
        QVERIFY(retryAndWaitForIds(publishedIds()));
        QTRY_VERIFY(!m_app.item(QStringLiteral("newsReminderBanner")));
        QCOMPARE(m_sounds->played, 1);
    }

    // Going offline while the feed is shown, with the content server failing: the cached feed
    // with the offline banner, whose "Повторить" reads again; a filter that matches nothing in
    // the cache says so. (Offline is what the connectivity reports said since the list is open.)
    void offlineFromCache()
    {
        QVERIFY(openList());
        QTRY_COMPARE(status(), ListStatus::List);
        const QStringList online = sorted(shownIds());
        QVERIFY(!m_app.item(QStringLiteral("newsOfflineBanner")));

        standin::Fault down;
        down.pathPrefix = QStringLiteral("/directus");
        down.status = 503;
        server()->setFault(down);
        m_app.connectivity().setReport({network::ConnectionKind::None});
        QTRY_VERIFY(m_app.item(QStringLiteral("newsOfflineBanner")));
        QCOMPARE(
            m_app.textOf(QStringLiteral("newsOfflineText")),
            QStringLiteral(
                "Нет сети: показана сохранённая лента; к выбранным фильтрам применены те же правила, что и онлайн."));
        QCOMPARE(m_app.labelOf(QStringLiteral("newsOfflineRetry")), QStringLiteral("Повторить"));
        server()->clearRequests();
        QVERIFY(m_app.click(QStringLiteral("newsOfflineRetry")));
        QTest::qWait(500);
        QTRY_COMPARE(status(), ListStatus::List);
        QCOMPARE(sorted(shownIds()), online);
        QVERIFY(m_app.item(QStringLiteral("newsOfflineBanner")));
        QVERIFY(server()->requests(QByteArray(), QStringLiteral("/directus/items")).isEmpty()); // served from the cache

        // Opened anew while offline: the banner is there from the start.
        QVERIFY(openList());
        QTRY_COMPARE(status(), ListStatus::List);
        QVERIFY(m_app.item(QStringLiteral("newsOfflineBanner")));
        QCOMPARE(sorted(shownIds()), online);

        QMetaObject::invokeMethod(listState(), "chooseAuthor", Q_ARG(QString, QStringLiteral("Никто из авторов")));
        QTRY_COMPARE(status(), ListStatus::Empty);
        QCOMPARE(m_app.textOf(QStringLiteral("newsListEmpty")),
                 QStringLiteral("Нет сохранённой ленты. Подключитесь к сети и откройте раздел ещё раз."));

        server()->clearFaults();
        m_app.connectivity().setReport({network::ConnectionKind::Wifi});
        QTRY_COMPARE(m_app.textOf(QStringLiteral("newsListEmpty")),
                     QStringLiteral("Пока нет новостей по выбранным фильтрам."));
    }

    // Fresh rows merged into a feed scrolled by the wheel: they come in above, yet the first
    // card in view stays where it was on the screen (also as the reminder banner appears over
    // the list), and the card under the pointer stays under it. Back at the top the fresh rows
    // lead the feed.
    void freshRowsKeepTheFirstVisibleCard()
    {
        for (int i = 0; i < 6; ++i) {
            QJsonObject row = newsRow(QString::number(400 + i), QStringLiteral("Архивная новость %1").arg(i),
                                      QStringLiteral("Анонс архивной новости."), QStringLiteral("Текст"));
            row.insert(QStringLiteral("published_at"),
                       QDateTime::currentDateTimeUtc().addDays(-400 - i).toString(Qt::ISODate));
            addNews(row);
        }
        clearNewsCache();                          // no rows of earlier cases
        m_app.preferences()->remove(kLastSeenKey); // the first look takes the feed as seen
        QVERIFY2(openList(), qPrintable(m_app.error()));
        QTRY_COMPARE(status(), ListStatus::List);
        QTRY_COMPARE(sorted(shownIds()), publishedIds());
        QTRY_VERIFY(!storedSignature().isEmpty());
        QQuickItem *list = m_app.item(QStringLiteral("newsCardList"));
        QVERIFY(list);

        m_app.wheel(list, 3);
        QTRY_VERIFY(!list->property("moving").toBool());
        QTest::qWait(100);
        QVERIFY(!list->property("atYBeginning").toBool());
        const QPointF pointer = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        QTest::mouseMove(m_app.window(), pointer.toPoint());
        const QString first = firstVisibleCardId(list);
        const QString under = cardIdAt(pointer);
        QVERIFY(!first.isEmpty() && !under.isEmpty());
        QVERIFY(first != shownIds().first());
        const qreal firstTop = sceneTopOf(first);
        const qreal underTop = sceneTopOf(under);
        QTRY_VERIFY(m_app.item(QStringLiteral("newsCard_") + under)->property("hovered").toBool());

        addNews(
            newsRow(QStringLiteral("300"), QStringLiteral("Свежая новость"), QStringLiteral("Только что."), QString()));
        addNews(newsRow(QStringLiteral("301"), QStringLiteral("Ещё свежее"), QStringLiteral("Только что."), QString()));
        QVERIFY(retryAndWaitForIds(publishedIds()));
        QTRY_VERIFY(m_app.item(QStringLiteral("newsReminderBanner")));
        QTest::qWait(200);
        QVERIFY(shownIds().indexOf(QStringLiteral("300")) < shownIds().indexOf(first));
        QCOMPARE(firstVisibleCardId(list), first);
        QCOMPARE(sceneTopOf(first), firstTop);
        QCOMPARE(cardIdAt(pointer), under);
        QCOMPARE(sceneTopOf(under), underTop);
        QVERIFY(m_app.item(QStringLiteral("newsCard_") + under)->property("hovered").toBool());
        QVERIFY2(m_app.checkLayout(QStringLiteral("newsListScreen")), qPrintable(m_app.error()));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("news_list_fresh_rows")).isEmpty());

        // Back at the top: the fresh rows come first.
        for (int i = 0; i < 20 && !list->property("atYBeginning").toBool(); ++i) {
            m_app.wheel(list, -2);
            QTRY_VERIFY(!list->property("moving").toBool());
        }
        QVERIFY(list->property("atYBeginning").toBool());
        QCOMPARE(firstVisibleCardId(list), shownIds().first());
        QVERIFY(shownIds().first() == QLatin1String("300") || shownIds().first() == QLatin1String("301"));
    }

    // Without a cache a failing content server shows the error view; "Повторить" reads again.
    void errorView()
    {
        QVERIFY(openList());
        QTRY_COMPARE(status(), ListStatus::List);
        clearNewsCache();
        standin::Fault broken;
        broken.pathPrefix = QStringLiteral("/directus/items/news");
        broken.status = 500;
        server()->setFault(broken);
        QMetaObject::invokeMethod(listState(), "retry");
        QTRY_COMPARE_WITH_TIMEOUT(status(), ListStatus::Error, 15000);
        QVERIFY(m_app.item(QStringLiteral("newsErrorView")));
        QVERIFY(m_app.item(QStringLiteral("newsErrorCloudIcon")));
        QVERIFY(!m_app.textOf(QStringLiteral("newsErrorMessage")).isEmpty());
        QCOMPARE(m_app.textOf(QStringLiteral("newsErrorMessage")),
                 listState()->property("feed").value<QObject *>()->property("errorMessage").toString());
        QCOMPARE(m_app.labelOf(QStringLiteral("newsErrorRetry")), QStringLiteral("Повторить"));
        QVERIFY(!m_app.item(QStringLiteral("newsCardList")));

        // The error stays while the list is read again.
        server()->clearFaults();
        standin::Fault slow;
        slow.pathPrefix = QStringLiteral("/directus/items/news");
        slow.delay = std::chrono::milliseconds(400);
        server()->setFault(slow);
        QVERIFY(m_app.click(QStringLiteral("newsErrorRetry")));
        QTest::qWait(150);
        QCOMPARE(status(), ListStatus::Error);
        QTRY_COMPARE_WITH_TIMEOUT(status(), ListStatus::List, 15000);
        QCOMPARE(sorted(shownIds()), publishedIds());

        // A filter whose every request fails says so, with "Повторить", rather than "no news".
        server()->clearFaults();
        server()->setFault(broken);
        QVERIFY(m_app.click(QStringLiteral("newsChipFeatured")));
        QTRY_COMPARE_WITH_TIMEOUT(status(), ListStatus::Error, 15000);
        QCOMPARE(m_app.textOf(QStringLiteral("newsErrorMessage")),
                 QStringLiteral("Не удалось получить данные с сервера БД"));
        QVERIFY(!m_app.item(QStringLiteral("newsListEmpty")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("news_list_filter_failed")).isEmpty());
        server()->clearFaults();
        QVERIFY(m_app.click(QStringLiteral("newsErrorRetry")));
        QTRY_COMPARE_WITH_TIMEOUT(status(), ListStatus::List, 15000);
        QVERIFY(m_app.item(QStringLiteral("newsChipFeatured"))->property("checked").toBool());
    }

    // One item: its texts, the actions card, the linked event, one usage event per screen.
    void detail()
    {
        QVERIFY(openList());
        QTRY_COMPARE(status(), ListStatus::List);
        const QString id = QStringLiteral("1");
        QTRY_VERIFY(m_app.item(QStringLiteral("newsCard_") + id));
        auto *site = static_cast<standin::SiteApiModule *>(server()->moduleAt(QStringLiteral("/api")));
        const int eventsBefore = int(site->analyticsEvents().size());
        QVERIFY(m_app.click(QStringLiteral("newsCard_") + id));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/news/1"));
        QVERIFY(m_app.settledScreen(QStringLiteral("newsDetailScreen")));
        QTRY_COMPARE(detailStatus(), DetailStatus::Item);

        const QJsonObject row = demoRow(id);
        QCOMPARE(m_app.textOf(QStringLiteral("newsDetailTitle")), text(row, "title"));
        QVERIFY(!m_app.textOf(QStringLiteral("newsDetailMeta")).isEmpty());
        QCOMPARE(m_app.textOf(QStringLiteral("newsDetailActionsHeading")), QStringLiteral("Действия"));
        QCOMPARE(m_app.item(QStringLiteral("newsDetailEventAction"))->property("title").toString(),
                 QStringLiteral("Связанное событие"));
        QVERIFY(!m_app.item(QStringLiteral("newsDetailEditAction")));
        QVERIFY(bodyPlainText().contains(QStringLiteral("Регистрация открыта")));
        QVERIFY(!bodyPlainText().contains(QLatin1Char('#')));
        QVERIFY(m_app.item(QStringLiteral("newsDetailCover")));
        QTRY_COMPARE(m_app.item(QStringLiteral("newsDetailCover"))->property("imageStatus").toInt(), 1);
        QTRY_VERIFY2(m_app.cornersShowBackground(
                         m_app.findVisible(m_app.item(QStringLiteral("newsDetailCover")), QStringLiteral("newsImage"))),
                     qPrintable(m_app.error()));
        QTest::qWait(300);
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("news_detail")).isEmpty());

        QTRY_COMPARE(int(site->analyticsEvents().size()), eventsBefore + 1);
        const QJsonObject event = site->analyticsEvents().last().toObject();
        QCOMPARE(event.value(QStringLiteral("event_name")).toString(), QStringLiteral("news_view"));
        QCOMPARE(event.value(QStringLiteral("properties")).toObject().value(QStringLiteral("news_id")).toString(), id);

        // Pull-to-refresh reads again and reports nothing more.
        QSignalSpy refreshed(detailState(), SIGNAL(refreshingChanged()));
        QMetaObject::invokeMethod(detailState(), "refresh");
        QTRY_VERIFY(!detailState()->property("refreshing").toBool() && refreshed.count() >= 2);
        QTest::qWait(300);
        QCOMPARE(int(site->analyticsEvents().size()), eventsBefore + 1);
        // The same by the mouse: the content pulled down from its top and let go refreshes it
        // (answered from the cache, as the item is there); a short pull does nothing.
        refreshed.clear();
        QVERIFY2(m_app.pullDown(QStringLiteral("newsDetailContent"), 60), qPrintable(m_app.error()));
        QTest::qWait(400);
        QCOMPARE(refreshed.count(), 0);
        QVERIFY2(m_app.pullDown(QStringLiteral("newsDetailContent")), qPrintable(m_app.error()));
        QTRY_VERIFY(refreshed.count() >= 2 && !detailState()->property("refreshing").toBool());
        QCOMPARE(int(site->analyticsEvents().size()), eventsBefore + 1);

        QVERIFY(m_app.click(QStringLiteral("newsDetailEventAction")));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/events/1"));

        // The revision line of an edited item.
        QVERIFY(openDetail(QStringLiteral("2")));
        QTRY_COMPARE(detailStatus(), DetailStatus::Item);
        QVERIFY(m_app.textOf(QStringLiteral("newsDetailRevision")).startsWith(QStringLiteral("ред.: ")));
    }

    // Bodies that are not there, items that are not there, titles too long and pictures that
    // do not load.
    void detailEdgeCases()
    {
        addNews(
            newsRow(QStringLiteral("200"), QStringLiteral("Без текста"), QStringLiteral("  "), QStringLiteral(" \n ")));
        addNews(newsRow(QStringLiteral("201"), QStringLiteral("Только анонс"), QStringLiteral("**Жирный** анонс"),
                        QString()));
        const QString longTitle = QString(QStringLiteral("Оченьдлинноеслово")).repeated(30);
        addNews(newsRow(QStringLiteral("202"), longTitle, QStringLiteral("Анонс"), QStringLiteral("Текст"),
                        QStringLiteral("00000000-0000-4000-8000-00000000dead")));

        QVERIFY(openDetail(QStringLiteral("200")));
        QTRY_COMPARE(detailStatus(), DetailStatus::Item);
        QCOMPARE(bodyPlainText().trimmed(), QStringLiteral("Нет текста."));
        QVERIFY(!m_app.item(QStringLiteral("newsDetailCover")));
        QVERIFY(m_app.item(QStringLiteral("newsDetailActions"))); // shown even without an action
        QVERIFY(!m_app.item(QStringLiteral("newsDetailEventAction")));

        QVERIFY(openDetail(QStringLiteral("201")));
        QTRY_COMPARE(detailStatus(), DetailStatus::Item);
        QCOMPARE(bodyPlainText().trimmed(), QStringLiteral("Жирный анонс"));

        // A long title wraps inside the screen; a picture that fails leaves nothing behind.
        QVERIFY(openDetail(QStringLiteral("202")));
        QTRY_COMPARE(detailStatus(), DetailStatus::Item);
        QQuickItem *title = m_app.item(QStringLiteral("newsDetailTitle"));
        QQuickItem *content = m_app.item(QStringLiteral("newsDetailContent"));
        QVERIFY(title->property("lineCount").toInt() > 1);
        QVERIFY(title->mapToItem(content, QPointF(title->width(), 0)).x() <= content->width());
        QVERIFY(title->property("contentWidth").toReal() <= title->width() + 1);
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("newsDetailCover")), 10000);

        // In the list the same item keeps to its card: an empty square, a cut title.
        QVERIFY(openList());
        QTRY_COMPARE(status(), ListStatus::List);
        QMetaObject::invokeMethod(listState(), "chooseAuthor", Q_ARG(QString, QStringLiteral("Редакция")));
        const auto thumbStatus = [this] {
            QQuickItem *c = m_app.item(QStringLiteral("newsCard_202"));
            QQuickItem *thumb = c ? m_app.findVisible(c, QStringLiteral("newsCardThumb")) : nullptr;
            return thumb ? thumb->property("imageStatus").toInt() : -1;
        };
        QTRY_COMPARE_WITH_TIMEOUT(thumbStatus(), 3 /* Image.Error */, 10000);
        QPointer<QQuickItem> card = m_app.item(QStringLiteral("newsCard_202"));
        QQuickItem *list = m_app.item(QStringLiteral("newsCardList"));
        QVERIFY(card->width() <= list->width());
        QQuickItem *cardTitle = m_app.findVisible(card, QStringLiteral("newsCardTitle"));
        // Cut by its lines or, past a few hundred characters, already where it was read.
        QVERIFY(cardTitle->property("truncated").toBool()
                || cardTitle->property("text").toString().endsWith(QChar(0x2026)));
        QVERIFY(cardTitle->mapToItem(card, QPointF(cardTitle->width(), 0)).x() <= card->width());
        QQuickItem *thumb = m_app.findVisible(card, QStringLiteral("newsCardThumb"));
        QVERIFY(m_app.findVisible(thumb, QStringLiteral("newsImagePlaceholder")));
        QVERIFY(!m_app.findVisible(thumb, QStringLiteral("newsImage")));
        QVERIFY(qFuzzyCompare(thumb->width(), 88.0) && qFuzzyCompare(thumb->height(), 88.0));

        // Offline, an item that is not cached says so rather than "not found".
        m_app.connectivity().setReport({network::ConnectionKind::None});
        QVERIFY(openDetail(QStringLiteral("888888")));
        QTRY_COMPARE(detailStatus(), DetailStatus::Error);
        QCOMPARE(m_app.textOf(QStringLiteral("newsDetailError")),
                 QStringLiteral("Нет сети, а эта новость не сохранена на устройстве. Подключитесь к интернету и "
                                "откройте её ещё раз."));
        QVERIFY(!m_app.item(QStringLiteral("newsDetailMissingText")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("news_detail_offline")).isEmpty());
        // Back online, "Повторить" reads the item again: nobody published it.
        m_app.connectivity().setReport({network::ConnectionKind::Wifi});
        QVERIFY2(m_app.click(QStringLiteral("retryButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("newsDetailMissingText")));
        QVERIFY(!m_app.item(QStringLiteral("newsDetailError")));

        // An id nobody published.
        QVERIFY(openList());
        m_app.router()->push(QStringLiteral("/news/999999"));
        QVERIFY(m_app.settledScreen(QStringLiteral("newsDetailScreen")));
        QTRY_COMPARE(detailStatus(), DetailStatus::Missing);
        QCOMPARE(m_app.textOf(QStringLiteral("newsDetailMissingText")),
                 QStringLiteral("Новость не найдена или не опубликована."));
        QCOMPARE(m_app.labelOf(QStringLiteral("newsDetailBack")), QStringLiteral("Назад"));
        QVERIFY(m_app.click(QStringLiteral("newsDetailBack")));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/news"));
    }

    // Tapped links: the three schemes go to the desktop (a refusal says so); anything else is
    // named in a snack bar; an empty target does nothing.
    void links_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("openSucceeds");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("snackBar");
        QTest::newRow("https") << "https://brakmoor.example/news?id=1" << true << "https://brakmoor.example/news?id=1"
                               << "";
        QTest::newRow("mailto") << "mailto:press@brakmoor.example" << true << "mailto:press@brakmoor.example"
                                << "";
        QTest::newRow("refused") << "http://brakmoor.example/" << false << "http://brakmoor.example/"
                                 << "Не удалось открыть ссылку";
        QTest::newRow("other scheme") << "ftp://files.brakmoor.example/a.zip" << true << ""
                                      << "Ссылка не поддерживается: ftp://files.brakmoor.example/a.zip";
        QTest::newRow("script") << "javascript:alert(1)" << true << ""
                                << "Ссылка не поддерживается: javascript:alert(1)";
        QTest::newRow("bare host") << "brakmoor.example" << true << ""
                                   << "Ссылка не поддерживается: brakmoor.example";
        QTest::newRow("relative") << "/news/2" << true << ""
                                  << "Ссылка не поддерживается: /news/2";
        QTest::newRow("empty") << "" << true << ""
                               << "";
    }
    void links()
    {
        QFETCH(QString, target);
        QFETCH(bool, openSucceeds);
        QFETCH(QString, opened);
        QFETCH(QString, snackBar);
        if (m_app.router()->location() != QLatin1String("/news/6") || !m_app.item(QStringLiteral("newsMarkdownBody"))) {
            QVERIFY(openDetail(QStringLiteral("6")));
        }
        QTRY_COMPARE(detailStatus(), DetailStatus::Item);
        QQuickItem *body = m_app.item(QStringLiteral("newsMarkdownBody"));
        QVERIFY(body);
        // The bare address of this body was made a link.
        QVERIFY(body->property("text").toString().contains(QStringLiteral("href=\"https://")));

        m_app.clearSnackBars();
        m_links->succeeds = openSucceeds;
        QVERIFY(QMetaObject::invokeMethod(body, "linkActivated", Q_ARG(QString, target)));
        QTest::qWait(100);
        QCOMPARE(m_links->opened.isEmpty() ? QString() : m_links->opened.last().toString(QUrl::FullyEncoded), opened);
        QCOMPARE(m_app.snackBar(), snackBar);
    }

    // An author gets the publish button over the list and the edit action on an item.
    void authorActions()
    {
        signInAs(kAuthor);
        QVERIFY(openList());
        QTRY_VERIFY(m_app.item(QStringLiteral("publishingActionBar")));
        QCOMPARE(m_app.textOf(QStringLiteral("publishingActionLabel")), QStringLiteral("Опубликовать новость"));
        QVERIFY(m_app.click(QStringLiteral("publishingActionButton")));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/publishing/compose/news"));

        QVERIFY(openDetail(QStringLiteral("3")));
        QTRY_COMPARE(detailStatus(), DetailStatus::Item);
        QTRY_VERIFY(m_app.item(QStringLiteral("newsDetailEditAction")));
        QCOMPARE(m_app.item(QStringLiteral("newsDetailEditAction"))->property("title").toString(),
                 QStringLiteral("Править"));
        QVERIFY(!m_app.item(QStringLiteral("newsDetailEventAction")));
        QVERIFY(m_app.click(QStringLiteral("newsDetailEditAction")));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/publishing/compose/news?id=3"));

        signInAs(kMember);
        QVERIFY(openDetail(QStringLiteral("3")));
        QTRY_COMPARE(detailStatus(), DetailStatus::Item);
        QTest::qWait(300);
        QVERIFY(!m_app.item(QStringLiteral("newsDetailEditAction")));
    }
};

VERTA_TEST_CLASS(TstNewsScreens)
#include "tst_news_screens.moc"
