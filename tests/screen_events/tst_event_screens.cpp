#include <QtTest>

#include "applications_module.h"
#include "directus_module.h"
#include "app/app_services.h"
#include "core/cache/directus_list_cache.h"
#include "core/network/connectivity_source.h"
#include "features/events/data/events_providers.h"
#include "screens/events/controllers/event_detail_screen_state.h"
#include "features/favorites/data/favorites_providers.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "platform/launcher/url_launcher.h"
#include "platform/router/navigation_router.h"
#include "standin_server.h"

#include "app_window_fixture.h"
#include "platform_fakes.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrlQuery>

using namespace verta;
using namespace std::chrono_literals;
using testing::AppWindowFixture;

namespace {
const QString kMember = QStringLiteral("maria.ivanova@example.com");
}

// The event catalogue, an event and its application form in the running window against the
// stand-in, driven by mouse, wheel and keys: segments and the favourites filter, the star, the
// catalogue offline from the cache, the event's facts, gallery viewer, participants and contact,
// and filling and sending an application prefilled from the profile.
class TstEventScreens : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;
    std::shared_ptr<testing::RecordingUrlOpener> m_links = std::make_shared<testing::RecordingUrlOpener>();
    QList<QUrl> &m_opened = m_links->opened;

    standin::StandinServer *server() const { return m_app.server(); }
    void click(const QString &name) { QVERIFY2(m_app.click(name), qPrintable(m_app.error())); }
    void settled(const QString &name) { QVERIFY2(m_app.settledScreen(name), qPrintable(m_app.error())); }
    bool shown(const QString &name) const
    {
        QQuickItem *i = m_app.item(name);
        return i && i->isVisible();
    }
    QString textIn(const QString &parent, const QString &child) const
    {
        QQuickItem *p = m_app.item(parent);
        QQuickItem *c = p ? m_app.findVisible(p, child) : nullptr;
        return c ? c->property("text").toString() : QStringLiteral("<%1/%2 not shown>").arg(parent, child);
    }
    void openCatalogue()
    {
        m_app.clearSnackBars();
        m_app.router()->go(QStringLiteral("/home"));
        settled(QStringLiteral("routerPage"));
        m_app.router()->go(QStringLiteral("/events"));
        settled(QStringLiteral("eventsListScreen"));
        // The list is made once the catalogue's answer is shown, which may come after the screen.
        QTRY_VERIFY([this] {
            QQuickItem *list = m_app.item(QStringLiteral("eventsCardList"));
            return list && list->property("count").toInt() > 0;
        }());
    }
    // Whether the catalogue shows the card of `id`: the list is wheeled from its top to its end
    // until the card comes into view (the card then stays in view).
    bool cardListed(const QString &id)
    {
        QQuickItem *list = m_app.item(QStringLiteral("eventsCardList"));
        if (!list || !list->isVisible())
            return false;
        const QString name = QStringLiteral("eventCard_") + id;
        for (int up = 0; up < 30 && !list->property("atYBeginning").toBool(); ++up) {
            m_app.wheel(list, -5);
            QTest::qWait(60);
        }
        for (int step = 0; step < 60; ++step) {
            QTest::qWait(80);
            QQuickItem *card = m_app.item(name);
            if (card && card->isVisible()) {
                const QRectF r = card->mapRectToItem(list, QRectF(0, 0, card->width(), card->height()));
                const QPointF centre = r.center();
                if (centre.y() > 0 && centre.y() < list->height())
                    return true;
            }
            if (list->property("atYEnd").toBool() && step > 0 && !list->property("moving").toBool())
                return false;
            m_app.wheel(list, 1);
        }
        return false;
    }

    // Wheels the event page until `name` lies inside the window.
    bool bringIntoView(const QString &name)
    {
        QQuickItem *body = m_app.item(QStringLiteral("eventDetailBody"));
        for (int up = 0; up < 30 && body && !body->property("atYBeginning").toBool(); ++up) {
            m_app.wheel(body, -5);
            QTest::qWait(60);
        }
        for (int step = 0; step < 40 && body; ++step) {
            QQuickItem *target = m_app.item(name);
            if (target) {
                const QRectF r = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
                if (r.top() >= 56 && r.bottom() <= m_app.window()->height())
                    return true;
            }
            m_app.wheel(body, 2);
            QTest::qWait(80);
        }
        return false;
    }
    // Whether the picture inside `holder` has loaded and keeps its placeholder's rounded corners.
    bool roundedPicture(const QString &holder)
    {
        QQuickItem *h = m_app.item(holder);
        QQuickItem *picture = h ? m_app.findVisible(h, QStringLiteral("image")) : nullptr;
        return picture && picture->property("status").toInt() == 1 /* Image.Ready */
               && m_app.cornersShowBackground(picture);
    }
    // Nothing cached (an empty catalogue takes the place of the cached one), and the content
    // server answering 503 to everything.
    void failTheContentServerWithNothingCached()
    {
        const auto store = m_app.services()->container().read(prefs::preferenceStoreProvider);
        store->setString(cache::DirectusListCache::kEventsKey, QStringLiteral("[]"));
        const cache::DirectusListCache emptied(store);
        QCOMPARE(emptied.loadEventsJson(), std::optional<QList<QJsonObject>>(QList<QJsonObject>()));
        standin::Fault down;
        down.pathPrefix = QStringLiteral("/directus");
        down.status = 503;
        server()->setFault(down);
    }
    void signInAs(const QString &email)
    {
        m_app.signOut();
        QVERIFY2(m_app.signIn(email), qPrintable(m_app.error()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.start(QStringLiteral("ru"), {launcher::urlOpenerProvider.overrideWithValue(m_links)}),
                 qPrintable(m_app.error()));
        QVERIFY2(m_app.signIn(kMember), qPrintable(m_app.error()));
    }
    void cleanupTestCase() { m_app.stop(); }
    void init()
    {
        server()->reset();
        server()->clearFaults();
        m_app.connectivity().setReport({network::ConnectionKind::Wifi});
        m_opened.clear();
    }

    // The segments filter the cards (an event running today is under "Все" only); "Моё
    // избранное" keeps the member's favourites, and with no favourite in a segment the bar stays
    // with the note and without the chip; the star adds a favourite on the server.
    void catalogueSegmentsAndFavourites()
    {
        openCatalogue();
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Каталог событий"));
        QVERIFY(cardListed(QStringLiteral("4")));
        QCOMPARE(textIn(QStringLiteral("eventCard_4"), QStringLiteral("eventCardStatus")),
                 QStringLiteral("Проводится"));
        QVERIFY(cardListed(QStringLiteral("6")));
        QCOMPARE(textIn(QStringLiteral("eventCard_6"), QStringLiteral("eventCardDates")),
                 QStringLiteral("Даты уточняются"));
        QVERIFY(m_app.findVisible(m_app.item(QStringLiteral("eventCard_6")), QStringLiteral("eventCardThirdParty")));
        QVERIFY(cardListed(QStringLiteral("1")));
        QTRY_COMPARE(m_app.item(QStringLiteral("eventCard_1"))->property("favorite").toBool(), true);
        QTRY_VERIFY2(roundedPicture(QStringLiteral("eventCard_1")), qPrintable(m_app.error())); // the fitted logo
        QVERIFY(m_app.checkLayout(QStringLiteral("eventsListScreen")));
        QTest::qWait(300);
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("events_catalogue")).isEmpty());

        click(QStringLiteral("eventsSegment_1"));
        QTest::qWait(200);
        QVERIFY(!cardListed(QStringLiteral("4")));
        QVERIFY(cardListed(QStringLiteral("1")));
        QVERIFY(m_app.item(QStringLiteral("eventsSegment_1"))->property("checked").toBool());
        click(QStringLiteral("eventsSegment_1")); // the chosen chip stays chosen
        QVERIFY(m_app.item(QStringLiteral("eventsSegment_1"))->property("checked").toBool());

        click(QStringLiteral("eventsFavoritesChip"));
        QTest::qWait(200);
        QVERIFY(!cardListed(QStringLiteral("2")));
        QVERIFY(cardListed(QStringLiteral("1")));
        click(QStringLiteral("eventsSegment_2"));
        QTRY_VERIFY(shown(QStringLiteral("eventsSegmentEmpty")));
        QCOMPARE(m_app.textOf(QStringLiteral("eventsSegmentEmpty")),
                 QStringLiteral("В этом разделе пока нет мероприятий. Выберите другой фильтр."));
        QVERIFY(shown(QStringLiteral("eventsSegmentBar")));
        QVERIFY(!shown(QStringLiteral("eventsFavoritesChip")));
        click(QStringLiteral("eventsSegment_0"));
        QTRY_VERIFY(shown(QStringLiteral("eventsFavoritesChip")));
        click(QStringLiteral("eventsFavoritesChip"));
        QTest::qWait(200);
        QVERIFY(cardListed(QStringLiteral("2")));

        // The star of event 2: added on the server, then the card follows the re-read ids.
        QQuickItem *star =
            m_app.findVisible(m_app.item(QStringLiteral("eventCard_2")), QStringLiteral("eventCardStar"));
        QVERIFY(star);
        QCOMPARE(star->property("iconName").toString(), QStringLiteral("star_border"));
        QVERIFY2(m_app.clickItem(star, QStringLiteral("eventCardStar")), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.item(QStringLiteral("eventCard_2"))->property("favorite").toBool(), true);
        const auto posts = server()->requests("POST", "/api/me/favorites");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(posts.first().body).object().value("entity_id").toString(),
                 QStringLiteral("2"));
    }

    // Offline with the content server down: the cached catalogue with its banner and the time of
    // the cache; "Повторить" reads again.
    void catalogueOfflineFromCache()
    {
        openCatalogue();
        standin::Fault down;
        down.pathPrefix = QStringLiteral("/directus");
        down.status = 503;
        server()->setFault(down);
        m_app.connectivity().setReport({network::ConnectionKind::None});
        openCatalogue();
        QTRY_VERIFY(shown(QStringLiteral("eventsOfflineBanner")));
        const QString banner = m_app.textOf(QStringLiteral("eventsOfflineText"));
        QVERIFY2(
            QRegularExpression(QStringLiteral("^Показан сохранённый каталог \\(\\d\\d\\.\\d\\d \\d\\d:\\d\\d\\)\\. "
                                              "Подключитесь к сети для обновления\\.$"))
                .match(banner)
                .hasMatch(),
            qPrintable(banner));
        QVERIFY(cardListed(QStringLiteral("4")));
        QVERIFY(m_app.checkLayout(QStringLiteral("eventsListScreen")));
        click(QStringLiteral("eventsOfflineRetry"));
        QTest::qWait(300);
        QVERIFY(cardListed(QStringLiteral("1")));
        server()->clearFaults();
        m_app.connectivity().setReport({network::ConnectionKind::Wifi});
        QTRY_VERIFY(!shown(QStringLiteral("eventsOfflineBanner")));
    }

    // An event deleted on the content server leaves the catalogue at the member's next pull to
    // refresh, and leaves the saved catalogue too.
    void deletedEventLeavesTheCatalogue()
    {
        openCatalogue();
        QVERIFY(cardListed(QStringLiteral("4")));
        const int cards = m_app.item(QStringLiteral("eventsCardList"))->property("count").toInt();
        QJsonArray kept;
        for (const QJsonValue &row : server()->collection(QStringLiteral("events")))
            if (cache::DirectusListCache::rowId(row.toObject()) != QLatin1String("4"))
                kept.append(row);
        server()->setCollection(QStringLiteral("events"), kept);
        QVERIFY2(m_app.pullDown(QStringLiteral("eventsCardList")), qPrintable(m_app.error()));
        const auto store = m_app.services()->container().read(prefs::preferenceStoreProvider);
        const auto cachedIds = [&store] {
            QStringList ids;
            for (const QJsonObject &row :
                 cache::DirectusListCache(store).loadEventsJson().value_or(QList<QJsonObject>()))
                ids.append(cache::DirectusListCache::rowId(row));
            return ids;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!cachedIds().contains(QStringLiteral("4")), 10000);
        QVERIFY(cachedIds().contains(QStringLiteral("1")));
        QTRY_COMPARE(m_app.item(QStringLiteral("eventsCardList"))->property("count").toInt(), cards - 1);
        QVERIFY(!cardListed(QStringLiteral("4")));
        QVERIFY(cardListed(QStringLiteral("1")));
    }

    // A public role that may not read the contact e-mails: the content server refuses the named
    // field lists, and the event's page still opens from its card, read with every column it may
    // see.
    void eventWithFieldsThePublicMayNotRead()
    {
        openCatalogue();
        QVERIFY(cardListed(QStringLiteral("1")));
        QStringList readable;
        for (const QJsonValue &row : server()->collection(QStringLiteral("events")))
            for (const QString &key : row.toObject().keys())
                if (!readable.contains(key) && key != QLatin1String("notification_emails"))
                    readable.append(key);
        server()->directus()->setPublicFields(QStringLiteral("events"), readable);
        click(QStringLiteral("eventCard_1"));
        settled(QStringLiteral("eventDetailScreen"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("eventDetailTitle")),
                     QStringLiteral("Степной марафон «Капчагай-2027»"));
        QVERIFY(!shown(QStringLiteral("eventDetailMissing")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("event_detail_fields_hidden")).isEmpty());
    }

    // An event from its card: the facts, the actions, the gallery in the full-screen viewer (keys
    // and wheel), the participants, the question by e-mail; then the application form, filled
    // from the profile and by keyboard, sent, and the page closed.
    void eventAndApplication()
    {
        openCatalogue();
        QVERIFY(cardListed(QStringLiteral("1")));
        click(QStringLiteral("eventCard_1"));
        settled(QStringLiteral("eventDetailScreen"));
        QCOMPARE(m_app.router()->location(), QStringLiteral("/events/1"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("eventDetailTitle")),
                     QStringLiteral("Степной марафон «Капчагай-2027»"));
        QVERIFY(shown(QStringLiteral("eventDetailFeaturedStar")));
        QCOMPARE(m_app.textOf(QStringLiteral("eventDetailRegistration")), QStringLiteral("Регистрация: открыта"));
        QVERIFY(
            m_app.textOf(QStringLiteral("eventDetailDeadline")).startsWith(QStringLiteral("Дедлайн регистрации: ")));
        QVERIFY(shown(QStringLiteral("eventActionMap")));
        QVERIFY(!shown(QStringLiteral("eventActionEdit")));
        QTRY_VERIFY(shown(QStringLiteral("participant_2")));
        QCOMPARE(textIn(QStringLiteral("participant_0"), QStringLiteral("participantName")),
                 QStringLiteral("Алексей Смирнов"));
        QCOMPARE(textIn(QStringLiteral("participant_0"), QStringLiteral("participantSubtitle")),
                 QStringLiteral("Группа: ТР-2 · Статус: Принята"));
        QVERIFY(shown(QStringLiteral("eventWinnersPodium")));
        QTRY_VERIFY(shown(QStringLiteral("eventGalleryImage_2")));
        // The gallery's pictures and the participants arrive one by one: the page is looked at
        // once they have settled in place.
        QTRY_VERIFY2(m_app.checkLayout(QStringLiteral("eventDetailScreen")), qPrintable(m_app.error()));
        QVERIFY(bringIntoView(QStringLiteral("eventGalleryImage_0")));
        QTRY_VERIFY2(roundedPicture(QStringLiteral("eventGalleryImage_0")), qPrintable(m_app.error()));
        QTest::qWait(300);
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("event_detail")).isEmpty());

        click(QStringLiteral("eventGalleryImage_0"));
        QTRY_VERIFY(shown(QStringLiteral("eventGalleryViewer")));
        QCOMPARE(m_app.textOf(QStringLiteral("eventGalleryViewerCounter")), QStringLiteral("1 / 3"));
        m_app.keyClick(Qt::Key_Right);
        QCOMPARE(m_app.textOf(QStringLiteral("eventGalleryViewerCounter")), QStringLiteral("2 / 3"));
        m_app.wheel(m_app.item(QStringLiteral("eventGalleryViewer")), 1);
        QTRY_COMPARE(m_app.textOf(QStringLiteral("eventGalleryViewerCounter")), QStringLiteral("3 / 3"));
        m_app.keyClick(Qt::Key_Left);
        QCOMPARE(m_app.textOf(QStringLiteral("eventGalleryViewerCounter")), QStringLiteral("2 / 3"));
        QTest::qWait(300);
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("event_gallery_viewer")).isEmpty());
        m_app.keyClick(Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("eventGalleryViewer")));

        click(QStringLiteral("eventActionAsk"));
        QTRY_COMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first().scheme(), QStringLiteral("mailto"));
        QCOMPARE(m_opened.first().path(), QStringLiteral("race@brakmoor.example"));
        const QUrlQuery mail(m_opened.first());
        QCOMPARE(mail.queryItemValue("subject", QUrl::FullyDecoded),
                 QStringLiteral("Вопрос по мероприятию: Степной марафон «Капчагай-2027»"));
        QCOMPARE(mail.queryItemValue("body", QUrl::FullyDecoded), QStringLiteral("Здравствуйте,\n\n"));

        click(QStringLiteral("eventDetailApply"));
        settled(QStringLiteral("electronicApplicationScreen"));
        QCOMPARE(m_app.router()->location(), QStringLiteral("/events/1/application"));
        QTRY_VERIFY(shown(QStringLiteral("applicationField_applicant_name")));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Подставлены данные из личного кабинета (4 полей). Проверьте и "
                                                      "дополните при необходимости."));
        QCOMPARE(m_app.textOf(QStringLiteral("applicationField_applicant_name")), QStringLiteral("Иванова Мария"));
        QVERIFY2(m_app.type(QStringLiteral("applicationField_scoring_group"), QStringLiteral("ТР-1")),
                 qPrintable(m_app.error()));
        QVERIFY2(m_app.type(QStringLiteral("applicationField_crew_size"), QStringLiteral("2")),
                 qPrintable(m_app.error()));
        QVERIFY2(m_app.type(QStringLiteral("applicationField_comment"), QStringLiteral("Экипаж из двух человек")),
                 qPrintable(m_app.error()));
        QVERIFY(m_app.checkLayout(QStringLiteral("electronicApplicationScreen")));
        QTest::qWait(300);
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("application_form")).isEmpty());

        // Refused once: the text shows above the boxes and the typed texts stay.
        standin::Fault refused;
        refused.method = "POST";
        refused.pathPrefix = QStringLiteral("/api/applications/v1");
        refused.status = 409;
        refused.body = QByteArray(R"({"error":"duplicate"})");
        refused.times = 1;
        server()->setFault(refused);
        click(QStringLiteral("applicationSend"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("applicationError")),
                     QStringLiteral("Не удалось отправить заявку: HTTP 409 duplicate"));
        QCOMPARE(m_app.textOf(QStringLiteral("applicationField_scoring_group")), QStringLiteral("ТР-1"));

        click(QStringLiteral("applicationSend"));
        settled(QStringLiteral("eventDetailScreen"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Заявка отправлена."));
        const QJsonArray stored = standin::ApplicationsModule::of(*server())->applications();
        QCOMPARE(stored.size(), 1);
        const QJsonObject data = stored.first().toObject().value("form_data").toObject();
        QCOMPARE(data.value("scoring_group").toString(), QStringLiteral("ТР-1"));
        QCOMPARE(data.value("crew_size").toString(), QStringLiteral("2"));
        QCOMPARE(data.value("comment").toString(), QStringLiteral("Экипаж из двух человек"));
        QCOMPARE(data.value("applicant_city").toString(), QStringLiteral("Астана"));
    }

    // An application form whose event cannot be read: its text in words a member reads, and
    // "Назад", the error view's only way on; the form opened again reads it again.
    void applicationLoadFailureAndBack()
    {
        standin::Fault down;
        down.method = "GET";
        down.pathPrefix = QStringLiteral("/api/applications/v1");
        down.status = 503;
        down.times = 1;
        server()->setFault(down);
        m_app.router()->go(QStringLiteral("/events/1"));
        settled(QStringLiteral("eventDetailScreen"));
        m_app.router()->go(QStringLiteral("/events/1/application"));
        settled(QStringLiteral("electronicApplicationScreen"));
        QTRY_VERIFY(shown(QStringLiteral("applicationFailed")));
        const QString text = m_app.textOf(QStringLiteral("applicationFailedText"));
        QVERIFY(!text.isEmpty());
        QVERIFY2(!text.contains(QStringLiteral("http")), qPrintable(text));
        QVERIFY(!shown(QStringLiteral("applicationRetry")));
        QVERIFY(m_app.checkLayout(QStringLiteral("electronicApplicationScreen")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("application_load_failed")).isEmpty());
        click(QStringLiteral("applicationBack"));
        QTRY_VERIFY(!shown(QStringLiteral("applicationFailed")));
        m_app.router()->go(QStringLiteral("/events/1/application"));
        settled(QStringLiteral("electronicApplicationScreen"));
        QTRY_VERIFY(shown(QStringLiteral("applicationField_applicant_name")));
        server()->clearFaults();
    }

    // What a member typed into an application stays on this computer for them, across
    // sign-out, and never reaches the next member to sign in here: their form is prefilled from
    // their own profile, with nothing of the first member's.
    void applicationFormOfTheNextMember()
    {
        const auto back = qScopeGuard([this] { signInAs(kMember); });
        m_app.router()->go(QStringLiteral("/events/1/application"));
        settled(QStringLiteral("electronicApplicationScreen"));
        QTRY_VERIFY(shown(QStringLiteral("applicationField_comment")));
        QCOMPARE(m_app.textOf(QStringLiteral("applicationField_applicant_name")), QStringLiteral("Иванова Мария"));
        QVERIFY2(m_app.type(QStringLiteral("applicationField_comment"), QStringLiteral("Черновик Марии")),
                 qPrintable(m_app.error()));
        m_app.router()->go(QStringLiteral("/home")); // the form keeps the draft as it closes

        signInAs(QStringLiteral("ekaterina.popova@example.com"));
        m_app.router()->go(QStringLiteral("/events/1/application"));
        settled(QStringLiteral("electronicApplicationScreen"));
        QTRY_VERIFY(shown(QStringLiteral("applicationField_comment")));
        QCOMPARE(m_app.textOf(QStringLiteral("applicationField_comment")), QString());
        QCOMPARE(m_app.textOf(QStringLiteral("applicationField_applicant_name")), QStringLiteral("Попова Екатерина"));
        QCOMPARE(m_app.textOf(QStringLiteral("applicationField_applicant_city")), QStringLiteral("Шымкент"));
        m_app.router()->go(QStringLiteral("/home"));

        // And the first member finds the draft again after signing in once more.
        signInAs(kMember);
        m_app.router()->go(QStringLiteral("/events/1/application"));
        settled(QStringLiteral("electronicApplicationScreen"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("applicationField_comment")), QStringLiteral("Черновик Марии"));
        m_app.router()->go(QStringLiteral("/home"));
    }

    // Online, the content server failing and nothing cached: the error view with the server's
    // text and "Повторить", which reads again once the server answers.
    void catalogueOnlineLoadFailure()
    {
        failTheContentServerWithNothingCached();
        m_app.router()->go(QStringLiteral("/home"));
        settled(QStringLiteral("routerPage"));
        m_app.router()->go(QStringLiteral("/events"));
        settled(QStringLiteral("eventsListScreen"));
        QTRY_VERIFY(shown(QStringLiteral("eventsErrorView")));
        QCOMPARE(m_app.textOf(QStringLiteral("eventsErrorTitle")), QStringLiteral("Не удалось загрузить события"));
        QVERIFY(shown(QStringLiteral("eventsErrorCloudIcon")));
        QVERIFY(!m_app.textOf(QStringLiteral("eventsErrorMessage")).isEmpty());
        QVERIFY(!shown(QStringLiteral("eventsOfflineBanner")));
        QVERIFY(m_app.checkLayout(QStringLiteral("eventsListScreen")));
        QTest::qWait(200);
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("events_load_failure")).isEmpty());

        server()->clearFaults();
        click(QStringLiteral("eventsErrorRetry"));
        QTRY_VERIFY(!shown(QStringLiteral("eventsErrorView")));
        QTRY_VERIFY(m_app.item(QStringLiteral("eventsCardList"))->property("count").toInt() > 0);
    }

    // The application's event picker over the same failure: its error, and "Повторить" reads the
    // catalogue again once the server answers.
    void pickerLoadFailure()
    {
        failTheContentServerWithNothingCached();
        m_app.services()->container().read(events::publishedDirectusEventsProvider)->reload();
        m_app.router()->go(QStringLiteral("/applications/pick-event"));
        settled(QStringLiteral("eventApplicationPickerScreen"));
        QTRY_VERIFY(m_app.textOf(QStringLiteral("pickerCentreText")).startsWith(QStringLiteral("Ошибка: ")));
        QVERIFY(!shown(QStringLiteral("pickerList")));
        server()->clearFaults();
        click(QStringLiteral("retryButton"));
        QTRY_VERIFY(shown(QStringLiteral("pickerList")));
        QVERIFY(!shown(QStringLiteral("pickerCentreText")));
    }

    // A catalogue without any event, as the content server lists it ({"data": []}), nothing
    // saved: the catalogue's own title and text, online and, once the connection drops, the
    // offline ones; a segment and the favourites chosen before change nothing (the catalogue is
    // empty, not the segment) and no segment bar is shown.
    void emptyCatalogue_data()
    {
        QTest::addColumn<bool>("filtered");
        QTest::newRow("as it opens") << false;
        QTest::newRow("with a segment and the favourites chosen") << true;
    }
    void emptyCatalogue()
    {
        QFETCH(bool, filtered);
        state::ProviderContainer &container = m_app.services()->container();
        if (filtered) {
            openCatalogue();
            click(QStringLiteral("eventsFavoritesChip"));
            click(QStringLiteral("eventsSegment_3"));
            QTRY_VERIFY(container.read(favorites::showOnlyMyFavoriteEventsProvider));
            QCOMPARE(container.read(events::eventCatalogSegmentProvider)->segment(),
                     events::EventCatalogSegment::archive);
        }
        server()->setCollection(QStringLiteral("events"), QJsonArray());
        const auto store = container.read(prefs::preferenceStoreProvider);
        store->setString(cache::DirectusListCache::kEventsKey, QStringLiteral("[]"));
        // The shared cache takes the entry when a cache is next made on the store.
        QCOMPARE(cache::DirectusListCache(store).loadEventsJson(),
                 std::optional<QList<QJsonObject>>(QList<QJsonObject>()));
        server()->clearRequests();
        m_app.router()->go(QStringLiteral("/home"));
        settled(QStringLiteral("routerPage"));
        m_app.router()->go(QStringLiteral("/events"));
        settled(QStringLiteral("eventsListScreen"));
        QTRY_VERIFY(shown(QStringLiteral("eventsCatalogEmpty")));
        QVERIFY(!server()->requests("GET", QStringLiteral("/directus/items/events")).isEmpty());
        QCOMPARE(m_app.textOf(QStringLiteral("eventsEmptyTitle")), QStringLiteral("Пока нет мероприятий"));
        QCOMPARE(m_app.textOf(QStringLiteral("eventsEmptyText")),
                 QStringLiteral("Проверьте подключение к сети или повторите позже."));
        for (const char *name : {"eventsErrorView", "eventsSegmentBar", "eventsSegmentEmpty", "eventsFavoritesChip",
                                 "eventsCardList", "eventsOfflineBanner"})
            QVERIFY2(!shown(QLatin1String(name)), name);
        QVERIFY2(m_app.checkLayout(QStringLiteral("eventsListScreen")), qPrintable(m_app.error()));
        QTest::qWait(200);
        const QString suffix = filtered ? QStringLiteral("_filtered") : QString();
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("events_catalogue_empty") + suffix).isEmpty());

        m_app.connectivity().setReport({network::ConnectionKind::None});
        QTRY_COMPARE(m_app.textOf(QStringLiteral("eventsEmptyTitle")), QStringLiteral("Нет сохранённого каталога"));
        QCOMPARE(m_app.textOf(QStringLiteral("eventsEmptyText")),
                 QStringLiteral("Подключитесь к сети и откройте каталог хотя бы раз — список сохранится для офлайна."));
        QVERIFY(!shown(QStringLiteral("eventsOfflineBanner")));
        QTest::qWait(200);
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("events_catalogue_empty_offline") + suffix).isEmpty());

        m_app.connectivity().setReport({network::ConnectionKind::Wifi});
        container.read(events::eventCatalogSegmentProvider)->setSegment(events::EventCatalogSegment::all);
        container.notifier(favorites::showOnlyMyFavoriteEventsProvider)->set(false);
    }

    // A read of the event that fails (the content server erring; offline with the event not
    // saved) shows why with "Повторить", not "Событие не найдено."; "Повторить" reads again.
    void eventReadFailures_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("text"); // empty: the server's failure, whatever its words
        QTest::newRow("server error") << false << QString();
        QTest::newRow("offline, not saved")
            << true
            << "Нет сети, и это мероприятие не сохранено на устройстве. Подключитесь к интернету и нажмите «Повторить».";
    }
    void eventReadFailures()
    {
        QFETCH(bool, offline);
        QFETCH(QString, text);
        const auto store = m_app.services()->container().read(prefs::preferenceStoreProvider);
        // Nothing saved: an empty list takes the place of the cached one.
        store->setString(cache::DirectusListCache::kEventsKey, QStringLiteral("[]"));
        QCOMPARE(cache::DirectusListCache(store).loadEventsJson(),
                 std::optional<QList<QJsonObject>>(QList<QJsonObject>()));
        standin::Fault down;
        down.pathPrefix = QStringLiteral("/directus");
        down.status = 500;
        server()->setFault(down);
        if (offline)
            m_app.connectivity().setReport({network::ConnectionKind::None});
        m_app.router()->go(QStringLiteral("/home"));
        settled(QStringLiteral("routerPage"));
        m_app.router()->go(QStringLiteral("/events/1"));
        settled(QStringLiteral("eventDetailScreen"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("eventDetailError")), 20000);
        QVERIFY(!shown(QStringLiteral("eventDetailMissing")));
        const QString shownText = textIn(QStringLiteral("eventDetailError"), QStringLiteral("errorMessage"));
        if (text.isEmpty())
            QVERIFY2(!shownText.isEmpty() && !shownText.startsWith(u'<'), qPrintable(shownText));
        else
            QCOMPARE(shownText, text);
        QVERIFY(m_app.checkLayout(QStringLiteral("eventDetailScreen")));
        QVERIFY(
            !m_app.saveScreenshot(offline ? QStringLiteral("event_read_offline") : QStringLiteral("event_read_failed"))
                 .isEmpty());

        server()->clearFaults();
        m_app.connectivity().setReport({network::ConnectionKind::Wifi});
        click(QStringLiteral("retryButton"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("eventDetailTitle")), 15000);
        QCOMPARE(m_app.textOf(QStringLiteral("eventDetailTitle")), QStringLiteral("Степной марафон «Капчагай-2027»"));
    }

    // An author has the "Править" row, which opens the event in the event composer; the event's
    // published news are listed and lead to their item; asking the organiser of an event without
    // any contact address says that none is given and opens nothing.
    void authorsEditRowNewsAndNoContact()
    {
        signInAs(QStringLiteral("ekaterina.popova@example.com"));
        const auto back = qScopeGuard([this] { signInAs(kMember); });
        m_app.router()->go(QStringLiteral("/events/1"));
        settled(QStringLiteral("eventDetailScreen"));
        QTRY_VERIFY(shown(QStringLiteral("eventActionEdit")));
        QTRY_VERIFY(shown(QStringLiteral("eventDetailNewsHeading")));
        QStringList titles;
        for (int i = 0; m_app.item(QStringLiteral("eventNews_%1").arg(i)); ++i)
            titles << m_app.item(QStringLiteral("eventNews_%1").arg(i))->property("title").toString();
        titles.sort();
        QCOMPARE(titles, (QStringList{QStringLiteral("Волонтёры на марафон: запись открыта"),
                                      QStringLiteral("Открыта регистрация на степной марафон «Капчагай-2027»")}));
        QVERIFY(bringIntoView(QStringLiteral("eventNews_0")));
        QVERIFY(m_app.checkLayout(QStringLiteral("eventDetailScreen")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("event_detail_author")).isEmpty());
        click(QStringLiteral("eventNews_0"));
        QTRY_VERIFY(m_app.router()->location().startsWith(QStringLiteral("/news/")));

        m_app.router()->go(QStringLiteral("/events/1"));
        settled(QStringLiteral("eventDetailScreen"));
        // The related news arrive after the event and move the rows below them.
        QTRY_VERIFY(shown(QStringLiteral("eventDetailNewsHeading")));
        QTRY_VERIFY(shown(QStringLiteral("eventActionEdit")));
        QVERIFY(bringIntoView(QStringLiteral("eventActionEdit")));
        click(QStringLiteral("eventActionEdit"));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/publishing/compose/event?id=1"));

        m_app.clearSnackBars();
        m_app.router()->go(QStringLiteral("/events/11"));
        settled(QStringLiteral("eventDetailScreen"));
        QTRY_VERIFY(shown(QStringLiteral("eventActionAsk")));
        QVERIFY(bringIntoView(QStringLiteral("eventActionAsk")));
        click(QStringLiteral("eventActionAsk"));
        QTRY_COMPARE(m_app.snackBar(),
                     QStringLiteral("Не указан email для заявок и вопросов. При публикации мероприятия укажите поле в "
                                    "форме автора или укажите контакты организатора в карточке мероприятия."));
        QVERIFY(m_opened.isEmpty());
    }

    // Without a signed-in member the event says that an application needs a sign-in, and asking
    // for the form leads to the sign-in with that said (the state as a signed-out view has it; the
    // router sends a signed-out member to the sign-in before any event page).
    void signedOutApplicationLeadsToTheSignIn()
    {
        presentation::EventDetailScreenState detail(
            m_app.services()->container(), [] { return QString(); }, [](const QUrl &) { return true; });
        detail.setEventId(QStringLiteral("1"));
        QTRY_COMPARE(detail.status(), presentation::EventDetailScreenState::Status::Shown);
        QVERIFY(!detail.signedIn());
        QVERIFY(detail.applicationsShown());
        QSignalSpy messages(&detail, &presentation::EventDetailScreenState::message);
        QSignalSpy navigations(&detail, &presentation::EventDetailScreenState::navigate);
        detail.openApplication();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().value(0).toString(),
                 QStringLiteral("Войдите в аккаунт, чтобы подать заявку на участие."));
        QCOMPARE(navigations.size(), 1);
        QCOMPARE(navigations.first().value(0).toString(), QStringLiteral("/auth"));
    }

    // The map action opens the map search of the event's place; a refused opener says so.
    void eventMapAction()
    {
        m_app.clearSnackBars();
        m_app.router()->go(QStringLiteral("/events/1"));
        settled(QStringLiteral("eventDetailScreen"));
        QTRY_VERIFY(shown(QStringLiteral("eventActionMap")));
        click(QStringLiteral("eventActionMap"));
        QTRY_COMPARE(m_opened.size(), 1);
        const QUrl map = m_opened.first();
        QCOMPARE(map.scheme(), QStringLiteral("https"));
        QCOMPARE(map.host(), QStringLiteral("yandex.ru"));
        QCOMPARE(map.path(), QStringLiteral("/maps/"));
        QCOMPARE(QUrlQuery(map).queryItemValue("text", QUrl::FullyDecoded),
                 QStringLiteral("Алматинская область, побережье Капчагайского водохранилища"));

        m_links->succeeds = false;
        click(QStringLiteral("eventActionMap"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Не удалось открыть карты"));
        m_links->succeeds = true;
        QCOMPARE(m_opened.size(), 2);
    }

    // An event with closed registration shows "закрыта" and no application entry; the picker
    // lists it as closed and leads an open one to its form.
    void closedRegistrationAndPicker()
    {
        m_app.router()->go(QStringLiteral("/events/3"));
        settled(QStringLiteral("eventDetailScreen"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("eventDetailRegistration")), QStringLiteral("Регистрация: закрыта"));
        QVERIFY(!shown(QStringLiteral("eventDetailApply")));
        QVERIFY(!shown(QStringLiteral("eventActionApply")));
        QVERIFY(!shown(QStringLiteral("eventDetailDeadline")));
        QVERIFY(!shown(QStringLiteral("eventParticipantsPreview")));

        m_app.router()->go(QStringLiteral("/events/unknown-id"));
        settled(QStringLiteral("eventDetailScreen"));
        QTRY_VERIFY(shown(QStringLiteral("eventDetailMissing")));

        m_app.router()->go(QStringLiteral("/applications/pick-event"));
        settled(QStringLiteral("eventApplicationPickerScreen"));
        QTRY_VERIFY(shown(QStringLiteral("pickerClosed_3")));
        QVERIFY(!m_app.item(QStringLiteral("pickerClosed_3"))->isEnabled());
        QVERIFY(shown(QStringLiteral("pickerOpen_8")));
        QVERIFY(m_app.checkLayout(QStringLiteral("eventApplicationPickerScreen")));
        click(QStringLiteral("pickerOpen_8"));
        settled(QStringLiteral("electronicApplicationScreen"));
        QTRY_VERIFY(shown(QStringLiteral("applicationDefaultFieldNote")));
        QVERIFY(shown(QStringLiteral("applicationField_note")));

        // What was typed comes back when the member opens the form again, and only for them.
        QVERIFY2(m_app.type(QStringLiteral("applicationField_note"), QStringLiteral("Прошу допустить экипаж")),
                 qPrintable(m_app.error()));
        click(QStringLiteral("pageBackArrow"));
        settled(QStringLiteral("eventApplicationPickerScreen"));
        click(QStringLiteral("pickerOpen_8"));
        settled(QStringLiteral("electronicApplicationScreen"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("applicationField_note")), QStringLiteral("Прошу допустить экипаж"));
        m_app.signOut();
        QVERIFY2(m_app.signIn(QStringLiteral("alexey.smirnov@example.com")), qPrintable(m_app.error()));
        m_app.router()->go(QStringLiteral("/events/8/application"));
        settled(QStringLiteral("electronicApplicationScreen"));
        QTRY_VERIFY(shown(QStringLiteral("applicationField_note")));
        QCOMPARE(m_app.textOf(QStringLiteral("applicationField_note")), QString());
        m_app.signOut();
        QVERIFY2(m_app.signIn(kMember), qPrintable(m_app.error()));
    }
};

VERTA_TEST_CLASS(TstEventScreens)
#include "tst_event_screens.moc"
