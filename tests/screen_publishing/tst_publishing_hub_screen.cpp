/*
 * Clicks through the publishing screens of one real application window and checks texts, layout
 * and the requests the server received. The window is started and signed in once and shared by the
 * test slots, which Qt Test runs in declaration order, so a slot begins by navigating to its own
 * first screen instead of relying on where the last one ended. Items are found by object name, and
 * a screen has to settle before its items are used. The last slot signs in as another member and
 * does not switch back, so a slot added after it would run with that member's rights.
 */
#include <QtTest>

#include "platform/launcher/url_launcher.h"
#include "platform/router/navigation_router.h"
#include "standin_server.h"

#include "app_window_fixture.h"
#include "platform_fakes.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QQuickWindow>

using namespace verta;
using testing::AppWindowFixture;

// The publishing hub, the author's own news and events and the social queue in the running
// application against the stand-in, by mouse: every door of the hub, the queue's demo jobs in
// each state (one the client does not know), its refresh, the own-content rows opening their
// pages, and the portal link with its failure text.
class TstPublishingHubScreen : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;
    // Kept as the concrete type beside the copy handed to the application, so a test can read what
    // was opened and set whether the next opening succeeds.
    std::shared_ptr<testing::RecordingUrlOpener> m_opener = std::make_shared<testing::RecordingUrlOpener>();

    // A failed QVERIFY2 returns only from this helper: the test is marked failed, but its caller
    // still runs the next line.
    void click(const QString &name) { QVERIFY2(m_app.click(name), qPrintable(m_app.error())); }
    void settled(const QString &name) { QVERIFY2(m_app.settledScreen(name), qPrintable(m_app.error())); }
    void back() { click(QStringLiteral("publishingBackArrow")); }

private Q_SLOTS:
    void initTestCase()
    {
        // The override has to go in with the start so that the portal link reaches the recording
        // opener and no real browser. The explicit conversion gives the provider a pointer to the
        // interface type, not to the recording class.
        QVERIFY2(m_app.start(QStringLiteral("ru"), {launcher::urlOpenerProvider.overrideWithValue(
                                                       std::shared_ptr<launcher::UrlOpener>(m_opener))}),
                 qPrintable(m_app.error()));
        // This account needs publishing rights: the first test waits for the publish button on the
        // event list, which the last test expects to be missing for another member.
        QVERIFY2(m_app.signIn(QStringLiteral("ekaterina.popova@example.com")), qPrintable(m_app.error()));
    }
    void cleanupTestCase() { m_app.stop(); }

    void hubLeadsEverywhere()
    {
        m_app.router()->go(QStringLiteral("/publishing"));
        settled(QStringLiteral("publishingHubScreen"));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Публикация контента"));
        QVERIFY2(m_app.checkLayout(QStringLiteral("publishingHubScreen")), qPrintable(m_app.error()));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("publishing_hub")).isEmpty());

        // The help card opens in place.
        QVERIFY(!m_app.item(QStringLiteral("socialHelpBullet_0")));
        click(QStringLiteral("socialHelpToggle"));
        // Waiting for index 4 means the fifth bullet is there, so the card has opened beyond its
        // first line; closing is then judged by index 0 disappearing.
        QTRY_VERIFY(m_app.item(QStringLiteral("socialHelpBullet_4")));
        click(QStringLiteral("socialHelpToggle"));
        QTRY_VERIFY(!m_app.item(QStringLiteral("socialHelpBullet_0")));

        click(QStringLiteral("publishingHubNews"));
        settled(QStringLiteral("composeNewsScreen"));
        click(QStringLiteral("composeBackArrow"));
        settled(QStringLiteral("publishingHubScreen"));
        click(QStringLiteral("publishingHubEvent"));
        settled(QStringLiteral("composeEventScreen"));
        click(QStringLiteral("composeEventBack"));
        settled(QStringLiteral("publishingHubScreen"));

        // The portal opens in the browser; when nothing opens it, the snack bar says so.
        QCOMPARE(m_app.labelOf(QStringLiteral("publishingHubPortal")), QStringLiteral("Открыть 127.0.0.1"));
        click(QStringLiteral("publishingHubPortal"));
        // Compared without waiting, so the opener must have been called by the time the click
        // returns. The record is not cleared anywhere, and the count of 1 holds because no earlier
        // test opens a link.
        QCOMPARE(m_opener->opened.size(), 1);
        m_opener->succeeds = false;
        click(QStringLiteral("publishingHubPortal"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Не удалось открыть браузер."));
        // The opener is shared by the whole class, so the failure mode must not outlast this
        // check.
        m_opener->succeeds = true;

        // The event list's publish button opens the same composer.
        m_app.router()->go(QStringLiteral("/events"));
        settled(QStringLiteral("eventsListScreen"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("publishingActionLabel")), QStringLiteral("Опубликовать мероприятие"));
        click(QStringLiteral("publishingActionButton"));
        settled(QStringLiteral("composeEventScreen"));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Новое мероприятие"));
    }

    void socialQueueShowsEveryState()
    {
        // The previous test provokes a snack bar about the browser; it is removed so that it
        // cannot lie over the queue or its screenshot.
        m_app.clearSnackBars();
        m_app.router()->go(QStringLiteral("/publishing"));
        settled(QStringLiteral("publishingHubScreen"));
        click(QStringLiteral("publishingHubQueue"));
        settled(QStringLiteral("socialQueueScreen"));
        // The rows arrive after the screen has settled. Once job 5 is there, the other jobs are
        // looked up without waiting.
        QTRY_VERIFY(m_app.item(QStringLiteral("socialJob_5")));
        QVERIFY(m_app.item(QStringLiteral("socialHelpBullet_0"))); // opened on this screen
        QQuickItem *unknown = m_app.item(QStringLiteral("socialJob_5"));
        // The state is printed as the server sent it: on_moderation appears word for word after
        // the "Статус: " label, so a state the client has no name for stays readable.
        QCOMPARE(AppWindowFixture::findVisible(unknown, QStringLiteral("socialJobStatus"))->property("text").toString(),
                 QStringLiteral("Статус: on_moderation"));
        QQuickItem *failed = m_app.item(QStringLiteral("socialJob_4"));
        QCOMPARE(AppWindowFixture::findVisible(failed, QStringLiteral("socialJobError"))->property("text").toString(),
                 QStringLiteral("Ошибка: MAX: интеграция ещё не подключена"));
        // A job without an error has no visible error line at all, not an empty one.
        QVERIFY(!AppWindowFixture::findVisible(m_app.item(QStringLiteral("socialJob_3")),
                                               QStringLiteral("socialJobError")));
        // Urgency is appended to the state after a dot, so processing on an urgent job reads
        // "processing · срочно".
        QCOMPARE(
            AppWindowFixture::findVisible(m_app.item(QStringLiteral("socialJob_2")), QStringLiteral("socialJobStatus"))
                ->property("text")
                .toString(),
            QStringLiteral("Статус: processing · срочно"));
        QVERIFY2(m_app.checkLayout(QStringLiteral("socialQueueScreen")), qPrintable(m_app.error()));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("publishing_social_queue")).isEmpty());

        // The refresh reads again.
        const int reads = int(m_app.server()->requests("GET", QStringLiteral("/api/author/social-queue")).size());
        click(QStringLiteral("publishingRefresh"));
        // Measured against the count taken just before the click, because earlier reads of the
        // queue stay in the server's record: with 1 read before, the wait ends at 2.
        QTRY_COMPARE(int(m_app.server()->requests("GET", QStringLiteral("/api/author/social-queue")).size()),
                     reads + 1);
        // The rows have to come back after the second read before the test leaves the screen.
        QTRY_VERIFY(m_app.item(QStringLiteral("socialJob_1")));
        back();
        settled(QStringLiteral("publishingHubScreen"));
    }

    // The own-content lists by their kind, rows that open their pages, and the failed read.
    void ownContent()
    {
        m_app.router()->go(QStringLiteral("/publishing"));
        settled(QStringLiteral("publishingHubScreen"));
        click(QStringLiteral("publishingHubMyEvents"));
        settled(QStringLiteral("authorMyContentScreen"));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Мои мероприятия"));
        QTRY_VERIFY(m_app.item(QStringLiteral("myContentRow_2")));
        QVERIFY2(m_app.checkLayout(QStringLiteral("authorMyContentScreen")), qPrintable(m_app.error()));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("publishing_my_events")).isEmpty());
        click(QStringLiteral("myContentRow_2"));
        settled(QStringLiteral("eventDetailScreen"));
        // Popping the route, instead of opening the list anew, shows that the list was still
        // beneath the detail page.
        m_app.router()->pop();
        settled(QStringLiteral("authorMyContentScreen"));

        m_app.router()->go(QStringLiteral("/cabinet/my-content"));
        settled(QStringLiteral("authorMyContentScreen"));
        // The events list has the same screen name, so settling alone does not prove that the page
        // changed. Waiting for the title does, and it also shows that the route without a kind
        // means news.
        QTRY_COMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Мои новости"));
        QTRY_VERIFY(m_app.item(QStringLiteral("myContentRow_8")));
        click(QStringLiteral("myContentRow_8"));
        settled(QStringLiteral("newsDetailScreen"));

        // A refused read shows its text with "Повторить", which reads again.
        standin::Fault fault;
        fault.pathPrefix = QStringLiteral("/api/author/news");
        fault.status = 503;
        fault.body = QByteArrayLiteral("{\"error\":\"maintenance\"}");
        // Only one request is refused, so the retry below gets the real answer without the fault
        // being cleared first.
        fault.times = 1;
        m_app.server()->setFault(fault);
        m_app.router()->go(QStringLiteral("/cabinet/my-content?kind=news"));
        settled(QStringLiteral("authorMyContentScreen"));
        QTRY_VERIFY(m_app.item(QStringLiteral("myContentError")));
        QVERIFY2(m_app.checkLayout(QStringLiteral("authorMyContentScreen")), qPrintable(m_app.error()));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("publishing_my_news_error")).isEmpty());
        // Searched for inside the error item, so that a retry button elsewhere in the window
        // cannot be taken for this one.
        QQuickItem *retry =
            AppWindowFixture::findVisible(m_app.item(QStringLiteral("myContentError")), QStringLiteral("retryButton"));
        QVERIFY(retry);
        QVERIFY2(m_app.clickItem(retry, QStringLiteral("retryButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("myContentRow_8")));
    }

    // A member who is neither author nor administrator sees no publish button, but the hub still
    // opens by its route; the own-content list then shows the portal's refusal with "Повторить".
    void ordinaryMemberReachesTheHubByRoute()
    {
        m_app.signOut();
        QVERIFY2(m_app.signIn(QStringLiteral("maria.ivanova@example.com")), qPrintable(m_app.error()));
        m_app.router()->go(QStringLiteral("/events"));
        settled(QStringLiteral("eventsListScreen"));
        QTest::qWait(500); // a while in which the button may not come
        QVERIFY(!m_app.item(QStringLiteral("publishingActionButton")));
        m_app.router()->go(QStringLiteral("/publishing"));
        settled(QStringLiteral("publishingHubScreen"));
        // The hub does not disable this entry for a member without rights; the refusal comes from
        // the server once the content is read.
        QVERIFY(m_app.item(QStringLiteral("publishingHubEvent"))->isEnabled());
        click(QStringLiteral("publishingHubMyNews"));
        settled(QStringLiteral("authorMyContentScreen"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("errorMessage")),
                     QStringLiteral("Запрос к серверу публикации: HTTP 403 forbidden"));
    }
};

VERTA_TEST_CLASS(TstPublishingHubScreen)
#include "tst_publishing_hub_screen.moc"
