#include <QtTest>

#include "chat_tasks_fixture.h"
#include "screens/chat/controllers/chat_channel_screen_state.h"
#include "screens/chat/controllers/direct_chat_screen_state.h"
#include "platform/router/navigation_router.h"
#include "rest_module.h"
#include "standin_server.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QQuickWindow>

using namespace verta;
using namespace verta::chat;
using namespace verta::testing;

namespace {
// Expected word for word by blankTopicCreatesNothing(): a blank topic is reported with this
// general request failure text, not with a message of its own about the topic.
const QString kGeneralFailure = QStringLiteral("Не удалось выполнить запрос. Проверьте сеть и повторите позже.");
}

// The list of a direct chat's branches, driven by mouse and keys against the stand-in: every
// branch listed (an untitled topic by its channel title), a branch added through "Новая тема"
// and opened, deleted through its bin and "Удалить ветку?", a blank topic refused with the mapped
// text, a chat without branches given "Общение", and the app bar without a title.
class TstDirectChatScreen : public QObject {
    Q_OBJECT

    ChatTasksFixture m_fx;
    AppWindowFixture &app() { return m_fx.app(); }
    // Gives the tests direct access to the stored tables, to check what was really written and to
    // insert rows without going through the screens.
    standin::RestModule *rest() { return standin::RestModule::of(app().server()); }
    // Finds the state through the screen item's "direct" property. The result is null while the
    // screen is absent or the property holds another type, so waiting code tests it before use.
    // Don't keep the pointer across navigation, since a new page may bring a new state object.
    DirectChatScreenState *direct()
    {
        QQuickItem *screen = app().item(QStringLiteral("directChatScreen"));
        return screen ? qobject_cast<DirectChatScreenState *>(screen->property("direct").value<QObject *>()) : nullptr;
    }
    // Uses the same labelOf() as the state class, so the expected texts include its fallback for a
    // missing topic. Without a screen the result is an empty list, which makes a comparison fail
    // instead of dereferencing null.
    QStringList labels()
    {
        QStringList out;
        if (direct())
            for (const ChatChannelSummary &b : direct()->branches())
                out.append(DirectChatScreenState::labelOf(b));
        return out;
    }
    // Reads the server's table, not the screen, so it shows whether a create or delete was really
    // stored. Branches are the chat_channels rows whose parent_channel_id is the direct chat; the
    // ids come in the table's row order.
    QStringList branchIdsOf(const QString &directId)
    {
        QStringList out;
        for (const QJsonValue &v : rest()->rows(QStringLiteral("chat_channels")))
            if (v.toObject().value(QStringLiteral("parent_channel_id")).toString() == directId)
                out.append(v.toObject().value(QStringLiteral("id")).toString());
        return out;
    }
    // Returns true once the screen has settled and its state has stopped loading. That includes a
    // load that ended in an error, which failedListingIsRetried() relies on, so a caller has to
    // check the content itself. The state is looked up again on each poll because it may not exist
    // at first.
    bool open(const QString &location)
    {
        app().router()->go(location);
        if (!app().settledScreen(QStringLiteral("directChatScreen")))
            return false;
        return QTest::qWaitFor([this] { return direct() && !direct()->loading(); }, 15000);
    }
    // QVERIFY returns from this helper only: if the picture can't be saved, the test is marked as
    // failed but the calling slot carries on with its next step.
    void shot(const QString &name) { QVERIFY(!app().saveScreenshot(QStringLiteral("chat_tasks_") + name).isEmpty()); }

private Q_SLOTS:
    // A failure here makes Qt Test skip the test slots, so they can assume a running window and
    // server.
    void initTestCase() { QVERIFY2(m_fx.start(), qPrintable(app().error())); }
    void cleanupTestCase() { m_fx.stop(); }
    // Faults are cleared here as well because a failed check leaves its slot at once, before the
    // slot could remove the fault it had set.
    void init()
    {
        app().clearSnackBars();
        app().server()->clearFaults();
    }

    // The demo pair's two branches in the back end's order, the route's title in the app bar; a
    // tap opens a branch in the channel screen.
    void branchesListedAndOpened()
    {
        QVERIFY(open(QStringLiteral("/chat/direct/") + kDirectAM + QStringLiteral("?title=Мария")));
        QCOMPARE(app().textOf(QStringLiteral("directChatTitle")), QStringLiteral("Мария"));
        QCOMPARE(labels(), (QStringList{QStringLiteral("Общение"), QStringLiteral("Маршрут на выходные")}));
        // The item names count from 0, so branch 1 is the second label, "Маршрут на выходные". The
        // wait is needed because the state can have its branches before the list has made their
        // items.
        QTRY_VERIFY(app().item(QStringLiteral("directChatBranch_1")));
        QCOMPARE(app().item(QStringLiteral("directChatBranch_1"))->property("title").toString(),
                 QStringLiteral("Маршрут на выходные"));
        QVERIFY2(app().checkLayout(QStringLiteral("directChatScreen")), qPrintable(app().error()));
        shot(QStringLiteral("direct_list"));

        QVERIFY(app().click(QStringLiteral("directChatBranch_1")));
        QVERIFY(app().settledScreen(QStringLiteral("chatChannelScreen")));
        QQuickItem *channel = app().item(QStringLiteral("chatChannelScreen"));
        auto *state = qobject_cast<ChatChannelScreenState *>(channel->property("chat").value<QObject *>());
        QCOMPARE(state->channelId(), kBranchRoute);
        QVERIFY(state->isBranch());
        QCOMPARE(state->routeTitle(), QStringLiteral("Маршрут на выходные"));
        // Going back must lead to the list and not to the page before it, so the branch has to be
        // opened on top of the list.
        QVERIFY(app().click(QStringLiteral("chatChannelBackArrow")));
        QVERIFY(app().settledScreen(QStringLiteral("directChatScreen")));
    }

    // The branches could not be read: their error in place of the list, and "Повторить" lists them
    // once the back end answers.
    void failedListingIsRetried()
    {
        standin::Fault down;
        // Only reads fail. The prefix ends in "chat_channels", so it doesn't match requests for
        // chat_channel_members.
        down.method = "GET";
        down.pathPrefix = QStringLiteral("/supabase/rest/v1/chat_channels");
        down.status = 500;
        const QString fault = app().server()->setFault(down);
        // The preceding test ends on the very location opened below. Leaving it first makes the
        // next open() a real navigation, whose read meets the fault.
        app().router()->go(QStringLiteral("/home"));
        QVERIFY(app().settledScreen(QStringLiteral("homeScreen")));
        QVERIFY(open(QStringLiteral("/chat/direct/") + kDirectAM + QStringLiteral("?title=Мария")));
        QTRY_VERIFY(app().item(QStringLiteral("directChatError")));
        // Row 0 is enough to show that no list stands beside the error, as any list would begin
        // with it.
        QVERIFY(!app().item(QStringLiteral("directChatBranch_0")));
        QVERIFY2(app().checkLayout(QStringLiteral("directChatScreen")), qPrintable(app().error()));
        shot(QStringLiteral("direct_failed"));
        // The fault has to go before the click, or the retry would fail in the same way.
        app().server()->removeFault(fault);
        QVERIFY2(app().click(QStringLiteral("retryButton")), qPrintable(app().error()));
        QTRY_VERIFY(app().item(QStringLiteral("directChatBranch_1")));
        QVERIFY(!app().item(QStringLiteral("directChatError")));
    }

    // The list is reached by the mouse from where a member looks for it: the topics button of a
    // direct chat's row in the messenger hub, and the one in the app bar of its branch.
    void reachedFromTheHubAndTheConversation()
    {
        app().router()->go(QStringLiteral("/chat"));
        QVERIFY(app().settledScreen(QStringLiteral("chatHubScreen")));
        QQuickItem *row = nullptr;
        // The position of the chat in the hub isn't assumed: each poll scans tiles 0 to 19 for the
        // one with this channel id and stops at the first match. The lambda is called in place, so
        // the macro evaluates it again on each try until row is set.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int i = 0; i < 20 && !row; ++i)
                    if (QQuickItem *tile = app().item(QStringLiteral("chatHubChannel_%1").arg(i));
                        tile && tile->property("channelId").toString() == kDirectAM)
                        row = tile;
                return row != nullptr;
            }(),
            15000);
        // The button's name is built from the tile's own, for example "chatHubChannel_3Topics" for
        // tile 3.
        const QString rowTopics = row->objectName() + QStringLiteral("Topics");
        QVERIFY2(app().checkLayout(QStringLiteral("chatHubScreen")), qPrintable(app().error()));
        shot(QStringLiteral("hub_direct_row"));
        QVERIFY(app().click(rowTopics));
        QVERIFY(app().settledScreen(QStringLiteral("directChatScreen")));
        // The page can settle before its branches have been read, so the labels are compared only
        // after loading ends.
        QTRY_VERIFY(direct() && !direct()->loading());
        QCOMPARE(direct()->channelId(), kDirectAM);
        QCOMPARE(labels(), (QStringList{QStringLiteral("Общение"), QStringLiteral("Маршрут на выходные")}));
        // The tile is read after the hub has been left, so this line needs the hub page to stay
        // alive beneath the list.
        QCOMPARE(app().textOf(QStringLiteral("directChatTitle")), row->property("title").toString());

        QVERIFY(app().click(QStringLiteral("directChatBranch_0")));
        QVERIFY(app().settledScreen(QStringLiteral("chatChannelScreen")));
        QQuickItem *channel = app().item(QStringLiteral("chatChannelScreen"));
        auto *state = qobject_cast<ChatChannelScreenState *>(channel->property("chat").value<QObject *>());
        // The parent's id is checked only once the channel is ready, as the screen settles before
        // its channel has necessarily been loaded.
        QTRY_VERIFY_WITH_TIMEOUT(state->status() == ChatChannelScreenState::Status::Ready, 15000);
        QCOMPARE(state->directChannelId(), kDirectAM);
        QTRY_VERIFY(app().item(QStringLiteral("chatTopicsButton")));
        QVERIFY2(app().checkLayout(QStringLiteral("chatChannelScreen")), qPrintable(app().error()));
        shot(QStringLiteral("branch_app_bar"));
        QVERIFY(app().click(QStringLiteral("chatTopicsButton")));
        QVERIFY(app().settledScreen(QStringLiteral("directChatScreen")));
        QTRY_VERIFY(direct() && !direct()->loading());
        QCOMPARE(direct()->channelId(), kDirectAM);
        // The list must carry the name that the branch showed in its app bar. As with the hub
        // tile, state belongs to the page left behind and has to be still alive here.
        QCOMPARE(app().textOf(QStringLiteral("directChatTitle")), state->shownTitle());

        // A group chat has no topics.
        QVERIFY(m_fx.openChannel(QStringLiteral("/chat/channel")));
        QVERIFY(!app().item(QStringLiteral("chatTopicsButton")));
    }

    // "Новая тема": the dialog, the topic typed, "Создать": the branch is stored, the channel
    // screen opens on it, and back on the list it is there. Its bin asks "Удалить ветку?" with
    // its name; "Отмена" keeps it, "Удалить" deletes it and the list reloads.
    void branchAddedAndDeleted()
    {
        QVERIFY(open(QStringLiteral("/chat/direct/") + kDirectAM + QStringLiteral("?title=Мария")));
        // Counted from the stored rows instead of written as 2, so the checks below hold for
        // whatever number of branches the chat has at this point.
        const int before = int(branchIdsOf(kDirectAM).size());
        QVERIFY2(app().click(QStringLiteral("directChatNewTopic")), qPrintable(app().error()));
        QTRY_VERIFY(app().item(QStringLiteral("directChatTopicField")));
        // Typed keys go to the focused item, so typing has to wait until the field has the input
        // focus.
        QTRY_VERIFY(m_fx.inputFocused(QStringLiteral("directChatTopicField")));
        QCOMPARE(app().textOf(QStringLiteral("dialogTitle")), QStringLiteral("Новая тема"));
        QCOMPARE(app().labelOf(QStringLiteral("directChatTopicField")), QStringLiteral("Название ветки"));
        // The spaces around the word are deliberate: the route title and the label checked below
        // are "Запчасти" without them, which shows that the topic is trimmed.
        app().typeText(QStringLiteral("  Запчасти  "));
        QVERIFY2(app().checkLayout(QStringLiteral("directChatCreateDialog")), qPrintable(app().error()));
        shot(QStringLiteral("direct_create"));
        QVERIFY(app().click(QStringLiteral("dialogAccept")));
        QVERIFY(app().settledScreen(QStringLiteral("chatChannelScreen")));
        // Compared without waiting: the branch must already be stored when its channel screen
        // opens.
        QCOMPARE(int(branchIdsOf(kDirectAM).size()), before + 1);
        QQuickItem *channel = app().item(QStringLiteral("chatChannelScreen"));
        auto *state = qobject_cast<ChatChannelScreenState *>(channel->property("chat").value<QObject *>());
        QCOMPARE(state->routeTitle(), QStringLiteral("Запчасти"));
        QVERIFY(state->isBranch());
        const QString created = state->channelId();
        QVERIFY(branchIdsOf(kDirectAM).contains(created));

        QVERIFY(app().click(QStringLiteral("chatChannelBackArrow")));
        QVERIFY(app().settledScreen(QStringLiteral("directChatScreen")));
        // Polled, because the list kept from before the creation has to be read again to include
        // the new branch.
        QTRY_COMPARE(labels().size(), before + 1);
        QCOMPARE(labels().last(), QStringLiteral("Запчасти"));
        // Item numbers start at 0, so the new last branch has the old count as its number: with
        // two branches before, its bin is directChatDelete_2.
        const QString last = QStringLiteral("directChatDelete_%1").arg(before);

        QVERIFY2(app().click(last), qPrintable(app().error()));
        QTRY_VERIFY(app().item(QStringLiteral("dialogMessage")));
        QCOMPARE(app().textOf(QStringLiteral("dialogTitle")), QStringLiteral("Удалить ветку?"));
        QCOMPARE(app().textOf(QStringLiteral("dialogMessage")),
                 QStringLiteral("«Запчасти» и все сообщения будут удалены."));
        QVERIFY2(app().checkLayout(QStringLiteral("directChatDeleteDialog")), qPrintable(app().error()));
        shot(QStringLiteral("direct_delete"));
        QVERIFY(app().click(QStringLiteral("dialogReject")));
        QTRY_VERIFY(!app().item(QStringLiteral("dialogMessage")));
        QTest::qWait(300); // a while in which nothing may be deleted
        QVERIFY(branchIdsOf(kDirectAM).contains(created));

        QVERIFY(app().click(last));
        QTRY_VERIFY(app().item(QStringLiteral("dialogMessage")));
        // Made after the dialog has opened and before it is accepted, so the spy can't miss the
        // signal and counts this deletion alone.
        QSignalSpy done(direct(), &DirectChatScreenState::finished);
        QVERIFY(app().click(QStringLiteral("dialogAccept")));
        QTRY_COMPARE(done.size(), 1);
        QVERIFY(!branchIdsOf(kDirectAM).contains(created));
        // No wait here: by the time finished is emitted, the list must have been reloaded, not
        // just the row deleted.
        QCOMPARE(labels().size(), before);
        QVERIFY(!labels().contains(QStringLiteral("Запчасти")));
        // A successful deletion is silent. init() cleared earlier messages, so a text here would
        // come from this test.
        QCOMPARE(app().snackBar(), QString());
    }

    // Only spaces as the topic: nothing is created, the mapped text shows, the list stays.
    void blankTopicCreatesNothing()
    {
        QVERIFY(open(QStringLiteral("/chat/direct/") + kDirectAM));
        // Without a title in the route, the app bar falls back to "Личный чат".
        QCOMPARE(app().textOf(QStringLiteral("directChatTitle")), QStringLiteral("Личный чат"));
        const QStringList before = branchIdsOf(kDirectAM);
        QVERIFY(app().click(QStringLiteral("directChatNewTopic")));
        QTRY_VERIFY(app().item(QStringLiteral("directChatTopicField")));
        QTRY_VERIFY(m_fx.inputFocused(QStringLiteral("directChatTopicField")));
        app().typeText(QStringLiteral("   "));
        // Return in the field submits the dialog just as its accept button does, so this covers
        // the keyboard way too.
        app().keyClick(Qt::Key_Return);
        // Waiting for the message first matters: it shows that the attempt has been handled, so
        // the unchanged rows below aren't merely rows read too early.
        QTRY_COMPARE(app().snackBar(), kGeneralFailure);
        QCOMPARE(branchIdsOf(kDirectAM), before);
        QVERIFY(app().item(QStringLiteral("directChatScreen")));
        QCOMPARE(int(labels().size()), int(before.size()));
    }

    // A direct chat without branches gets "Общение" when the list opens; a branch whose topic is
    // absent is labelled with its title; deleting the last branch makes the reload create
    // "Общение" again.
    void chatWithoutBranchesGetsTheDefault()
    {
        // Inserted straight into the table, so the chat starts with no branch at all. The slug and
        // the pair key belong to this test, and the row stays on the server afterwards, apart from
        // the demo pair's chat.
        const QJsonObject directRow =
            rest()->insertRow(QStringLiteral("chat_channels"),
                              QJsonObject{{"title", "Личный чат"},
                                          {"slug", "dir-test-ae"},
                                          {"channel_type", "direct"},
                                          {"is_public", false},
                                          {"direct_pair_key", kAlexey + QStringLiteral("|") + kEkaterina},
                                          {"created_by", kAlexey},
                                          {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
        const QString id = directRow.value(QStringLiteral("id")).toString();
        // Both people of the pair are made members, as the chat row itself only names them in its
        // key.
        for (const QString &member : {kAlexey, kEkaterina})
            rest()->insertRow(QStringLiteral("chat_channel_members"),
                              QJsonObject{{"channel_id", id}, {"user_id", member}});
        QVERIFY(open(QStringLiteral("/chat/direct/") + id + QStringLiteral("?title=Екатерина")));
        QCOMPARE(labels(), QStringList{QStringLiteral("Общение")});
        QCOMPARE(branchIdsOf(id).size(), 1);
        // Kept to prove at the end that the default branch was made anew and isn't this one left
        // undeleted.
        const QString first = branchIdsOf(id).first();

        // The topic is a JSON null, so the label has to come from the title. The creation time
        // lies five seconds ahead, which places this row after the default branch made a moment
        // ago; the order of the labels below depends on it.
        rest()->insertRow(
            QStringLiteral("chat_channels"),
            QJsonObject{{"title", "Без темы"},
                        {"slug", "br-test-untitled"},
                        {"channel_type", "branch"},
                        {"is_public", false},
                        {"parent_channel_id", id},
                        {"branch_topic", QJsonValue()},
                        {"created_by", kAlexey},
                        {"created_at", QDateTime::currentDateTimeUtc().addSecs(5).toString(Qt::ISODateWithMs)}});
        // The next open() uses the same location as the first, so another page is visited in
        // between to have the list read again with the new row.
        QVERIFY(m_fx.openChannel(QStringLiteral("/chat/channel")));
        QVERIFY(open(QStringLiteral("/chat/direct/") + id + QStringLiteral("?title=Екатерина")));
        QCOMPARE(labels(), (QStringList{QStringLiteral("Общение"), QStringLiteral("Без темы")}));

        QSignalSpy done(direct(), &DirectChatScreenState::finished);
        // Row 0 is deleted twice. The first round removes "Общение" and moves "Без темы" up to row
        // 0; the second removes that one, leaves the chat empty and makes the reload create the
        // default. The spy isn't reset, so it must hold 1 and then 2 signals.
        for (int round = 0; round < 2; ++round) {
            QVERIFY(app().click(QStringLiteral("directChatDelete_0")));
            QTRY_VERIFY(app().item(QStringLiteral("dialogMessage")));
            QVERIFY(app().click(QStringLiteral("dialogAccept")));
            QTRY_COMPARE(done.size(), round + 1);
            // The old dialog has to be gone before the next round, or the wait for dialogMessage
            // could be met by it instead of the new one.
            QTRY_VERIFY(!app().item(QStringLiteral("dialogMessage")));
        }
        QCOMPARE(labels(), QStringList{QStringLiteral("Общение")});
        QCOMPARE(branchIdsOf(id).size(), 1);
        QVERIFY(branchIdsOf(id).first() != first);
    }

    // Closing the direct chat by its back arrow: the screen keeps its chat while it slides out,
    // so nothing is listed and no branch made for an empty channel id.
    void closingStartsNoLoad()
    {
        app().router()->go(QStringLiteral("/chat"));
        QVERIFY(app().settledScreen(QStringLiteral("chatHubScreen")));
        // Pushed and not opened with go(), so that the hub stays beneath and the back arrow has a
        // page to return to. The task would deliver the page's result; it is held but not awaited.
        QCoro::Task<QVariant> page =
            app().router()->push(QStringLiteral("/chat/direct/") + kDirectAM + QStringLiteral("?title=Мария"));
        Q_UNUSED(page);
        QVERIFY(app().settledScreen(QStringLiteral("directChatScreen")));
        // Two labels are expected because the earlier tests on this pair delete what they add.
        QTRY_VERIFY_WITH_TIMEOUT(direct() && !direct()->loading() && labels().size() == 2, 15000);
        // Marks the end of the request log before closing, so the requests made while opening the
        // list aren't examined.
        const qsizetype before = app().server()->requests().size();
        QVERIFY2(app().click(QStringLiteral("directChatBackArrow")), qPrintable(app().error()));
        QVERIFY(app().settledScreen(QStringLiteral("chatHubScreen")));
        QTest::qWait(1000); // a while in which a request for an empty channel would be sent
        const auto all = app().server()->requests();
        QStringList emptyIds;
        for (qsizetype i = before; i < all.size(); ++i) {
            const auto &r = all.at(i);
            const QString what =
                QString::fromUtf8(r.method) + u' ' + r.path + u'?' + r.rawQuery + u' ' + QString::fromUtf8(r.body);
            // An empty id shows up as a filter with nothing after "eq.", either before another
            // parameter or at the end of the query, or as an empty JSON string in a body, such as
            // {"parent_channel_id":""}. The body check matches an empty string in any field.
            if (r.rawQuery.contains(QStringLiteral("parent_channel_id=eq.&")) || r.rawQuery.endsWith(u"=eq.")
                || r.body.contains("\"\"") || r.rawQuery.contains(QStringLiteral("=eq.&")))
                emptyIds << what;
        }
        // The offending requests are joined into the failure message, one to a row, so a failure
        // shows what was sent.
        QVERIFY2(emptyIds.isEmpty(), qPrintable(emptyIds.join(u'\n')));
    }
};

VERTA_TEST_CLASS(TstDirectChatScreen)
#include "tst_direct_chat_screen.moc"
