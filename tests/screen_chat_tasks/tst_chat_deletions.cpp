#include <QtTest>

#include "await_task.h"
#include "chat_tasks_fixture.h"
#include "features/chat/data/chat_channel_timeline.h"
#include "screens/chat/controllers/chat_channel_screen_state.h"
#include "screens/chat/controllers/chat_message_deletions.h"
#include "rest_module.h"
#include "standin_server.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QQuickWindow>

using namespace verta;
using namespace verta::chat;
using namespace verta::testing;

namespace {
const QString kGeneralFailure = QStringLiteral("Не удалось выполнить запрос. Проверьте сеть и повторите позже.");
const QString kSent = QStringLiteral("Запрос на удаление отправлен собеседнику");
} // namespace

// Deleting messages on the channel screen, driven by mouse and keys against the stand-in: the
// long-press (or right-click) sheet offers the one action of the channel kind; Alexey asks to
// delete, Maria confirms or refuses through her own client and the label follows; Maria asks and
// Alexey answers on the banner; a request that the other side already holds or has decided
// shows the mapped text and nothing is sent twice.
class TstChatDeletions : public QObject {
    Q_OBJECT

    ChatTasksFixture m_fx;
    AppWindowFixture &app() { return m_fx.app(); }
    standin::RestModule *rest() { return standin::RestModule::of(app().server()); }
    ChatChannelScreenState *state() { return qobject_cast<ChatChannelScreenState *>(m_fx.screenObject("chat")); }
    ChatMessageDeletions *deletions() { return qobject_cast<ChatMessageDeletions *>(m_fx.screenObject("deletions")); }
    ChatMessageListModel *model() { return state() ? state()->timeline()->messages() : nullptr; }
    QString labelOf(const QString &messageId)
    {
        for (const ChatMessageRow &r : model()->rows())
            if (r.message.id == messageId)
                return r.deletePendingLabel;
        return QStringLiteral("<none>");
    }
    void setAutoConfirm(const QString &member, bool on)
    {
        rest()->updateRows(
            QStringLiteral("profiles"),
            [member](const QJsonObject &r) { return r.value(QStringLiteral("id")).toString() == member; },
            QJsonObject{{QStringLiteral("chat_delete_auto_confirm"), on}});
    }
    // The sheet for a message, opened as a person does; its entry's title.
    QString openSheet(const QString &messageId, bool byLongPress)
    {
        if (!(byLongPress ? m_fx.longPress(messageId) : m_fx.rightClick(messageId)))
            return QStringLiteral("<no bubble>");
        if (!QTest::qWaitFor([&] { return app().item(QStringLiteral("chatDeleteSheetEntry")) != nullptr; }, 3000))
            return QStringLiteral("<no sheet>");
        (void)app().waitForRest(); // the sheet has risen
        QQuickItem *entry = app().item(QStringLiteral("chatDeleteSheetEntry"));
        return entry->property("title").toString();
    }
    void shot(const QString &name) { QVERIFY(!app().saveScreenshot(QStringLiteral("chat_tasks_") + name).isEmpty()); }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_fx.start(), qPrintable(app().error())); }
    void cleanupTestCase() { m_fx.stop(); }
    void init()
    {
        app().clearSnackBars();
        setAutoConfirm(kMaria, false);
    }

    // The sheet holds one entry by the channel kind; Escape closes it and nothing is sent.
    void sheetOffersTheActionOfTheKind_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("messageId");
        QTest::addColumn<bool>("byLongPress");
        QTest::addColumn<QString>("entry");
        QTest::newRow("group, long press") << "/chat/channel" << demoMessage(17) << true << "Удалить (админ)";
        QTest::newRow("branch, long press") << "/chat/channel/" + kBranchTalk + "?title=Общение&branch=1"
                                            << demoMessage(12) << true << "Запросить удаление";
        QTest::newRow("branch, right click") << "/chat/channel/" + kBranchTalk + "?title=Общение&branch=1"
                                             << demoMessage(12) << false << "Запросить удаление";
    }
    void sheetOffersTheActionOfTheKind()
    {
        QFETCH(QString, location);
        QFETCH(QString, messageId);
        QFETCH(bool, byLongPress);
        QFETCH(QString, entry);
        QVERIFY(m_fx.openChannel(location));
        app().server()->clearRequests();
        QCOMPARE(openSheet(messageId, byLongPress), entry);
        QVERIFY2(app().checkLayout(QStringLiteral("chatDeleteSheet")), qPrintable(app().error()));
        if (byLongPress)
            shot(QStringLiteral("sheet_") + (entry.contains(u"админ") ? "group" : "branch"));
        app().keyClick(Qt::Key_Escape);
        QTRY_VERIFY(!app().item(QStringLiteral("chatDeleteSheetEntry")));
        QTest::qWait(300); // a while in which nothing may be deleted
        QVERIFY(m_fx.messageStored(messageId));
        QCOMPARE(
            app().server()->requests("POST", QStringLiteral("/supabase/rest/v1/chat_message_delete_requests")).size(),
            0);
        QCOMPARE(app().server()->requests("DELETE", QStringLiteral("/supabase/rest/v1/chat_messages")).size(), 0);
    }

    // In the general chat the member deletes an own message with the member's rights: it is gone
    // from the list and from the back end.
    void groupMessageDeletedByItsAuthor()
    {
        const QString id = m_fx.insertMessage(kGeneral, kAlexey, QStringLiteral("Опечатка, удалю"))
                               .value(QStringLiteral("id"))
                               .toString();
        QVERIFY(m_fx.openChannel(QStringLiteral("/chat/channel")));
        QVERIFY(m_fx.waitForBubble(id));
        QCOMPARE(openSheet(id, true), QStringLiteral("Удалить (админ)"));
        QSignalSpy done(deletions(), &ChatMessageDeletions::finished);
        QVERIFY2(app().click(QStringLiteral("chatDeleteSheetEntry")), qPrintable(app().error()));
        QTRY_COMPARE(done.size(), 1);
        QTRY_COMPARE(model()->indexOf(id), -1);
        QVERIFY(!m_fx.messageStored(id));
    }

    // Alexey asks to delete Maria's message: the label "Ожидает подтверждения удаления" and the
    // sent text; Maria confirms through her client: the message goes from the list. A second
    // request Maria refuses: the label goes, the message stays.
    void askedThenConfirmedOrRefusedByThePeer()
    {
        const QString branch =
            QStringLiteral("/chat/channel/") + kBranchTalk + QStringLiteral("?title=Общение&branch=1");
        const QString first = m_fx.insertMessage(kBranchTalk, kMaria, QStringLiteral("Случайно отправила"))
                                  .value(QStringLiteral("id"))
                                  .toString();
        const QString second = m_fx.insertMessage(kBranchTalk, kMaria, QStringLiteral("Это пусть останется"))
                                   .value(QStringLiteral("id"))
                                   .toString();
        QVERIFY(m_fx.openChannel(branch));
        QVERIFY(m_fx.waitForBubble(second));

        QCOMPARE(openSheet(first, true), QStringLiteral("Запросить удаление"));
        QSignalSpy done(deletions(), &ChatMessageDeletions::finished);
        QVERIFY(app().click(QStringLiteral("chatDeleteSheetEntry")));
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(app().snackBar(), kSent);
        QCOMPARE(m_fx.pendingRequests(first), 1);
        QTRY_COMPARE(labelOf(first), QStringLiteral("Ожидает подтверждения удаления"));
        QVERIFY(m_fx.messageStored(first));
        shot(QStringLiteral("asked"));

        // Maria confirms: the deletion feed brings the change, the row goes.
        const QList<ChatDeleteRequest> mine = await(m_fx.maria().loadActiveDeleteRequests(kBranchTalk));
        QString requestId;
        for (const ChatDeleteRequest &r : mine)
            if (r.messageId == first)
                requestId = r.id;
        QVERIFY(!requestId.isEmpty());
        await(m_fx.maria().confirmDeleteRequest(requestId, first));
        QTRY_COMPARE_WITH_TIMEOUT(model()->indexOf(first), -1, 10000);
        QVERIFY(!m_fx.messageStored(first));

        // Asked again for the second; Maria refuses: the label goes, the message stays.
        app().clearSnackBars();
        QCOMPARE(openSheet(second, false), QStringLiteral("Запросить удаление"));
        QVERIFY(app().click(QStringLiteral("chatDeleteSheetEntry")));
        QTRY_COMPARE(done.size(), 2);
        QTRY_COMPARE(labelOf(second), QStringLiteral("Ожидает подтверждения удаления"));
        for (const ChatDeleteRequest &r : await(m_fx.maria().loadActiveDeleteRequests(kBranchTalk)))
            if (r.messageId == second)
                await(m_fx.maria().rejectDeleteRequest(r));
        QTRY_COMPARE_WITH_TIMEOUT(labelOf(second), QString(), 10000);
        QVERIFY(model()->indexOf(second) >= 0);
        QVERIFY(m_fx.messageStored(second));
    }

    // When the author lets others delete without asking, the request deletes at once: the row is
    // gone after the reload and the sent text still shows.
    void autoConfirmedRequestDeletesAtOnce()
    {
        setAutoConfirm(kMaria, true);
        const QString id = m_fx.insertMessage(kBranchTalk, kMaria, QStringLiteral("Можно удалять без спроса"))
                               .value(QStringLiteral("id"))
                               .toString();
        QVERIFY(m_fx.openChannel(QStringLiteral("/chat/channel/") + kBranchTalk
                                 + QStringLiteral("?title=Общение&branch=1")));
        QVERIFY(m_fx.waitForBubble(id));
        QCOMPARE(openSheet(id, true), QStringLiteral("Запросить удаление"));
        QSignalSpy done(deletions(), &ChatMessageDeletions::finished);
        QVERIFY(app().click(QStringLiteral("chatDeleteSheetEntry")));
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(app().snackBar(), kSent);
        QTRY_COMPARE(model()->indexOf(id), -1);
        QVERIFY(!m_fx.messageStored(id));
        QCOMPARE(m_fx.pendingRequests(id), 0);
    }

    // Maria asks for two deletions: the banner shows; "Отклонить" refuses the first only (its
    // message stays, the banner stays for the second), "Удалить" confirms the second.
    void bannerRefusesAndConfirmsTheFirstIncoming()
    {
        const QString kept = m_fx.insertMessage(kBranchRoute, kAlexey, QStringLiteral("Перевал закрыт до мая"))
                                 .value(QStringLiteral("id"))
                                 .toString();
        const QString gone = m_fx.insertMessage(kBranchRoute, kAlexey, QStringLiteral("Не тот трек"))
                                 .value(QStringLiteral("id"))
                                 .toString();
        QVERIFY(m_fx.openChannel(QStringLiteral("/chat/channel/") + kBranchRoute
                                 + QStringLiteral("?title=Маршрут&branch=1")));
        QVERIFY(m_fx.waitForBubble(gone));
        QVERIFY(!app().item(QStringLiteral("chatDeleteBanner")));
        const ChatMessage keptMessage = model()->rows().at(model()->indexOf(kept)).message;
        const ChatMessage goneMessage = model()->rows().at(model()->indexOf(gone)).message;
        await(m_fx.maria().requestMessageDelete(QStringLiteral("branch"), keptMessage));
        QTRY_COMPARE_WITH_TIMEOUT(deletions()->incomingCount(), 1, 10000);
        await(m_fx.maria().requestMessageDelete(QStringLiteral("branch"), goneMessage));
        QTRY_COMPARE_WITH_TIMEOUT(deletions()->incomingCount(), 2, 10000);
        QVERIFY(app().item(QStringLiteral("chatDeleteBanner")));
        QCOMPARE(app().textOf(QStringLiteral("chatDeleteBannerText")),
                 QStringLiteral("Собеседник просит удалить сообщение"));
        QCOMPARE(labelOf(kept), QStringLiteral("Собеседник просит удалить это сообщение"));
        QVERIFY2(app().checkLayout(QStringLiteral("chatChannelScreen")), qPrintable(app().error()));
        shot(QStringLiteral("banner"));

        QSignalSpy done(deletions(), &ChatMessageDeletions::finished);
        QVERIFY2(app().click(QStringLiteral("chatDeleteReject")), qPrintable(app().error()));
        QTRY_COMPARE(done.size(), 1);
        QTRY_COMPARE(deletions()->incomingCount(), 1);
        QCOMPARE(m_fx.pendingRequests(kept), 0);
        QVERIFY(m_fx.messageStored(kept));
        QCOMPARE(labelOf(kept), QString());
        QCOMPARE(labelOf(gone), QStringLiteral("Собеседник просит удалить это сообщение"));

        QVERIFY(app().click(QStringLiteral("chatDeleteConfirm")));
        QTRY_COMPARE(done.size(), 2);
        QTRY_COMPARE(model()->indexOf(gone), -1);
        QVERIFY(!m_fx.messageStored(gone));
        QVERIFY(model()->indexOf(kept) >= 0);
        QTRY_VERIFY(!app().item(QStringLiteral("chatDeleteBanner")));
        QCOMPARE(app().snackBar(), QString());
    }

    // Maria already asked to delete a message: Alexey's own request for it is refused with the
    // mapped text and no second request is written.
    void requestForAMessageThePeerAlreadyAskedAbout()
    {
        const QString id = m_fx.insertMessage(kBranchRoute, kAlexey, QStringLiteral("Встреча переносится"))
                               .value(QStringLiteral("id"))
                               .toString();
        QVERIFY(m_fx.openChannel(QStringLiteral("/chat/channel/") + kBranchRoute
                                 + QStringLiteral("?title=Маршрут&branch=1")));
        QVERIFY(m_fx.waitForBubble(id));
        await(m_fx.maria().requestMessageDelete(QStringLiteral("branch"),
                                                model()->rows().at(model()->indexOf(id)).message));
        QTRY_COMPARE_WITH_TIMEOUT(labelOf(id), QStringLiteral("Собеседник просит удалить это сообщение"), 10000);
        app().server()->clearRequests();

        QCOMPARE(openSheet(id, true), QStringLiteral("Запросить удаление"));
        QSignalSpy done(deletions(), &ChatMessageDeletions::finished);
        QVERIFY(app().click(QStringLiteral("chatDeleteSheetEntry")));
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(app().snackBar(), kGeneralFailure);
        QCOMPARE(m_fx.pendingRequests(id), 1);
        QCOMPARE(
            app().server()->requests("POST", QStringLiteral("/supabase/rest/v1/chat_message_delete_requests")).size(),
            0);
        QVERIFY(m_fx.messageStored(id));
        QCOMPARE(labelOf(id), QStringLiteral("Собеседник просит удалить это сообщение"));
        // Clean up for the cases after: refused on the banner.
        QVERIFY(app().click(QStringLiteral("chatDeleteReject")));
        QTRY_COMPARE(done.size(), 2);
    }

    // The request on the banner was decided elsewhere a moment before "Удалить" is pressed twice:
    // one confirmation is sent, the mapped text shows, the message stays and the banner goes
    // with the next read of the requests.
    void confirmOfARequestAlreadyDecided()
    {
        const QString id = m_fx.insertMessage(kBranchRoute, kAlexey, QStringLiteral("Бензин за мной"))
                               .value(QStringLiteral("id"))
                               .toString();
        QVERIFY(m_fx.openChannel(QStringLiteral("/chat/channel/") + kBranchRoute
                                 + QStringLiteral("?title=Маршрут&branch=1")));
        QVERIFY(m_fx.waitForBubble(id));
        await(m_fx.maria().requestMessageDelete(QStringLiteral("branch"),
                                                model()->rows().at(model()->indexOf(id)).message));
        QTRY_COMPARE_WITH_TIMEOUT(deletions()->incomingCount(), 1, 10000);
        QTRY_VERIFY(app().item(QStringLiteral("chatDeleteConfirm")));
        QVERIFY(AppWindowFixture::waitStill(app().item(QStringLiteral("chatDeleteConfirm")))); // clicked below
        app().server()->clearRequests();

        // Decided on another device of the member's a moment ago; this one has not heard yet.
        rest()->updateRows(
            QStringLiteral("chat_message_delete_requests"),
            [id](const QJsonObject &r) { return r.value(QStringLiteral("message_id")).toString() == id; },
            QJsonObject{{QStringLiteral("status"), QStringLiteral("rejected")}});
        QQuickItem *confirm = app().item(QStringLiteral("chatDeleteConfirm"));
        const QPoint at = confirm->mapToScene(QPointF(confirm->width() / 2, confirm->height() / 2)).toPoint();
        QSignalSpy done(deletions(), &ChatMessageDeletions::finished);
        QTest::mouseClick(app().window(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseClick(app().window(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_COMPARE(done.size(), 1);
        // The back end's refusal, as the messenger words a refusal with its message and code.
        QCOMPARE(app().snackBar(), QStringLiteral("Ошибка чата: delete request is not pending (код P0001)"));
        QCOMPARE(m_fx.rpcCalls(QStringLiteral("chat_confirm_message_delete")), 1);
        QVERIFY(m_fx.messageStored(id));
        QTRY_COMPARE_WITH_TIMEOUT(deletions()->incomingCount(), 0, 10000);
        QVERIFY(model()->indexOf(id) >= 0);
        QTest::qWait(300); // a while in which the second click may not confirm again
        QCOMPARE(done.size(), 1);
    }
};

VERTA_TEST_CLASS(TstChatDeletions)
#include "tst_chat_deletions.moc"
