#include <QtTest>

#include "core/auth/auth_service.h"
#include "features/home/data/home_tile_order_prefs.h"
#include "features/hub/data/hub_notifications_provider.h"
#include "features/registrations/data/registration_providers.h"
#include "platform/notifications/local_notifications.h"
#include "platform/prefs/preference_store.h"
#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"
#include "platform/state/app_container.h"
#include "rest_module.h"
#include "standin_server.h"

#include "app_window_fixture.h"
#include "await_task.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUuid>
#include <algorithm>

using namespace verta;
using namespace verta::testing;

namespace {

const QString kAdmin = QStringLiteral("alexey.smirnov@example.com"); // admin and author
const QString kMember = QStringLiteral("maria.ivanova@example.com"); // neither
const QString kMariaId = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
const QString kAlexeyId = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001");
const QString kStaffChat = QStringLiteral("7a000000-0000-4000-8000-000000000002");

// Local notifications that only record what they were asked to show.
class RecordingNotifications final : public notifications::LocalNotifications {
public:
    QList<notifications::LocalNotification> shown;
    QCoro::Task<void> initialize() override { co_return; }
    QCoro::Task<void> show(notifications::LocalNotification n) override
    {
        shown.append(n);
        co_return;
    }
    QCoro::Task<void> cancel(int) override { co_return; }
};
const QString kMemberId = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
const QString kDmitry = QStringLiteral("dmitry.kuznetsov@example.com");
const QString kDmitryId = QStringLiteral("5e0c1a00-0000-4000-8000-000000000003");
const QString kRegistrationsPath = QStringLiteral("/supabase/rest/v1/portal_registrations");
const QStringList kDefault{"events", "news", "publish", "chat", "shop", "cabinet", "admin", "settings"};

// Every item below `root` in the scene (delegates are visual children, not QObject children).
void collectItems(QQuickItem *root, QList<QQuickItem *> &out)
{
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        out.append(child);
        collectItems(child, out);
    }
}

struct ShownTile {
    QString id;
    QString label;
    bool locked = false;
    bool lockShown = false;
    QString badge; // the badge's text, empty when none is shown
};

} // namespace

Q_DECLARE_METATYPE(std::optional<QStringList>)

// The home screen in the running application, signed in against the stand-in: the tiles in the
// member's order, the locks and badges, the become-author request, the drawer with its statistics,
// the order editor and the sign-out.
class TstHomeScreen : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;

    router::Router *router() const { return m_app.router(); }
    QQuickItem *item(const QString &name) const { return m_app.item(name); }
    void click(const QString &name) { QVERIFY2(m_app.click(name), qPrintable(m_app.error())); }
    standin::RestModule *rest() const { return standin::RestModule::of(m_app.server()); }
    std::shared_ptr<RecordingNotifications> m_notifications = std::make_shared<RecordingNotifications>();
    void addChatMessage(const QString &channel, const QString &sender, const QString &body)
    {
        rest()->insertRow(QStringLiteral("chat_messages"),
                          QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                      {QStringLiteral("channel_id"), channel},
                                      {QStringLiteral("user_id"), sender},
                                      {QStringLiteral("body"), body},
                                      {QStringLiteral("hidden_for"), QJsonArray()}});
    }

    QObject *homeState() const
    {
        QQuickItem *screen = item(QStringLiteral("homeScreen"));
        return screen ? screen->property("homeState").value<QObject *>() : nullptr;
    }

    // The tiles of a grid as shown, row by row and left to right.
    QList<ShownTile> shownTiles(const QString &gridName, const QString &prefix) const
    {
        QList<QQuickItem *> cards;
        QQuickItem *grid = item(gridName);
        if (!grid)
            return {};
        QList<QQuickItem *> all;
        collectItems(grid, all);
        for (QQuickItem *i : all) {
            if (i->objectName().startsWith(prefix) && i->isVisible())
                cards.append(i);
        }
        std::sort(cards.begin(), cards.end(), [grid](QQuickItem *a, QQuickItem *b) {
            const QPointF pa = a->mapToItem(grid, QPointF(0, 0));
            const QPointF pb = b->mapToItem(grid, QPointF(0, 0));
            return qFuzzyCompare(pa.y() + 1, pb.y() + 1) ? pa.x() < pb.x() : pa.y() < pb.y();
        });
        QList<ShownTile> tiles;
        for (QQuickItem *card : cards) {
            ShownTile t;
            t.id = card->objectName().mid(prefix.size());
            QQuickItem *label = AppWindowFixture::findVisible(card, QStringLiteral("tileLabel"));
            t.label = label ? label->property("text").toString() : QString();
            t.locked = card->property("locked").toBool();
            t.lockShown = AppWindowFixture::findVisible(card, QStringLiteral("tileLock")) != nullptr;
            QQuickItem *badge = AppWindowFixture::findVisible(card, QStringLiteral("badgeLabel"));
            t.badge = badge ? badge->property("text").toString() : QString();
            tiles.append(t);
        }
        return tiles;
    }
    QStringList shownIds(const QString &gridName = QStringLiteral("homeTileGrid"),
                         const QString &prefix = QStringLiteral("homeTile_")) const
    {
        QStringList ids;
        for (const ShownTile &t : shownTiles(gridName, prefix))
            ids.append(t.id);
        return ids;
    }
    ShownTile tile(const QString &id) const
    {
        for (const ShownTile &t : shownTiles(QStringLiteral("homeTileGrid"), QStringLiteral("homeTile_"))) {
            if (t.id == id)
                return t;
        }
        return {};
    }

    void storeOrder(const std::optional<QStringList> &order)
    {
        auto store = m_app.preferences();
        if (order)
            store->setStringList(home::HomeTileOrderPrefs::kKey, *order);
        else
            store->remove(home::HomeTileOrderPrefs::kKey);
    }
    std::optional<QStringList> storedOrder() const
    {
        return m_app.preferences()->getStringList(home::HomeTileOrderPrefs::kKey);
    }

    // Signs `email` in and waits for a settled home screen whose tiles have their final order.
    void openHomeAs(const QString &email)
    {
        m_app.signOut();
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/auth"), 15000);
        QVERIFY(m_app.settledScreen(QStringLiteral("emailAuthScreen")));
        m_app.clearSnackBars();
        QVERIFY2(m_app.signIn(email), qPrintable(m_app.error()));
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/home"), 15000);
        QVERIFY2(m_app.settledScreen(QStringLiteral("homeScreen")), qPrintable(m_app.error()));
        QTRY_COMPARE(shownIds().size(), 8);
    }

    QQuickItem *drawer() const
    {
        QQuickItem *screen = item(QStringLiteral("homeScreen"));
        if (!screen)
            return nullptr;
        const auto all = screen->findChildren<QObject *>();
        for (QObject *o : all) {
            if (o->objectName() == QStringLiteral("homeDrawer"))
                return qobject_cast<QQuickItem *>(o->property("contentItem").value<QObject *>());
        }
        return nullptr;
    }
    QObject *drawerPopup() const
    {
        QQuickItem *screen = item(QStringLiteral("homeScreen"));
        const auto all = screen ? screen->findChildren<QObject *>() : QList<QObject *>();
        for (QObject *o : all) {
            if (o->objectName() == QStringLiteral("homeDrawer"))
                return o;
        }
        return nullptr;
    }
    void openDrawer()
    {
        click(QStringLiteral("homeMenuButton"));
        QObject *popup = drawerPopup();
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        // Slid in all the way: its header starts at the window's left edge.
        QTRY_COMPARE(popup->property("position").toReal(), 1.0);
        QQuickItem *header = item(QStringLiteral("drawerHeader"));
        QVERIFY(header);
        QCOMPARE(header->mapToScene(QPointF(0, 0)).x(), 0.0);
    }

    QJsonArray authorRequestsOf(const QString &userId) const
    {
        QJsonArray mine;
        for (const QJsonValue &row : rest()->rows(QStringLiteral("author_requests"))) {
            if (row.toObject().value(QStringLiteral("user_id")).toString() == userId)
                mine.append(row);
        }
        return mine;
    }

    std::optional<registrations::RegistrationDraft> pendingDraft() const
    {
        return app::appContainer().read(registrations::pendingRegistrationDraftProvider);
    }
    void setPendingDraft(std::optional<registrations::RegistrationDraft> draft)
    {
        app::appContainer().notifier(registrations::pendingRegistrationDraftProvider)->set(std::move(draft));
    }
    static registrations::RegistrationDraft draftFor(const QString &email)
    {
        registrations::RegistrationDraft d;
        d.email = email;
        d.raceType = registrations::RaceType::Dravon;
        d.eventSlug = QStringLiteral("dravon-race");
        d.eventTitle = QStringLiteral("Дравон, весенний этап");
        d.firstName = QStringLiteral("Мария");
        d.lastName = QStringLiteral("Иванова");
        d.phone = QStringLiteral("+7 701 000 0002");
        d.birthDate = QStringLiteral("1993-09-30");
        d.city = QStringLiteral("Астана");
        d.nickname = QStringLiteral("maria_trail");
        d.experience = QStringLiteral("amateur");
        d.emergencyContact = QStringLiteral("Айгуль");
        d.emergencyPhone = QStringLiteral("+7 701 000 0202");
        d.agreedToTerms = true;
        d.agreedToSafety = true;
        return d;
    }
    int registrationsFor(const QString &email, const QString &slug) const
    {
        int n = 0;
        for (const QJsonValue &row : rest()->rows(QStringLiteral("portal_registrations"))) {
            const QJsonObject r = row.toObject();
            if (r.value(QStringLiteral("email")).toString() == email
                && r.value(QStringLiteral("event_slug")).toString() == slug)
                ++n;
        }
        return n;
    }

    // The standard dialog of the root navigator, once shown.
    bool dialogShown() const { return item(QStringLiteral("routerStandardDialog")) != nullptr; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.start(QStringLiteral("ru"),
                             {notifications::localNotificationsProvider.overrideWithValue(m_notifications)}),
                 qPrintable(m_app.error()));
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/auth"), 15000);
    }

    void cleanupTestCase() { m_app.stop(); }

    void init()
    {
        m_app.server()->clearFaults();
        m_app.server()->reset();
        storeOrder(std::nullopt);
        setPendingDraft(std::nullopt);
        app::appContainer().read(hub::hubNotificationsProvider)->publish(hub::HubNotificationsState::empty());
    }

    // The stored order is applied, repaired on reading and not written back.
    void tilesFollowTheStoredOrder_data()
    {
        QTest::addColumn<std::optional<QStringList>>("stored");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("none stored") << std::optional<QStringList>() << kDefault;
        QTest::newRow("empty list") << std::optional<QStringList>(QStringList{}) << kDefault;
        QTest::newRow("news, events, an unknown id, news")
            << std::optional<QStringList>(QStringList{"news", "events", "radio", "news"})
            << QStringList{"news", "events", "publish", "chat", "shop", "cabinet", "admin", "settings"};
        QTest::newRow("a member's own order")
            << std::optional<QStringList>(
                   QStringList{"settings", "chat", "events", "news", "publish", "shop", "cabinet", "admin"})
            << QStringList{"settings", "chat", "events", "news", "publish", "shop", "cabinet", "admin"};
    }
    void tilesFollowTheStoredOrder()
    {
        QFETCH(std::optional<QStringList>, stored);
        QFETCH(QStringList, shown);
        storeOrder(stored);
        openHomeAs(kMember);
        QTRY_COMPARE(shownIds(), shown);
        QCOMPARE(homeState()->property("tileOrder").toStringList(), shown);
        QCOMPARE(storedOrder(), stored);
    }

    // Titles and tile labels in Russian; the chat label with the Cyrillic letter.
    void textsOfTheScreen()
    {
        openHomeAs(kMember);
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Главная"));
        QCOMPARE(m_app.textOf(QStringLiteral("homeHeading")), QStringLiteral("Выберите раздел"));
        QStringList labels;
        for (const ShownTile &t : shownTiles(QStringLiteral("homeTileGrid"), QStringLiteral("homeTile_")))
            labels.append(t.label);
        QCOMPARE(labels, (QStringList{"События", "Новости", "Публикация", QStringLiteral("Lirrel-\u041c"), "Магазин",
                                      "Личный кабинет", "Режим администратора", "Настройки"}));
        m_app.saveScreenshot(QStringLiteral("home"));
    }

    // Four columns while the window is wider than high, two otherwise, following the window as
    // it is resized; the tiles keep their order, row by row.
    void gridFollowsTheWindowShape_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("columns");
        QTest::newRow("the desktop default") << QSize(1120, 760) << 4;
        QTest::newRow("portrait") << QSize(560, 800) << 2;
        QTest::newRow("square") << QSize(700, 700) << 2;
        QTest::newRow("one pixel wider than high") << QSize(701, 700) << 4;
        QTest::newRow("the minimum") << QSize(400, 600) << 2;
    }
    void gridFollowsTheWindowShape()
    {
        QFETCH(QSize, size);
        QFETCH(int, columns);
        openHomeAs(kMember);
        QQuickWindow *window = m_app.window();
        const auto restore = qScopeGuard([window, was = window->size()] { window->resize(was); });
        window->resize(size);
        QTRY_COMPARE(window->size(), size);

        QQuickItem *grid = item(QStringLiteral("homeTileGrid"));
        QVERIFY(grid);
        QTRY_COMPARE(grid->property("columns").toInt(), columns);
        // Where each tile sits: in `columns` columns, row by row in the member's order.
        QList<QPointF> at;
        for (const QString &id : kDefault) {
            QQuickItem *tile = item(QStringLiteral("homeTile_") + id);
            QVERIFY2(tile, qPrintable(id));
            at.append(tile->mapToItem(grid, QPointF(0, 0)));
        }
        for (int i = 0; i < at.size(); ++i) {
            const QPointF &rowStart = at.at(i - i % columns);
            const QPointF &columnTop = at.at(i % columns);
            QCOMPARE(at.at(i).y(), rowStart.y());
            QCOMPARE(at.at(i).x(), columnTop.x());
            if (i % columns)
                QVERIFY(at.at(i).x() > at.at(i - 1).x());
            else if (i)
                QVERIFY(at.at(i).y() > at.at(i - columns).y());
        }
        const QQuickItem *first = item(QStringLiteral("homeTile_events"));
        QVERIFY(first->width() * columns < grid->width());
        QVERIFY(first->width() * (columns + 1) > grid->width() - 32);
    }

    // An ordinary member: publishing and administration locked, without badges, though requests
    // are pending; the administration tile does nothing.
    void locksForAnOrdinaryMember()
    {
        openHomeAs(kMember);
        const ShownTile publish = tile(QStringLiteral("publish"));
        const ShownTile admin = tile(QStringLiteral("admin"));
        QVERIFY(publish.locked && publish.lockShown);
        QVERIFY(admin.locked && admin.lockShown);
        QCOMPARE(admin.badge, QString());
        QVERIFY(!tile(QStringLiteral("events")).locked);
        QVERIFY(!tile(QStringLiteral("events")).lockShown);

        click(QStringLiteral("homeTile_admin"));
        QTest::qWait(300); // a while in which nothing may open
        QCOMPARE(router()->location(), QStringLiteral("/home"));
        QVERIFY(!dialogShown());

        click(QStringLiteral("homeTile_events"));
        QTRY_COMPARE(router()->location(), QStringLiteral("/events"));
        QVERIFY(router()->pop());
        QTRY_COMPARE(router()->location(), QStringLiteral("/home"));
    }

    // The locked publishing tile asks to confirm and sends the request with the profile's names.
    void lockedPublishingSendsTheAuthorRequest()
    {
        openHomeAs(kMember);
        m_app.server()->clearRequests();
        click(QStringLiteral("homeTile_publish"));
        QTRY_VERIFY(dialogShown());
        QCOMPARE(router()->location(), QStringLiteral("/home"));
        QCOMPARE(m_app.textOf(QStringLiteral("routerDialogTitle")), QStringLiteral("Хотите стать автором?"));
        QCOMPARE(
            m_app.textOf(QStringLiteral("routerDialogText")),
            QStringLiteral("Вы сможете создавать свои мероприятия, публиковать свои новости в экосистеме «Brakmoor»."));
        QCOMPARE(m_app.textOf(QStringLiteral("routerDialogAction_0")), QStringLiteral("Отмена"));
        QCOMPARE(m_app.textOf(QStringLiteral("routerDialogAction_1")), QStringLiteral("Подать запрос"));
        QVERIFY2(m_app.checkLayout(QStringLiteral("become-author dialog")), qPrintable(m_app.error()));
        m_app.saveScreenshot(QStringLiteral("home-become-author-dialog"));

        // Cancelled: nothing is sent.
        click(QStringLiteral("routerDialogAction_0"));
        QTRY_VERIFY(!dialogShown());
        QTest::qWait(200); // a while in which nothing may be sent
        QVERIFY(m_app.server()->requests("POST", QStringLiteral("/api/author-requests")).isEmpty());
        QCOMPARE(m_app.snackBar(), QString());

        click(QStringLiteral("homeTile_publish"));
        QTRY_VERIFY(dialogShown());
        click(QStringLiteral("routerDialogAction_1"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.snackBar(),
                                  QStringLiteral("Заявка отправлена. Ожидайте решения администратора."), 10000);
        const auto sent = m_app.server()->requests("POST", QStringLiteral("/api/author-requests"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().body, QByteArray("{\"first_name\":\"Мария\",\"last_name\":\"Иванова\",\"pseudonym\":"
                                               "\"maria_trail\",\"writes_about_offroad\":true}"));
        QVERIFY(sent.first().header("authorization").startsWith("Bearer "));
        const QJsonArray rows = authorRequestsOf(kMemberId);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first()[QStringLiteral("status")].toString(), QStringLiteral("pending"));
        QCOMPARE(router()->location(), QStringLiteral("/home"));

        // The portal refuses a second one (409): the failure and its text.
        m_app.clearSnackBars();
        click(QStringLiteral("homeTile_publish"));
        QTRY_VERIFY(dialogShown());
        click(QStringLiteral("routerDialogAction_1"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.snackBar().startsWith(QStringLiteral("Не удалось отправить заявку: ")), 10000);
        QVERIFY2(m_app.snackBar().contains(QStringLiteral("409")), qPrintable(m_app.snackBar()));
        QCOMPARE(authorRequestsOf(kMemberId).size(), 1);
    }

    // A profile without a last name: the prompt to fill it in, and nothing sent.
    void authorRequestNeedsBothNames()
    {
        rest()->updateRows(
            QStringLiteral("profiles"),
            [](const QJsonObject &row) { return row.value(QStringLiteral("id")).toString() == kDmitryId; },
            QJsonObject{{QStringLiteral("last_name"), QStringLiteral("  ")}});
        openHomeAs(kDmitry);
        m_app.server()->clearRequests();
        click(QStringLiteral("homeTile_publish"));
        QTRY_VERIFY(dialogShown());
        click(QStringLiteral("routerDialogAction_1"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.snackBar(),
                                  QStringLiteral("Заполните имя и фамилию в профиле, затем подайте запрос."), 10000);
        QVERIFY(m_app.server()->requests("POST", QStringLiteral("/api/author-requests")).isEmpty());
    }

    // An administrator: both tiles open their pages; the administration badge counts the pending
    // requests. The next member does not inherit the administrator's profile.
    void adminSeesBothEnabledWithTheCount()
    {
        openHomeAs(kAdmin);
        QTRY_COMPARE(tile(QStringLiteral("admin")).badge, QStringLiteral("2"));
        QVERIFY(!tile(QStringLiteral("admin")).locked);
        QTRY_VERIFY(!tile(QStringLiteral("publish")).locked);
        QVERIFY(!tile(QStringLiteral("publish")).lockShown);

        click(QStringLiteral("homeTile_admin"));
        QTRY_COMPARE(router()->location(), QStringLiteral("/admin"));
        QVERIFY(router()->pop());
        QTRY_COMPARE(router()->location(), QStringLiteral("/home"));
        QVERIFY(m_app.settledScreen(QStringLiteral("homeScreen")));
        click(QStringLiteral("homeTile_publish"));
        QTRY_COMPARE(router()->location(), QStringLiteral("/publishing"));
        QVERIFY(!dialogShown());
        QVERIFY(router()->pop());
        QTRY_COMPARE(router()->location(), QStringLiteral("/home"));

        openHomeAs(kMember);
        QTRY_VERIFY(tile(QStringLiteral("admin")).locked);
        QCOMPARE(tile(QStringLiteral("admin")).badge, QString());
        QVERIFY(tile(QStringLiteral("publish")).locked);
    }

    void chatBadgeFollowsTheHubCounters_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<int>("invites");
        QTest::addColumn<QString>("badge");
        QTest::newRow("nothing waits: no badge") << 0 << 0 << QString();
        QTest::newRow("three unread") << 3 << 0 << QStringLiteral("3");
        QTest::newRow("two unread and an invitation") << 2 << 1 << QStringLiteral("3");
        QTest::newRow("a hundred and five") << 105 << 0 << QStringLiteral("105");
    }
    void chatBadgeFollowsTheHubCounters()
    {
        QFETCH(int, unread);
        QFETCH(int, invites);
        QFETCH(QString, badge);
        openHomeAs(kMember);
        // Only this test's counters reach the badge: the live ones stop until it ends.
        const auto live = app::appContainer().read(hub::hubNotificationsProvider);
        live->detach();
        live->publish(hub::HubNotificationsState::empty());
        const auto reattach = qScopeGuard([live] { live->attach(); });
        QCOMPARE(tile(QStringLiteral("chat")).badge, QString());
        hub::HubNotificationsState counters;
        counters.chatMessageBadgeCount = unread;
        for (int i = 0; i < invites; ++i)
            counters.meetingInvites.append({QStringLiteral("booking-%1").arg(i), QStringLiteral("Переговорная")});
        app::appContainer().read(hub::hubNotificationsProvider)->publish(counters);
        QTRY_COMPARE(tile(QStringLiteral("chat")).badge, badge);
        app::appContainer().read(hub::hubNotificationsProvider)->publish(hub::HubNotificationsState::empty());
        QTRY_COMPARE(tile(QStringLiteral("chat")).badge, QString());
    }

    void chatBadgeShowsTheLiveCounters()
    {
        // Two unread messages and the demo invitation wait for Мария.
        rest()->setRows(QStringLiteral("chat_messages"), {});
        addChatMessage(kStaffChat, kAlexeyId, QStringLiteral("Сбор в 7:00"));
        addChatMessage(kStaffChat, kAlexeyId, QStringLiteral("Не опаздывайте"));
        m_notifications->shown.clear();
        openHomeAs(kMember);
        QTRY_COMPARE_WITH_TIMEOUT(tile(QStringLiteral("chat")).badge, QStringLiteral("3"), 15000);

        // Алексей rings her: the feed raises the badge before the next poll, and the incoming
        // page offers the call; she puts it away with Escape and the call keeps ringing.
        rest()->insertRow(
            QStringLiteral("voice_calls"),
            QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                        {QStringLiteral("state"), QStringLiteral("ringing")},
                        {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                        {QStringLiteral("caller_id"), kAlexeyId},
                        {QStringLiteral("callee_id"), kMariaId},
                        {QStringLiteral("call_kind"), QStringLiteral("voice")}});
        QVERIFY(m_app.settledScreen(QStringLiteral("incomingCallScreen")));
        m_app.keyClick(Qt::Key_Escape);
        QTRY_VERIFY(!m_app.item(QStringLiteral("incomingCallScreen")));
        QTRY_COMPARE_WITH_TIMEOUT(tile(QStringLiteral("chat")).badge, QStringLiteral("4"), 3000);

        // A new message in her channel counts and is notified.
        addChatMessage(kStaffChat, kAlexeyId, QStringLiteral("Маршрут обновлён"));
        QTRY_COMPARE_WITH_TIMEOUT(tile(QStringLiteral("chat")).badge, QStringLiteral("5"), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications->shown.size(), 1, 3000);
        QCOMPARE(m_notifications->shown.first().title, QStringLiteral("Штаб ралли"));
        m_app.saveScreenshot(QStringLiteral("home-live-chat-badge"));

        // Signing out empties the counters at once.
        m_app.signOut();
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/auth"), 15000);
        QCOMPARE(app::appContainer().read(hub::hubNotificationsProvider)->counters(),
                 hub::HubNotificationsState::empty());
    }

    // The drawer: header, version, the statistics of the portal and the feedback row.
    void drawerShowsHeaderStatsAndFeedback()
    {
        openHomeAs(kMember);
        openDrawer();
        QCOMPARE(m_app.textOf(QStringLiteral("drawerProductName")), QStringLiteral("VERTA"));
        QCOMPARE(m_app.textOf(QStringLiteral("drawerDescription")),
                 QStringLiteral("Клиент единой экосистемы «Brakmoor». Заявки, новости, мероприятия, чат, "
                                "видеоконференции, VOIP и прочий разрабатываемый функционал."));
        QCOMPARE(m_app.textOf(QStringLiteral("drawerVersion")), QStringLiteral("Версия 1.0.0+1"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("statsHeading")), QStringLiteral("Экосистема"), 10000);
        QCOMPARE(m_app.textOf(QStringLiteral("statsLine0")), QStringLiteral("Зарегистрировано: 1287"));
        QCOMPARE(m_app.textOf(QStringLiteral("statsLine1")), QStringLiteral("Заявки на мероприятия: 342"));
        QCOMPARE(m_app.textOf(QStringLiteral("statsLine2")), QStringLiteral("Просмотры новостей: 15890"));
        QVERIFY(!item(QStringLiteral("statsLoading")));
        // The drawer repeats the tiles in the same order. The window is wider than high: the
        // body has four columns, the drawer as many as keep its cards readable.
        QTRY_COMPARE(shownIds(QStringLiteral("drawerTileGrid"), QStringLiteral("drawerTile_")), kDefault);
        QVERIFY(m_app.window()->width() > m_app.window()->height());
        QCOMPARE(item(QStringLiteral("homeTileGrid"))->property("columns").toInt(), 4);
        QCOMPARE(item(QStringLiteral("drawerTileGrid"))->property("columns").toInt(), 2);
        m_app.saveScreenshot(QStringLiteral("home-drawer"));

        click(QStringLiteral("drawerFeedback"));
        QTRY_COMPARE(router()->location(), QStringLiteral("/feedback"));
        QTRY_VERIFY(!drawerPopup() || drawerPopup()->property("position").toReal() == 0.0);
        QVERIFY(router()->pop());
        QTRY_COMPARE(router()->location(), QStringLiteral("/home"));
    }

    // Every card in the body and in the drawer, in landscape and portrait windows and with a
    // wide chat badge, shows its whole label below its icon, and the badge covers no text: the
    // layout check finds no text cut inside a word or drawn over another text or an icon.
    void tilesAreReadableAtEverySize_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("drawerColumns");
        QTest::newRow("landscape") << QSize(1120, 760) << 2;
        QTest::newRow("small landscape") << QSize(800, 600) << 2;
        QTest::newRow("portrait") << QSize(700, 1000) << 2;
    }
    void tilesAreReadableAtEverySize()
    {
        QFETCH(QSize, window);
        QFETCH(int, drawerColumns);
        openHomeAs(kAdmin);
        const QSize before = m_app.window()->size();
        const auto restore = qScopeGuard([&] { m_app.resizeWindow(before); });
        QVERIFY2(m_app.resizeWindow(window), qPrintable(m_app.error()));
        const auto live = app::appContainer().read(hub::hubNotificationsProvider);
        live->detach();
        const auto reattach = qScopeGuard([live] {
            live->publish(hub::HubNotificationsState::empty());
            live->attach();
        });
        hub::HubNotificationsState counters;
        counters.chatMessageBadgeCount = 1005;
        live->publish(counters);
        QTRY_COMPARE(tile(QStringLiteral("chat")).badge, QStringLiteral("1005"));
        QVERIFY2(m_app.checkLayout(QStringLiteral("home screen")), qPrintable(m_app.error()));
        openDrawer();
        QCOMPARE(item(QStringLiteral("drawerTileGrid"))->property("columns").toInt(), drawerColumns);
        QVERIFY2(m_app.checkLayout(QStringLiteral("home drawer")), qPrintable(m_app.error()));
        // Each label whole, below the icon row.
        for (const QString &id : kDefault) {
            QQuickItem *card = item(QStringLiteral("drawerTile_") + id);
            QVERIFY(card);
            QQuickItem *label = AppWindowFixture::findVisible(card, QStringLiteral("tileLabel"));
            QVERIFY(label);
            QVERIFY2(!label->property("truncated").toBool(), qPrintable(id));
            QQuickItem *icon = label->parentItem()->childItems().first();
            QVERIFY(label->mapToScene(QPointF(0, label->height() - label->property("contentHeight").toReal())).y()
                    >= icon->mapToScene(QPointF(0, icon->height())).y());
        }
        const QString shot =
            QStringLiteral("home-drawer-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        m_app.saveScreenshot(shot);
        // Scrolled to its end with the wheel, the last cards are as readable.
        QQuickItem *scroller = item(QStringLiteral("homeDrawerScroller"));
        QVERIFY(scroller);
        // Each turn waits for the wheel's flick to come to rest, however slowly a busy machine
        // animates it.
        for (int i = 0; i < 60 && !scroller->property("atYEnd").toBool(); ++i) {
            m_app.wheel(scroller, 3);
            (void)QTest::qWaitFor([scroller] { return !scroller->property("moving").toBool(); }, 3000);
        }
        QTRY_VERIFY(scroller->property("atYEnd").toBool());
        QTRY_VERIFY(!scroller->property("moving").toBool()); // the wheel's last flick has come to rest
        QVERIFY2(m_app.checkLayout(QStringLiteral("home drawer, its end")), qPrintable(m_app.error()));
        m_app.saveScreenshot(shot + QStringLiteral("-end"));
        m_app.keyClick(Qt::Key_Escape);
        QTRY_VERIFY(!drawerPopup()->property("opened").toBool());
    }

    // The order editor: its texts, a drop moves the tile at once and the order is kept.
    void reorderThroughTheEditor()
    {
        openHomeAs(kMember);
        openDrawer();
        QQuickItem *toggle = item(QStringLiteral("drawerReorderToggle"));
        QVERIFY(toggle);
        QCOMPARE(toggle->property("title").toString(), QStringLiteral("Порядок кнопок на главной"));
        click(QStringLiteral("drawerReorderToggle"));
        QTRY_VERIFY(item(QStringLiteral("homeTileOrderEditor")));
        QCOMPARE(toggle->property("title").toString(), QStringLiteral("Готово"));
        QCOMPARE(toggle->property("subtitle").toString(), QStringLiteral("Удерживайте ≡ и перетащите"));
        QVERIFY(drawerPopup()->property("opened").toBool());
        QVERIFY(!item(QStringLiteral("drawerTileGrid")));
        QVERIFY(item(QStringLiteral("orderRow_events")));
        QCOMPARE(item(QStringLiteral("orderRow_events"))->property("label").toString(), QStringLiteral("События"));

        QVERIFY2(m_app.checkLayout(QStringLiteral("order editor")), qPrintable(m_app.error()));
        // Each drag by the handle with the mouse, past the end of the list and back: the first row
        // to last place, the row above the last to the top, a row by one place, the last row to
        // the top.
        const auto dragRow = [&](const QString &id, qreal rows) {
            QQuickItem *handle = item(QStringLiteral("orderHandle_") + id);
            QVERIFY(handle);
            const qreal rowHeight = handle->height();
            const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
            const QPoint to = from + QPoint(0, int(rows * rowHeight));
            QWindow *window = m_app.window();
            QTest::mousePress(window, Qt::LeftButton, {}, from);
            const int steps = 20;
            for (int step = 1; step <= steps; ++step) {
                QTest::mouseMove(window, from + (to - from) * step / steps);
                QTest::qWait(10); // a person's drag, step by step
            }
            QTest::mouseRelease(window, Qt::LeftButton, {}, to);
        };
        const struct {
            QString id;
            qreal rows; // how far the pointer goes, in rows (a row moves once past its neighbour's centre)
            QStringList order;
        } drags[] = {
            {QStringLiteral("events"),
             9,
             {"news", "publish", "chat", "shop", "cabinet", "admin", "settings", "events"}},
            {QStringLiteral("settings"),
             -8,
             {"settings", "news", "publish", "chat", "shop", "cabinet", "admin", "events"}},
            {QStringLiteral("news"),
             1.5,
             {"settings", "publish", "news", "chat", "shop", "cabinet", "admin", "events"}},
            {QStringLiteral("news"),
             -1.5,
             {"settings", "news", "publish", "chat", "shop", "cabinet", "admin", "events"}},
        };
        for (const auto &d : drags) {
            dragRow(d.id, d.rows);
            QTRY_COMPARE(shownIds(), d.order);
            QTRY_COMPARE(storedOrder(), std::optional<QStringList>(d.order));
        }
        // The editor's rows follow.
        QQuickItem *settingsRow = item(QStringLiteral("orderRow_settings"));
        QQuickItem *newsRow = item(QStringLiteral("orderRow_news"));
        QVERIFY(settingsRow && newsRow);
        QVERIFY(settingsRow->mapToScene(QPointF()).y() < newsRow->mapToScene(QPointF()).y());

        m_app.saveScreenshot(QStringLiteral("home-order-editor"));
        dragRow(QStringLiteral("events"), -10);
        const QStringList dragged{"events", "settings", "news", "publish", "chat", "shop", "cabinet", "admin"};
        QTRY_COMPARE(shownIds(), dragged);
        QTRY_COMPARE(storedOrder(), std::optional<QStringList>(dragged));

        click(QStringLiteral("drawerReorderToggle"));
        QTRY_VERIFY(item(QStringLiteral("drawerTileGrid")));
        QCOMPARE(shownIds(QStringLiteral("drawerTileGrid"), QStringLiteral("drawerTile_")), dragged);

        // Opened again, the screen shows the kept order with the grid in the drawer.
        openHomeAs(kMember);
        QTRY_COMPARE(shownIds(), dragged);
        QCOMPARE(homeState()->property("reorderMode").toBool(), false);
    }

    // A registration begun while signed out is completed once when the screen opens, though the
    // navigation builds the page more than once.
    void pendingRegistrationCompletedOnce()
    {
        m_app.signOut();
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/auth"), 15000);
        setPendingDraft(draftFor(kMember));
        m_app.server()->clearRequests();
        openHomeAs(kMember);
        QTRY_COMPARE_WITH_TIMEOUT(registrationsFor(kMember, QStringLiteral("dravon-race")), 1, 10000);
        QTRY_VERIFY(!pendingDraft());
        QVERIFY(homeState()->property("pendingDraftHandled").toBool());
        QTest::qWait(1000); // a while in which the draft may not be sent again
        QCOMPARE(m_app.server()->requests("POST", kRegistrationsPath).size(), 1);
        QCOMPARE(registrationsFor(kMember, QStringLiteral("dravon-race")), 1);
        QCOMPARE(m_app.snackBar(), QString());
    }

    // The save fails: the message, the draft kept, and the screen may hand it over again.
    void pendingRegistrationFailureIsShown()
    {
        m_app.signOut();
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/auth"), 15000);
        const registrations::RegistrationDraft draft = draftFor(kMember);
        setPendingDraft(draft);
        standin::Fault fault;
        fault.method = "POST";
        fault.pathPrefix = kRegistrationsPath;
        fault.status = 500;
        m_app.server()->setFault(fault);
        openHomeAs(kMember);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.snackBar().startsWith(QStringLiteral("Не удалось сохранить заявку: ")), 10000);
        QVERIFY(m_app.snackBar().size() > QStringLiteral("Не удалось сохранить заявку: ").size());
        QCOMPARE(pendingDraft(), std::optional<registrations::RegistrationDraft>(draft));
        QTRY_VERIFY(!homeState()->property("pendingDraftHandled").toBool());
        QCOMPARE(registrationsFor(kMember, QStringLiteral("dravon-race")), 0);
    }

    // Without a draft the screen touches no registration.
    void noDraftNoRegistrationCalls()
    {
        m_app.signOut();
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/auth"), 15000);
        m_app.server()->clearRequests();
        openHomeAs(kMember);
        QTest::qWait(1000); // a while in which nothing may be sent
        QVERIFY(m_app.server()->requests({}, kRegistrationsPath).isEmpty());
        QVERIFY(!homeState()->property("pendingDraftHandled").toBool());
    }

    void signOutFromTheDrawer()
    {
        openHomeAs(kMember);
        openDrawer();
        click(QStringLiteral("drawerSignOut"));
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/auth"), 10000);
        QVERIFY(m_app.settledScreen(QStringLiteral("emailAuthScreen")));
        QCOMPARE(m_app.snackBar(), QString());
        QVERIFY(!drawerPopup() || !drawerPopup()->property("opened").toBool());
    }

    // The sign-in service refuses the sign-out: its error is shown through the user-facing text
    // (the service's name replaced) and the member stays signed in on the home screen, where the
    // next try signs out.
    void failedSignOutShowsItsError()
    {
        openHomeAs(kMember);
        standin::Fault fault;
        fault.method = "POST";
        fault.pathPrefix = QStringLiteral("/supabase/auth/v1/logout");
        fault.status = 503;
        fault.body = QByteArrayLiteral("{\"msg\":\"Supabase  недоступен\"}");
        fault.times = 1;
        m_app.server()->setFault(fault);
        openDrawer();
        click(QStringLiteral("drawerSignOut"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.snackBar(),
                                  QStringLiteral("Ошибка при выходе: AuthException(message: сервер БД недоступен, "
                                                 "statusCode: 503)"),
                                  10000);
        QVERIFY(auth::AuthService::currentSession());
        QTest::qWait(300); // a while in which the screen may not leave
        QCOMPARE(router()->location(), QStringLiteral("/home"));

        m_app.clearSnackBars();
        openDrawer();
        click(QStringLiteral("drawerSignOut"));
        QTRY_COMPARE_WITH_TIMEOUT(router()->location(), QStringLiteral("/auth"), 10000);
        QVERIFY(!auth::AuthService::currentSession());
    }
};

VERTA_TEST_CLASS(TstHomeScreen)
#include "tst_home_screen.moc"
