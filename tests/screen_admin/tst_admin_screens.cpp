#include <QtTest>

#include "directus_module.h"
#include "feedback_module.h"
#include "platform/router/navigation_router.h"
#include "rest_module.h"
#include "standin_server.h"

#include "app_window_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>

using namespace verta;
using testing::AppWindowFixture;

namespace {
// The account that initTestCase signs in; later slots count on this session unless they sign in
// themselves.
const QString kAdmin = QStringLiteral("alexey.smirnov@example.com");
const QString kMember = QStringLiteral("maria.ivanova@example.com");
// Id of the row in "profiles" that assignARole turns into an admin; userRolesReadFails then looks
// for the same row.
const QString kDmitry = QStringLiteral("5e0c1a00-0000-4000-8000-000000000003");

// Finds a row by id in a server collection. Ids are compared as text after going through QVariant,
// so a numeric id 7 and a string id "7" both match "7"; QJsonValue::toString alone would give an
// empty string for the number.
QJsonObject rowOf(const QJsonArray &rows, const QString &id)
{
    for (const QJsonValue &v : rows) {
        if (v.toObject().value(QStringLiteral("id")).toVariant().toString() == id)
            return v.toObject();
    }
    // No match gives an empty object, which the deletion test uses as its proof that the row is
    // gone.
    return {};
}
} // namespace

// The administration screens in the running application window against the stand-in, driven by
// mouse and keys: the hub and its badge following the decided requests, editing and deleting
// content, replying to feedback, deciding a registration, assigning a role, and an ordinary
// member kept out.
class TstAdminScreens : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;

    standin::StandinServer *server() const { return m_app.server(); }
    standin::RestModule *rest() const { return standin::RestModule::of(server()); }
    // QVERIFY2 returns from this helper alone when it fails: the test is marked as failed, but the
    // calling slot goes on with its next line. The same holds for the other void helpers below.
    void click(const QString &name) { QVERIFY2(m_app.click(name), qPrintable(m_app.error())); }
    void settled(const QString &name)
    {
        // The router location goes into the failure text because a redirect, for example back to
        // sign-in, looks otherwise just like a screen that did not load.
        QVERIFY2(m_app.settledScreen(name),
                 qPrintable(m_app.error() + QStringLiteral(" at ") + m_app.router()->location()));
    }
    void layout(const QString &name) { QVERIFY2(m_app.checkLayout(name), qPrintable(m_app.error())); }
    void typeInto(const QString &field, const QString &text)
    {
        QVERIFY2(m_app.type(field, text), qPrintable(m_app.error()));
    }
    // The text of the item `name` shown inside `parent`; empty while either is not shown (a list
    // being reloaded).
    QString textIn(const QString &parent, const QString &name) const
    {
        // Both items are looked up again on every call, so QTRY_COMPARE can poll this through a
        // list reload. A row pointer kept between polls could outlive its row.
        QQuickItem *p = m_app.item(parent);
        QQuickItem *i = p ? AppWindowFixture::findVisible(p, name) : nullptr;
        return i ? i->property("text").toString() : QString();
    }
    // Reads the badge of one tile. The result is empty when there is no badge and also when the
    // tile itself is not shown, so a check for "no badge" means something only after the tile's
    // screen has settled.
    QString badgeIn(const QString &parent) const
    {
        QQuickItem *p = m_app.item(parent);
        QQuickItem *b = p ? AppWindowFixture::findVisible(p, QStringLiteral("badgeLabel")) : nullptr;
        return b ? b->property("text").toString() : QString();
    }
    // Changes the account in the running window. Waiting for /auth before signing in keeps the new
    // credentials from being entered while the old session is still closing; waiting for /home and
    // its screen means callers can navigate at once.
    void signInAs(const QString &email)
    {
        m_app.signOut();
        QTRY_COMPARE_WITH_TIMEOUT(m_app.router()->location(), QStringLiteral("/auth"), 15000);
        QVERIFY2(m_app.signIn(email), qPrintable(m_app.error()));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.router()->location(), QStringLiteral("/home"), 15000);
        settled(QStringLiteral("homeScreen"));
    }
    // Enters a screen from home, so the target is reached by a real change of location even if the
    // window already stands there, and an editor opened twice loads its item again. Old snack bars
    // go first, so that a message from an earlier step cannot satisfy a later comparison.
    void open(const QString &location, const QString &screen)
    {
        m_app.clearSnackBars();
        m_app.router()->go(QStringLiteral("/home"));
        settled(QStringLiteral("homeScreen"));
        m_app.router()->go(location);
        settled(screen);
    }
    // Reads the id from the server's current data on every call. A test that edits or deletes the
    // item keeps the id in a local first, since a later call may name another item.
    QString firstNewsId() const
    {
        return server()
            ->directus()
            ->collection(QStringLiteral("news"))
            .first()
            .toObject()
            .value(QStringLiteral("id"))
            .toVariant()
            .toString();
    }

private Q_SLOTS:
    // Runs once before the other slots, so the administrator's session set up here carries over
    // from test to test. The 15 second limit gives the first sign-in more time than the 5 second
    // default of QTRY_COMPARE.
    void initTestCase()
    {
        QVERIFY2(m_app.start(QStringLiteral("ru")), qPrintable(m_app.error()));
        QVERIFY2(m_app.signIn(kAdmin), qPrintable(m_app.error()));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.router()->location(), QStringLiteral("/home"), 15000);
    }
    void cleanupTestCase() { m_app.stop(); }
    // Runs before each test slot; without it a "Сохранено." left by one test could pass as the
    // result of the next.
    void init() { m_app.clearSnackBars(); }

    // Home tile → hub with the pending count → requests; approving and rejecting one each: the
    // rows lose their buttons and the hub and home badges follow the requests still pending.
    void hubAndRequestsWithTheBadgeFollowing()
    {
        // There is no reset here: as the first test slot this one works on the data the server
        // started with, before any other slot has changed it.
        open(QStringLiteral("/home"), QStringLiteral("homeScreen"));
        QTRY_COMPARE(badgeIn(QStringLiteral("homeTile_admin")), QStringLiteral("2"));
        click(QStringLiteral("homeTile_admin"));
        settled(QStringLiteral("adminHubScreen"));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Режим администратора"));
        QCOMPARE(m_app.textOf(QStringLiteral("adminHubProfile")),
                 QStringLiteral("Профиль: alexey.smirnov@example.com · роль: admin"));
        QTRY_COMPARE(badgeIn(QStringLiteral("adminTile_authorRequests")), QStringLiteral("2"));
        // The empty text stands for a tile without a badge, here a hub with nothing to count for
        // feedback.
        QCOMPARE(badgeIn(QStringLiteral("adminTile_feedback")), QString());
        layout(QStringLiteral("adminHubScreen"));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("admin_hub")).isEmpty());

        click(QStringLiteral("adminTileButton_authorRequests"));
        settled(QStringLiteral("adminAuthorRequestsScreen"));
        // The ids are taken from the server rather than written into the test; the first pending
        // one is approved and the second rejected.
        QStringList pending;
        for (const QJsonValue &v : rest()->rows(QStringLiteral("author_requests"))) {
            if (v.toObject().value(QStringLiteral("status")).toString() == QLatin1String("pending"))
                pending.append(v.toObject().value(QStringLiteral("id")).toVariant().toString());
        }
        // Ties the "2" seen on both badges to the stored rows, and guards the at(0) and at(1)
        // below.
        QCOMPARE(pending.size(), 2);
        QTRY_VERIFY(m_app.item(QStringLiteral("adminRequestApprove_") + pending.at(0)));
        layout(QStringLiteral("adminAuthorRequestsScreen"));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("admin_author_requests")).isEmpty());

        click(QStringLiteral("adminRequestApprove_") + pending.at(0));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Статус: approved"));
        // The message and the row change separately, so the vanishing button gets its own wait
        // before the stored status is compared.
        QTRY_VERIFY(!m_app.item(QStringLiteral("adminRequestApprove_") + pending.at(0)));
        QCOMPARE(rowOf(rest()->rows(QStringLiteral("author_requests")), pending.at(0))
                     .value(QStringLiteral("status"))
                     .toString(),
                 QStringLiteral("approved"));
        // Removes the approval message, so that the next comparison can only be met by the message
        // of the rejection.
        m_app.clearSnackBars();
        click(QStringLiteral("adminRequestReject_") + pending.at(1));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Статус: rejected"));
        QTRY_VERIFY(!m_app.item(QStringLiteral("adminRequestReject_") + pending.at(1)));

        click(QStringLiteral("adminBackArrow"));
        settled(QStringLiteral("adminHubScreen"));
        // With one request approved and one rejected, 2 - 2 leaves nothing pending, and the badge
        // is then expected to be empty instead of showing "0".
        QTRY_COMPARE(badgeIn(QStringLiteral("adminTile_authorRequests")), QString());
        click(QStringLiteral("adminBackArrow"));
        settled(QStringLiteral("homeScreen"));
        QTRY_COMPARE(badgeIn(QStringLiteral("homeTile_admin")), QString());
    }

    // The news list → the editor: a changed title is saved and the list shows it; a deletion asks
    // with the reason, mails the author and the row goes.
    void editAndDeleteNews()
    {
        server()->reset();
        open(QStringLiteral("/admin"), QStringLiteral("adminHubScreen"));
        click(QStringLiteral("adminTileButton_news"));
        settled(QStringLiteral("adminContentListScreen"));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Новости (админ)"));
        // Taken before the edit and the deletion, because the item has to be found by the same id
        // after each of them.
        const QString id = firstNewsId();
        QTRY_VERIFY(m_app.item(QStringLiteral("adminContentEdit_") + id));
        layout(QStringLiteral("adminContentListScreen"));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("admin_news_list")).isEmpty());

        click(QStringLiteral("adminContentEdit_") + id);
        settled(QStringLiteral("adminEditContentScreen"));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Правка новости ") + id);
        // A copy of the item from before the edit: its title shows when the form has loaded, and
        // its content is what the saved item is compared with.
        const QJsonObject stored = rowOf(server()->directus()->collection(QStringLiteral("news")), id);
        // Waits until the loaded title stands in the field; text typed before that could be
        // replaced when the load completes.
        QTRY_COMPARE(m_app.textOf(QStringLiteral("adminFieldTitle")), stored.value(QStringLiteral("title")).toString());
        layout(QStringLiteral("adminEditContentScreen"));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("admin_news_editor")).isEmpty());
        typeInto(QStringLiteral("adminFieldTitle"), QStringLiteral("Итоги этапа (правка)"));
        click(QStringLiteral("adminStatusDraft"));
        click(QStringLiteral("adminTabPreview"));
        // The preview is built from the fields as they stand, since nothing has been saved yet:
        // the new title comes first, as a Markdown heading behind "# ".
        QTRY_VERIFY(
            m_app.textOf(QStringLiteral("adminPreviewText")).startsWith(QStringLiteral("# Итоги этапа (правка)")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("admin_news_preview")).isEmpty());
        click(QStringLiteral("adminTabFields"));
        click(QStringLiteral("adminEditSave"));
        settled(QStringLiteral("adminContentListScreen"));
        // A plain comparison is enough here, as the editor gives way to the list only after a
        // successful save and the message is expected to be up by then.
        QCOMPARE(m_app.snackBar(), QStringLiteral("Сохранено."));
        const QJsonObject saved = rowOf(server()->directus()->collection(QStringLiteral("news")), id);
        QCOMPARE(saved.value(QStringLiteral("title")).toString(), QStringLiteral("Итоги этапа (правка)"));
        QCOMPARE(saved.value(QStringLiteral("status")).toString(), QStringLiteral("draft"));
        // The content was not touched, yet it is saved without its outer whitespace: a stored
        // "text\n" comes back as "text". Comparing with the untrimmed original would fail for such
        // an item.
        QCOMPARE(saved.value(QStringLiteral("content")).toString(),
                 stored.value(QStringLiteral("content")).toString().trimmed());
        // The list reads its rows again after the save, so the row may be missing for a moment;
        // textIn gives an empty text until it is back.
        QTRY_COMPARE(textIn(QStringLiteral("adminContentRow_") + id, QStringLiteral("adminContentTitle")),
                     QStringLiteral("Итоги этапа (правка)"));

        m_app.clearSnackBars();
        click(QStringLiteral("adminContentDelete_") + id);
        QTRY_VERIFY(m_app.item(QStringLiteral("adminDeleteReason")));
        QCOMPARE(m_app.textOf(QStringLiteral("dialogTitle")),
                 QStringLiteral("Удалить новость ") + id + QLatin1Char('?'));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("admin_news_delete")).isEmpty());
        typeInto(QStringLiteral("adminDeleteReason"), QStringLiteral("Дубль"));
        click(QStringLiteral("dialogAccept"));
        // Waits for any message and then checks how it begins. An error message therefore fails at
        // once with the next line instead of running into the timeout.
        QTRY_VERIFY(!m_app.snackBar().isEmpty());
        QVERIFY(m_app.snackBar().startsWith(QStringLiteral("Удалено")));
        QVERIFY(rowOf(server()->directus()->collection(QStringLiteral("news")), id).isEmpty());
        // The reason travels as a query value of the DELETE request, so it is checked in the
        // server's request log; the row that could have held it no longer exists.
        QCOMPARE(
            server()->requests("DELETE", QStringLiteral("/ecosystem/news")).last().queryValue(QStringLiteral("reason")),
            QStringLiteral("Дубль"));
        QTRY_VERIFY(!m_app.item(QStringLiteral("adminContentRow_") + id));
    }

    // In a narrow window the editor stacks its form; dragging its scroll bar brings "Сохранить"
    // into view past the text areas (which take the wheel themselves).
    void theEditorScrollsInANarrowWindow()
    {
        // The previous test deleted a news item, so the data is restored before the first id is
        // read.
        server()->reset();
        const QString id = firstNewsId();
        open(QStringLiteral("/admin/content/news/edit/") + id, QStringLiteral("adminEditContentScreen"));
        QTRY_VERIFY(!m_app.textOf(QStringLiteral("adminFieldTitle")).isEmpty());
        QVERIFY2(m_app.resizeWindow(QSize(560, 640)), qPrintable(m_app.error()));
        // Gives the vertical centre of the save button in window coordinates, which follow the
        // scrolling, unlike the button's own y. A missing button gives -1, a value that fails both
        // the "below the window" check and the "inside the window" check.
        const auto saveY = [this] {
            QQuickItem *save = m_app.item(QStringLiteral("adminEditSave"));
            return save ? save->mapRectToScene(QRectF(0, 0, save->width(), save->height())).center().y() : -1.0;
        };
        // The button has to start below the 640 pixel high window; if it were visible already, the
        // drag would prove nothing.
        QVERIFY2(saveY() > 640, qPrintable(QStringLiteral("Сохранить already at y=%1").arg(saveY())));
        QQuickItem *bar = m_app.item(QStringLiteral("adminEditScrollBar"));
        QVERIFY(bar);
        const QRectF track = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        // The press lands 12 pixels under the top of the bar, where the handle sits while the form
        // is unscrolled. The release is 40 pixels past the bottom end, so the handle is pushed to
        // its limit whatever its length.
        m_app.drag(QPointF(track.center().x(), track.top() + 12), QPointF(track.center().x(), track.bottom() + 40));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("admin_news_editor_narrow")).isEmpty());
        QVERIFY2(saveY() > 0 && saveY() < 640, qPrintable(QStringLiteral("Сохранить at y=%1").arg(saveY())));
        // Clicking and saving shows that the button can be used after the scroll, beyond having
        // the right coordinates.
        click(QStringLiteral("adminEditSave"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Сохранено."));
        // The window is shared with the slots that follow, which expect the wide layout again.
        QVERIFY2(m_app.resizeWindow(QSize(1120, 760)), qPrintable(m_app.error()));
    }

    // An event gets its dates from the picker and is saved at noon of the chosen days; an editor
    // whose load failed offers no save, so nothing is written over the stored item, and reads it
    // again on "Повторить".
    void eventDatesAndAFailedLoad()
    {
        server()->reset();
        const QJsonObject event = server()->directus()->collection(QStringLiteral("events")).first().toObject();
        const QString id = event.value(QStringLiteral("id")).toVariant().toString();
        open(QStringLiteral("/admin/content/events/edit/") + id, QStringLiteral("adminEditContentScreen"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("adminFieldTitle")), event.value(QStringLiteral("title")).toString());
        layout(QStringLiteral("adminEditContentScreen"));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("admin_event_editor")).isEmpty());
        click(QStringLiteral("adminDateFrom"));
        QTRY_VERIFY(m_app.item(QStringLiteral("adminDatePicker")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("admin_event_date_picker")).isEmpty());
        layout(QStringLiteral("adminEditContentScreen"));
        // The stored start date is read from the editor object that the screen exposes as a
        // property, as ISO text. An empty or unreadable text gives an invalid QDate, handled by
        // the choice below.
        const QDate first = QDate::fromString(m_app.item(QStringLiteral("adminEditContentScreen"))
                                                  ->property("editor")
                                                  .value<QObject *>()
                                                  ->property("dateFromText")
                                                  .toString(),
                                              Qt::ISODate);
        // Picks a day that differs from the stored one but stays in its month: 2025-03-15 gives
        // 2025-03-14, and 2025-03-01, which has no earlier day in March, gives 2025-03-02. With no
        // valid date it is the day after today.
        const QDate chosen =
            (first.isValid() ? first : QDate::currentDate()).addDays(first.isValid() && first.day() > 1 ? -1 : 1);
        // The day cells carry their ISO date in their name, such as adminDay_2025-03-14, so a cell
        // is found without knowing where it lies in the grid.
        click(QStringLiteral("adminDay_") + chosen.toString(Qt::ISODate));
        QTRY_VERIFY(!m_app.item(QStringLiteral("adminDatePicker")));
        QTRY_COMPARE(textIn(QStringLiteral("adminDateFrom"), QStringLiteral("subtitle")), chosen.toString(Qt::ISODate));
        // The end date gets the same day, which makes a one-day event and keeps the end from
        // falling before the start.
        click(QStringLiteral("adminDateTo"));
        QTRY_VERIFY(m_app.item(QStringLiteral("adminDatePicker")));
        click(QStringLiteral("adminDay_") + chosen.toString(Qt::ISODate));
        QTRY_VERIFY(!m_app.item(QStringLiteral("adminDatePicker")));
        click(QStringLiteral("adminEditSave"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Сохранено."));
        // Checks the body that was sent, since the exact form of the dates is what matters here.
        const QJsonObject sent =
            QJsonDocument::fromJson(server()->requests("PUT", QStringLiteral("/ecosystem/events")).last().body)
                .object();
        // Noon is written with milliseconds and no zone suffix, for example
        // 2025-03-14T12:00:00.000.
        QCOMPARE(sent.value(QStringLiteral("date_from")).toString(),
                 chosen.toString(Qt::ISODate) + QStringLiteral("T12:00:00.000"));
        QCOMPARE(sent.value(QStringLiteral("date_to")).toString(),
                 chosen.toString(Qt::ISODate) + QStringLiteral("T12:00:00.000"));

        // The fault hits GET requests for a single event: the prefix ends in a slash, so a plain
        // /ecosystem/events does not match it. It has no limit on its uses and stays until the
        // faults are cleared.
        standin::Fault broken;
        broken.method = "GET";
        broken.pathPrefix = QStringLiteral("/ecosystem/events/");
        broken.status = 500;
        broken.body = QByteArray("{\"error\":\"db\"}");
        server()->setFault(broken);
        open(QStringLiteral("/admin/content/events/edit/") + id, QStringLiteral("adminEditContentScreen"));
        // The error text is made of the HTTP status and the response body exactly as the server
        // sent it.
        QTRY_COMPARE(m_app.textOf(QStringLiteral("adminEditError")), QStringLiteral("HTTP 500 {\"error\":\"db\"}"));
        QVERIFY(!m_app.item(QStringLiteral("adminEditSave"))->isEnabled());
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("admin_event_failed_load")).isEmpty());
        // Calls the fixture directly because the click is expected to fail; the click helper would
        // turn that into a test failure.
        QVERIFY(!m_app.click(QStringLiteral("adminEditSave")));
        // The one PUT is the successful save from the first half of this test, so the click on the
        // disabled button sent nothing.
        QCOMPARE(server()->requests("PUT", QStringLiteral("/ecosystem/events")).size(), 1);
        // Its "Повторить" reads the item again once the service answers, and saving comes back.
        server()->clearFaults();
        click(QStringLiteral("retryButton"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("adminFieldTitle")), event.value(QStringLiteral("title")).toString());
        QVERIFY(m_app.item(QStringLiteral("adminEditSave"))->isEnabled());
        QVERIFY(!m_app.item(QStringLiteral("adminEditError")));
        QVERIFY(!m_app.item(QStringLiteral("retryButton")));
    }

    // A reply typed into the dialog is sent with the item's id and marks it answered.
    void replyToFeedback()
    {
        server()->reset();
        open(QStringLiteral("/admin/feedback"), QStringLiteral("adminFeedbackScreen"));
        // The id is a number in the stored item, while the names of the screen's items end in its
        // text form, hence the conversion.
        const QJsonObject item = standin::FeedbackModule::of(*server())->items().last().toObject();
        const QString id = QString::number(item.value(QStringLiteral("id")).toInt());
        QTRY_VERIFY(m_app.item(QStringLiteral("adminFeedbackReply_") + id));
        // The message is looked up inside this item's own card, because each card has an
        // adminFeedbackMessage.
        QCOMPARE(m_app
                     .findVisible(m_app.item(QStringLiteral("adminFeedbackItem_") + id),
                                  QStringLiteral("adminFeedbackMessage"))
                     ->property("text")
                     .toString(),
                 item.value(QStringLiteral("message")).toString());
        layout(QStringLiteral("adminFeedbackScreen"));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("admin_feedback")).isEmpty());
        click(QStringLiteral("adminFeedbackReply_") + id);
        QTRY_VERIFY(m_app.item(QStringLiteral("adminReplyText")));
        typeInto(QStringLiteral("adminReplyText"), QStringLiteral("Спасибо, исправим к старту."));
        layout(QStringLiteral("adminFeedbackScreen"));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("admin_feedback_reply")).isEmpty());
        click(QStringLiteral("dialogAccept"));
        // The status line may carry more parts after " · ", and just the first is compared:
        // "answered · something" gives "answered".
        QTRY_COMPARE(textIn(QStringLiteral("adminFeedbackItem_") + id, QStringLiteral("adminFeedbackStatus"))
                         .section(QStringLiteral(" · "), 0, 0),
                     QStringLiteral("answered"));
        const QJsonObject stored = rowOf(standin::FeedbackModule::of(*server())->items(), id);
        QCOMPARE(stored.value(QStringLiteral("admin_reply")).toString(), QStringLiteral("Спасибо, исправим к старту."));
    }

    // A failed read of the feedback is shown with "Повторить", not as an empty page.
    void feedbackReadFails()
    {
        server()->reset();
        standin::Fault f;
        f.method = "GET";
        f.pathPrefix = QStringLiteral("/api/admin/feedback");
        f.malformedJson = true;
        // The broken answer is served once, so the retry below gets a good one without the fault
        // being removed.
        f.times = 1;
        server()->setFault(f);
        open(QStringLiteral("/admin/feedback"), QStringLiteral("adminFeedbackScreen"));
        QTRY_COMPARE(textIn(QStringLiteral("adminFeedbackError"), QStringLiteral("errorMessage")),
                     QStringLiteral("Не удалось прочитать ответ сервера."));
        layout(QStringLiteral("adminFeedbackScreen"));
        // The button is searched for inside the error item and clicked as an item, which rules out
        // another retryButton elsewhere in the window.
        QQuickItem *retry = AppWindowFixture::findVisible(m_app.item(QStringLiteral("adminFeedbackError")),
                                                          QStringLiteral("retryButton"));
        QVERIFY(retry);
        QVERIFY2(m_app.clickItem(retry, QStringLiteral("retryButton")), qPrintable(m_app.error()));
        const QJsonObject item = standin::FeedbackModule::of(*server())->items().last().toObject();
        QTRY_VERIFY(m_app.item(QStringLiteral("adminFeedbackItem_") + QString::number(item.value("id").toInt())));
        QVERIFY(!m_app.item(QStringLiteral("adminFeedbackError")));
    }

    // Approving a pending registration: the message, the stored status, and a card without buttons.
    void decideARegistration()
    {
        server()->reset();
        open(QStringLiteral("/admin/portal-registrations"), QStringLiteral("adminRegistrationsScreen"));
        // Takes the last pending registration if there are several. If there is none the id stays
        // empty, and the wait for its approve button fails.
        QString pending;
        for (const QJsonValue &v : rest()->rows(QStringLiteral("portal_registrations"))) {
            if (v.toObject().value(QStringLiteral("status")).toString() == QLatin1String("pending"))
                pending = v.toObject().value(QStringLiteral("id")).toString();
        }
        QTRY_VERIFY(m_app.item(QStringLiteral("adminRegistrationApprove_") + pending));
        layout(QStringLiteral("adminRegistrationsScreen"));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("admin_registrations")).isEmpty());
        click(QStringLiteral("adminRegistrationApprove_") + pending);
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Статус: approved"));
        QTRY_VERIFY(!m_app.item(QStringLiteral("adminRegistrationApprove_") + pending));
        QCOMPARE(rowOf(rest()->rows(QStringLiteral("portal_registrations")), pending)
                     .value(QStringLiteral("status"))
                     .toString(),
                 QStringLiteral("approved"));
    }

    // A read again that fails shows its error in place of the list it had; its "Повторить" brings
    // the list back.
    void failedRefreshOfTheReviewIsShown()
    {
        server()->reset();
        open(QStringLiteral("/admin/portal-registrations"), QStringLiteral("adminRegistrationsScreen"));
        // The list must be on screen before the fault is set; otherwise this would test a failed
        // first read and not a failed refresh.
        QTRY_VERIFY(m_app.item(QStringLiteral("adminRegistrationsList")));
        // The object behind the screen is reached through its property and called by method name,
        // so the test needs no header for its type.
        QObject *review = m_app.item(QStringLiteral("adminRegistrationsScreen"))->property("review").value<QObject *>();
        QVERIFY(review);
        standin::Fault down;
        down.method = "GET";
        down.pathPrefix = QStringLiteral("/supabase/rest/v1/portal_registrations");
        down.status = 500;
        // The returned handle lets the test lift just this fault later. Without a limit on its
        // uses it would go on failing the retry.
        const QString fault = server()->setFault(down);
        QMetaObject::invokeMethod(review, "refresh");
        QTRY_VERIFY(m_app.textOf(QStringLiteral("adminRegistrationsMessage")).startsWith(QStringLiteral("Ошибка: ")));
        QVERIFY(!m_app.item(QStringLiteral("adminRegistrationsList")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("admin_registrations_failed_refresh")).isEmpty());
        server()->removeFault(fault);
        QVERIFY2(m_app.click(QStringLiteral("retryButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("adminRegistrationsList")));
        QVERIFY(!m_app.item(QStringLiteral("adminRegistrationsMessage")));
    }

    // A blank id is refused before sending; a member's id with the chosen role is saved and the
    // form closes; the administrator's own id is refused by the service and the form stays.
    void assignARole()
    {
        server()->reset();
        open(QStringLiteral("/admin"), QStringLiteral("adminHubScreen"));
        click(QStringLiteral("adminTileButton_assignRole"));
        settled(QStringLiteral("adminAssignRoleScreen"));
        // Three spaces instead of an empty field check that whitespace alone counts as blank.
        typeInto(QStringLiteral("adminAssignUserId"), QStringLiteral("   "));
        click(QStringLiteral("adminAssignSave"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Укажите UUID пользователя"));
        // By now the message is up, so an empty request log shows that the id was refused before
        // anything was sent.
        QVERIFY(server()->requests("POST", QStringLiteral("/ecosystem/profile-role")).isEmpty());

        m_app.clearSnackBars();
        // The signed-in administrator's own id. This case comes before the successful one because
        // a successful save closes the form, while a refusal leaves it open for the next id.
        typeInto(QStringLiteral("adminAssignUserId"), QStringLiteral("5e0c1a00-0000-4000-8000-000000000001"));
        click(QStringLiteral("adminAssignSave"));
        QTRY_VERIFY(m_app.snackBar().contains(QStringLiteral("cannot_change_own_role")));
        QVERIFY(m_app.item(QStringLiteral("adminAssignRoleScreen")));

        m_app.clearSnackBars();
        typeInto(QStringLiteral("adminAssignUserId"), kDmitry);
        click(QStringLiteral("adminAssignRole_admin"));
        // This click has to leave the author flag off: both the stored row and the subtitle in the
        // roles list are checked for false below.
        click(QStringLiteral("adminAssignIsAuthor"));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("admin_assign_role")).isEmpty());
        click(QStringLiteral("adminAssignSave"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Сохранено."));
        settled(QStringLiteral("adminHubScreen"));
        const QJsonObject dmitry = rowOf(rest()->rows(QStringLiteral("profiles")), kDmitry);
        QCOMPARE(dmitry.value(QStringLiteral("role")).toString(), QStringLiteral("admin"));
        QCOMPARE(dmitry.value(QStringLiteral("is_author")), QJsonValue(false));

        open(QStringLiteral("/admin/user-roles"), QStringLiteral("adminUserRolesScreen"));
        // The label goes on with a count after the bracket; only its beginning is compared, so the
        // test does not depend on how many admins the data holds.
        QTRY_VERIFY(m_app.labelOf(QStringLiteral("adminRolesTab_2")).startsWith(QStringLiteral("Админы (")));
        click(QStringLiteral("adminRolesTab_2"));
        QTRY_VERIFY(m_app.item(QStringLiteral("adminRolesRow_") + kDmitry));
        QCOMPARE(textIn(QStringLiteral("adminRolesRow_") + kDmitry, QStringLiteral("subtitle")),
                 QStringLiteral("admin · author=false"));
        layout(QStringLiteral("adminUserRolesScreen"));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("admin_user_roles")).isEmpty());
    }

    // A failed read of the members by role is shown with "Повторить", not as empty groups.
    void userRolesReadFails()
    {
        // There is no reset here on purpose of the data: the row expected in the admins tab at the
        // end is there because assignARole, the slot before, gave it that role.
        standin::Fault f;
        f.method = "GET";
        f.pathPrefix = QStringLiteral("/supabase/rest/v1/profiles");
        f.status = 500;
        // One failing read is enough for the screen's own load, and the retry then succeeds. A
        // read of the profiles on the way through home would use the fault up too early.
        f.times = 1;
        server()->setFault(f);
        open(QStringLiteral("/admin/user-roles"), QStringLiteral("adminUserRolesScreen"));
        click(QStringLiteral("adminRolesTab_2"));
        QTRY_VERIFY(textIn(QStringLiteral("adminRolesError"), QStringLiteral("errorMessage"))
                        .startsWith(QStringLiteral("PostgrestException(")));
        // An error has to look different from a group without members, so the "empty" item must be
        // absent as well.
        QVERIFY(!m_app.item(QStringLiteral("adminRolesEmpty")));
        layout(QStringLiteral("adminUserRolesScreen"));
        QQuickItem *retry =
            AppWindowFixture::findVisible(m_app.item(QStringLiteral("adminRolesError")), QStringLiteral("retryButton"));
        QVERIFY(retry);
        QVERIFY2(m_app.clickItem(retry, QStringLiteral("retryButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("adminRolesRow_") + kDmitry));
        QVERIFY(!m_app.item(QStringLiteral("adminRolesError")));
    }

    // The profile that decides the access could not be read: the hub says so, and its "Повторить"
    // reads the profile again and opens the tools.
    void aFailedProfileReadIsRetried()
    {
        server()->reset();
        standin::Fault down;
        down.method = "GET";
        down.pathPrefix = QStringLiteral("/supabase/rest/v1/profiles");
        down.status = 500;
        // The fault is set before the sign-in, so that the new session cannot get its profile; the
        // administrator's earlier session had already read one. It is left unlimited because the
        // profile may be read more than once on the way to the hub.
        const QString fault = server()->setFault(down);
        signInAs(kAdmin);
        open(QStringLiteral("/admin"), QStringLiteral("adminHubScreen"));
        QTRY_VERIFY(m_app.textOf(QStringLiteral("adminHubMessage")).startsWith(QStringLiteral("Ошибка: ")));
        // Without a readable profile the tools stay hidden, even though the account is an
        // administrator's.
        QVERIFY(!m_app.item(QStringLiteral("adminTileButton_news")));
        QVERIFY(m_app.checkLayout(QStringLiteral("adminHubScreen")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("admin_hub_failed_profile")).isEmpty());
        // Lifted before the click, as the retry would otherwise meet the same fault again.
        server()->removeFault(fault);
        QVERIFY2(m_app.click(QStringLiteral("retryButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("adminTileButton_news")));
        QVERIFY(!m_app.item(QStringLiteral("adminHubMessage")));
    }

    // An ordinary member sees only the access texts, and the service refuses the member's reads.
    void anOrdinaryMemberIsKeptOut()
    {
        server()->reset();
        signInAs(kMember);
        open(QStringLiteral("/admin"), QStringLiteral("adminHubScreen"));
        QTRY_COMPARE(
            m_app.textOf(QStringLiteral("adminHubMessage")),
            QStringLiteral("Раздел доступен только пользователям с ролью admin (или super_admin) в profiles."));
        QVERIFY(!m_app.item(QStringLiteral("adminTileButton_news")));
        open(QStringLiteral("/admin/feedback"), QStringLiteral("adminFeedbackScreen"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("adminFeedbackDenied")),
                     QStringLiteral("Доступ только администраторам."));
        open(QStringLiteral("/admin/portal-registrations"), QStringLiteral("adminRegistrationsScreen"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("adminRegistrationsMessage")),
                     QStringLiteral("Раздел доступен только пользователям с ролью admin или super_admin в profiles."));
        // Unlike the screens above, which show their own access text, the content list asks the
        // server and shows its refusal, HTTP 403, as an error.
        open(QStringLiteral("/admin/content/news"), QStringLiteral("adminContentListScreen"));
        QTRY_VERIFY(m_app.item(QStringLiteral("adminContentError")));
        QVERIFY(m_app.item(QStringLiteral("adminContentError"))
                    ->property("message")
                    .toString()
                    .startsWith(QStringLiteral("HTTP 403")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("admin_refused_news_list")).isEmpty());
        // The id comes straight from the server's data, so the item does exist and its edit button
        // is missing because the member was refused.
        QVERIFY(!m_app.item(QStringLiteral("adminContentEdit_") + firstNewsId()));
        // Puts back the session that initTestCase established, so a slot added after this one
        // finds the administrator signed in.
        signInAs(kAdmin);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included at
// the end, after the class definition.
VERTA_TEST_CLASS(TstAdminScreens)
#include "tst_admin_screens.moc"
