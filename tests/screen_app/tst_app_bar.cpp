#include <QtTest>

#include "core/cache/directus_list_cache.h"
#include "platform/router/navigation_router.h"
#include "presentation/theme/theme_singleton.h"
#include "rest_module.h"
#include "standin_server.h"

#include "app_window_fixture.h"
#include "await_task.h"
#include "test_registry.h"
#include "theme_tokens.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>

using namespace verta;
using namespace verta::testing;

namespace {
const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
const QString kAlexey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001");
const QString kGeneral = QStringLiteral("7a000000-0000-4000-8000-000000000001");
const QString kDirectAM = QStringLiteral("7a000000-0000-4000-8000-000000000003");
} // namespace

// The app bar lies flat over a page at its beginning and lifts (elevation 1, its shadow shown)
// while the page's scrolling body is wheeled on under it, on pages whose list sits right in the
// screen, is loaded into it later, or belongs to a screen the router frames with its own bar; a
// conversation, which opens at its newest message, lies flat once wheeled back to its first.
class TstAppBar : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;

    // The bar of a screen: the router page's when it frames the screen, else the screen's own.
    QQuickItem *barOf(const QString &screen) const
    {
        if (QQuickItem *framed = m_app.item(QStringLiteral("routerAppBar")); framed && framed->isVisible())
            return framed;
        QQuickItem *s = m_app.item(screen);
        const auto children = s ? s->childItems() : QList<QQuickItem *>();
        for (QQuickItem *child : children) {
            if (child->property("scrollBody").isValid())
                return child;
        }
        return nullptr;
    }

    static bool shadowShown(QQuickItem *bar)
    {
        QQuickItem *shadow = AppWindowFixture::findVisible(bar, QStringLiteral("appBarShadow"));
        return shadow && shadow->height() > 0;
    }

    void useTheme(const QString &id)
    {
        themeTokens()->manager()->setTheme(id);
        QTRY_COMPARE(themeTokens()->themeId(), id);
        QTRY_VERIFY(!themeTokens()->animating());
    }

    // Gives a page more than the window shows: a long news item, branches of the demo direct
    // chat, group chats of the member, messages in the general chat, members to call.
    void seed(const QString &what)
    {
        standin::StandinServer *server = m_app.server();
        auto *rest = standin::RestModule::of(server);
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        if (what == QLatin1String("longNews")) {
            QJsonArray news = server->collection(QStringLiteral("news"));
            QJsonObject first = news.first().toObject();
            QStringList paragraphs;
            for (int i = 1; i <= 30; ++i)
                paragraphs.append(QStringLiteral("Абзац %1: участники прошли спецучасток по руслу реки.").arg(i));
            first.insert(QStringLiteral("content"), paragraphs.join(QStringLiteral("\n\n")));
            news.replace(0, first);
            server->setCollection(QStringLiteral("news"), news);
            // An item the news feed has kept is opened from the cache: the long one is read anew.
            testing::await(
                cache::DirectusListCache(m_app.preferences()).removeNews(cache::DirectusListCache::rowId(first)));
        } else if (what == QLatin1String("branches") || what == QLatin1String("groups")) {
            const bool branches = what == QLatin1String("branches");
            for (int i = 1; i <= 14; ++i) {
                const QString id = QStringLiteral("7a000000-0000-4000-8000-0000000%1%2")
                                       .arg(branches ? 1 : 2)
                                       .arg(i, 4, 10, QLatin1Char('0'));
                const QString title = (branches ? QStringLiteral("Тема %1") : QStringLiteral("Экипаж %1")).arg(i);
                rest->insertRow(
                    QStringLiteral("chat_channels"),
                    QJsonObject{
                        {QStringLiteral("id"), id},
                        {QStringLiteral("title"), title},
                        {QStringLiteral("slug"), (branches ? QStringLiteral("br-") : QStringLiteral("grp-")) + id},
                        {QStringLiteral("channel_type"), branches ? QStringLiteral("branch") : QStringLiteral("group")},
                        {QStringLiteral("is_public"), false},
                        {QStringLiteral("parent_channel_id"), branches ? QJsonValue(kDirectAM) : QJsonValue()},
                        {QStringLiteral("branch_topic"), branches ? QJsonValue(title) : QJsonValue()},
                        {QStringLiteral("created_by"), kMaria},
                        {QStringLiteral("created_at"), now}});
                for (const QString &member : {kMaria, kAlexey})
                    rest->insertRow(
                        QStringLiteral("chat_channel_members"),
                        QJsonObject{{QStringLiteral("channel_id"), id}, {QStringLiteral("user_id"), member}});
            }
        } else if (what == QLatin1String("messages")) {
            for (int i = 1; i <= 12; ++i)
                rest->insertRow(
                    QStringLiteral("chat_messages"),
                    QJsonObject{{QStringLiteral("channel_id"), kGeneral},
                                {QStringLiteral("user_id"), i % 2 ? kAlexey : kMaria},
                                {QStringLiteral("body"), QStringLiteral("Сообщение %1 о сборе у старта").arg(i)},
                                {QStringLiteral("created_at"), now},
                                {QStringLiteral("hidden_for"), QJsonArray{}}});
        } else if (what == QLatin1String("members")) {
            for (int i = 1; i <= 10; ++i)
                rest->insertRow(
                    QStringLiteral("profiles"),
                    QJsonObject{
                        {QStringLiteral("id"),
                         QStringLiteral("5e0c1a00-0000-4000-8000-0000000003%1").arg(i, 2, 10, QLatin1Char('0'))},
                        {QStringLiteral("first_name"), QStringLiteral("Пилот")},
                        {QStringLiteral("last_name"), QStringLiteral("Номер %1").arg(i)},
                        {QStringLiteral("role"), QStringLiteral("user")},
                        {QStringLiteral("call_available"), true},
                        {QStringLiteral("call_visibility"), QStringLiteral("all")},
                        {QStringLiteral("created_at"), now}});
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.start(QStringLiteral("ru")), qPrintable(m_app.error()));
        QVERIFY(m_app.signIn(QStringLiteral("maria.ivanova@example.com")));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.router()->location(), QStringLiteral("/home"), 15000);
    }
    void cleanupTestCase() { m_app.stop(); }

    void liftsWhileScrolledUnder_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("theme");
        // The window's height (0: its default), low enough for the list to scroll.
        QTest::addColumn<int>("height");
        // What the stand-in is given first for the page to scroll.
        QTest::addColumn<QString>("seeded");
        // The page opens at its end (a conversation at its newest message).
        QTest::addColumn<bool>("opensAtEnd");
        QTest::newRow("events catalogue, list in the screen") << "/events"
                                                              << "eventsListScreen"
                                                              << "eventsCardList"
                                                              << "brakmoor" << 0 << "" << false;
        QTest::newRow("news feed, list loaded into the screen") << "/news"
                                                                << "newsListScreen"
                                                                << "newsCardList"
                                                                << "pallumet" << 600 << "" << false;
        QTest::newRow("cabinet, framed by the router's bar") << "/cabinet"
                                                             << "cabinetScreen"
                                                             << "cabinetList"
                                                             << "ildrasse" << 0 << "" << false;
        QTest::newRow("news item") << "/news/1"
                                   << "newsDetailScreen"
                                   << "newsDetailContent"
                                   << "brakmoor" << 0 << "longNews" << false;
        QTest::newRow("news composer, its editor tab") << "/publishing/compose/news"
                                                       << "composeNewsScreen"
                                                       << "composeForm"
                                                       << "ildrasse" << 0 << "" << false;
        QTest::newRow("event composer, its data tab") << "/publishing/compose/event"
                                                      << "composeEventScreen"
                                                      << "composeEventForm"
                                                      << "brakmoor" << 0 << "" << false;
        QTest::newRow("messenger hub") << "/chat"
                                       << "chatHubScreen"
                                       << "chatHubList"
                                       << "ildrasse" << 600 << "groups" << false;
        QTest::newRow("general chat, opened at its newest message") << "/chat/channel"
                                                                    << "chatChannelScreen"
                                                                    << "chatMessageList"
                                                                    << "brakmoor" << 600 << "messages" << true;
        QTest::newRow("direct chat's branches") << "/chat/direct/" + kDirectAM + "?title=Алексей"
                                                << "directChatScreen"
                                                << "directChatBranchList"
                                                << "ildrasse" << 600 << "branches" << false;
        QTest::newRow("contacts") << "/voice/contacts"
                                  << "voiceContactsScreen"
                                  << "voiceUserSearchList"
                                  << "brakmoor" << 600 << "members" << false;
    }

    void liftsWhileScrolledUnder()
    {
        QFETCH(QString, location);
        QFETCH(QString, screen);
        QFETCH(QString, list);
        QFETCH(QString, theme);
        QFETCH(int, height);
        QFETCH(QString, seeded);
        QFETCH(bool, opensAtEnd);
        seed(seeded);
        const QSize defaultSize = m_app.window()->size();
        if (height > 0)
            QVERIFY2(m_app.resizeWindow(QSize(defaultSize.width(), height)), qPrintable(m_app.error()));
        useTheme(theme);
        m_app.router()->go(QStringLiteral("/about"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("routerPage")), qPrintable(m_app.error()));
        m_app.router()->go(location);
        QVERIFY2(m_app.settledScreen(screen), qPrintable(m_app.error()));
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(list), 15000);
        QQuickItem *body = m_app.item(list);
        // Room to scroll: the list is longer than what it shows.
        QTRY_VERIFY2_WITH_TIMEOUT(body->property("contentHeight").toReal() > body->height() + 40,
                                  qPrintable(QStringLiteral("%1 of content in %2")
                                                 .arg(body->property("contentHeight").toReal())
                                                 .arg(body->height())),
                                  15000);
        QQuickItem *bar = barOf(screen);
        QVERIFY(bar);
        const QString shot = QStringLiteral("app-bar-%1-%2-").arg(screen, theme);
        if (opensAtEnd) {
            // Scrolled under from the start; flat at the first message.
            QTRY_COMPARE(bar->property("elevation").toInt(), 1);
            QVERIFY(shadowShown(bar));
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    m_app.wheel(body, -10);
                    return bar->property("elevation").toInt() == 0;
                }(),
                15000);
            // At rest there, not still coming back from past the first message.
            QTRY_VERIFY_WITH_TIMEOUT(!body->property("moving").toBool(), 15000);
        }
        QCOMPARE(bar->property("elevation").toInt(), 0);
        QVERIFY(!shadowShown(bar));
        m_app.saveScreenshot(shot + QStringLiteral("flat"));

        m_app.wheel(body, 3);
        QTRY_VERIFY_WITH_TIMEOUT(body->property("contentY").toReal() > body->property("originY").toReal() + 20, 15000);
        QTRY_COMPARE(bar->property("elevation").toInt(), 1);
        QVERIFY(shadowShown(bar));
        // The scrolled screen is looked at once the wheel's flick has come to rest; rows that came
        // into view while the list moved are made in the background, so the layout is looked at
        // once they are.
        QTRY_VERIFY_WITH_TIMEOUT(!body->property("moving").toBool(), 15000);
        QCOMPARE(bar->property("elevation").toInt(), 1);
        QTRY_VERIFY2_WITH_TIMEOUT(m_app.checkLayout(screen + QStringLiteral(" scrolled")), qPrintable(m_app.error()),
                                  10000);
        m_app.saveScreenshot(shot + QStringLiteral("lifted"));

        // Wheeled back to the beginning it lies flat again once the list is at rest there. Each
        // turn waits for the wheel's flick to come to rest, however slowly a busy machine animates
        // it: a flick still running may lie a pixel or two short of the beginning.
        for (int i = 0; i < 60 && !body->property("atYBeginning").toBool(); ++i) {
            m_app.wheel(body, -10);
            (void)QTest::qWaitFor([body] { return !body->property("moving").toBool(); }, 3000);
        }
        QTRY_VERIFY(!body->property("moving").toBool());
        QVERIFY2(body->property("atYBeginning").toBool(),
                 qPrintable(QStringLiteral("at %1 from %2 less %3 (%4 high)")
                                .arg(body->property("contentY").toReal())
                                .arg(body->property("originY").toReal())
                                .arg(body->property("topMargin").toReal())
                                .arg(body->property("contentHeight").toReal())));
        QTRY_COMPARE(bar->property("elevation").toInt(), 0);
        QVERIFY(!shadowShown(bar));
        useTheme(QStringLiteral("brakmoor"));
        QVERIFY2(m_app.resizeWindow(defaultSize), qPrintable(m_app.error()));
    }
};

VERTA_TEST_CLASS(TstAppBar)
#include "tst_app_bar.moc"
