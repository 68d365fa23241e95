#include <QtTest>

#include "platform/prefs/shared_preferences_provider.h"
#include "platform/state/app_container.h"
#include "await_task.h"
#include "backend_client.h"
#include "chat_fixture.h"
#include "test_support.h"
#include "features/chat/data/chat_channel_timeline.h"
#include "features/chat/data/chat_repository.h"
#include "platform/errors/errors.h"
#include "platform/prefs/preference_store.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/supabase_client.h"
#include "realtime_module.h"
#include "test_registry.h"

#include <QFile>
#include <QTemporaryDir>

using namespace verta;
using namespace verta::chat;
using namespace verta::testing;

namespace {

QString mid(int n)
{
    return QStringLiteral("7b000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}
const QString kMariasRequest = QStringLiteral("7c000000-0000-4000-8000-000000000001"); // on message 11

QString stateCode(const std::function<void()> &call)
{
    try {
        call();
    } catch (const StateError &e) {
        return e.code();
    } catch (const std::exception &e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

// The message operations of ChatRepository and the live timeline against the stand-in.
class TstChatMessages : public QObject {
    Q_OBJECT

    ChatStandin m_standin;
    QTemporaryDir m_files;

    ChatRepository repo() const
    {
        return ChatRepository(&testing::backendClient(), app::appContainer().read(prefs::preferenceStoreProvider));
    }
    standin::RealtimeModule *realtime() const
    {
        return dynamic_cast<standin::RealtimeModule *>(
            m_standin.server().moduleAt(QStringLiteral("/supabase/realtime/v1")));
    }
    QJsonObject row(const QString &table, const QString &id) const
    {
        for (const QJsonValue &v : m_standin.rest().rows(table))
            if (v.toObject().value(QStringLiteral("id")).toString() == id)
                return v.toObject();
        return {};
    }
    QJsonArray requestsFor(const QString &messageId) const
    {
        QJsonArray out;
        for (const QJsonValue &v : m_standin.rest().rows(QStringLiteral("chat_message_delete_requests")))
            if (v.toObject().value(QStringLiteral("message_id")).toString() == messageId)
                out.append(v);
        return out;
    }
    QString writeFile(const QString &name) const
    {
        const QString path = m_files.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(2048, 'x'));
        return path;
    }
    QJsonObject insertMessage(const QString &channel, const QString &user, const QString &body, int minutesAgo = 0)
    {
        return m_standin.rest().insertRow(
            QStringLiteral("chat_messages"),
            QJsonObject{
                {"channel_id", channel},
                {"user_id", user},
                {"body", body},
                {"created_at", QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo).toString(Qt::ISODateWithMs)},
                {"hidden_for", QJsonArray{}}});
    }

private Q_SLOTS:
    void initTestCase() { m_standin.start(this); }
    void init() { m_standin.resetAll(); }

    // The demo branch: oldest first, each own message marked from Maria's receipts (read,
    // delivered, none), the others without a mark; rows of every kind are read.
    void loadsWithMarks()
    {
        m_standin.signIn(kAlexey);
        const QList<ChatMessage> list = await(repo().loadMessages(kBranchTalk));
        QCOMPARE(list.size(), 8);
        QCOMPARE(list.first().id, mid(5));
        QCOMPARE(list.last().id, mid(12));
        QHash<QString, ChatMessage> byId;
        for (const ChatMessage &m : list)
            byId.insert(m.id, m);
        QCOMPARE(byId.value(mid(6)).deliveryStatus, std::optional(ChatMessageDeliveryStatus::read));
        QCOMPARE(byId.value(mid(8)).deliveryStatus, std::optional(ChatMessageDeliveryStatus::delivered));
        QCOMPARE(byId.value(mid(10)).deliveryStatus, std::optional(ChatMessageDeliveryStatus::sent));
        QVERIFY(!byId.value(mid(5)).deliveryStatus);
        QCOMPARE(byId.value(mid(7)).messageType, ChatMessageType::voice);
        QCOMPARE(byId.value(mid(7)).voiceDurationMs, std::optional<qint64>(14200));
        QCOMPARE(byId.value(mid(9)).messageType, ChatMessageType::image);
        QCOMPARE(byId.value(mid(11)).messageType, ChatMessageType::file);
    }

    // More than 80 rows: the newest 80, the newest last; a row that cannot be read (no body, an
    // unknown type is still text) is left out and the others load.
    void loadsTheNewestEightyAndSkipsBadRows()
    {
        for (int i = 0; i < 95; ++i)
            insertMessage(kStaffGroup, kEkaterina, QStringLiteral("m%1").arg(i), 200 - i);
        QJsonObject odd = insertMessage(kStaffGroup, kEkaterina, QStringLiteral("odd"), 1);
        m_standin.rest().updateRows(
            QStringLiteral("chat_messages"), [&](const QJsonObject &r) { return r.value("id") == odd.value("id"); },
            QJsonObject{{"message_type", "sticker"}});
        const QJsonObject broken = insertMessage(kStaffGroup, kEkaterina, QStringLiteral("x"), 0);
        m_standin.rest().updateRows(
            QStringLiteral("chat_messages"), [&](const QJsonObject &r) { return r.value("id") == broken.value("id"); },
            QJsonObject{{"body", QJsonValue::Null}});
        m_standin.signIn(kAlexey);
        const QList<ChatMessage> list = await(repo().loadMessages(kStaffGroup));
        QCOMPARE(list.size(), 79); // 80 read, the broken one left out
        QCOMPARE(list.last().body, QStringLiteral("odd"));
        QCOMPARE(list.last().messageType, ChatMessageType::text);
        QCOMPARE(list.at(list.size() - 2).body, QStringLiteral("m94"));
    }

    // A blank text does nothing at all; a text is stored trimmed and the push is asked for.
    void sendsText()
    {
        m_standin.signIn(kAlexey);
        await(repo().sendMessage(kBranchTalk, QStringLiteral("   ")));
        QCOMPARE(m_standin.server().requests().size(), 0);
        await(repo().sendMessage(kBranchTalk, QStringLiteral("  Выезжаем  ")));
        const QList<ChatMessage> list = await(repo().loadMessages(kBranchTalk));
        QCOMPARE(list.last().body, QStringLiteral("Выезжаем"));
        QCOMPARE(list.last().userId, kAlexey);
        QTRY_COMPARE(m_standin.chatService().notifyRequests().size(), 1);
        QCOMPARE(m_standin.chatService().notifyRequests().first().toObject().value("message_id").toString(),
                 list.last().id);
        m_standin.signOut();
        QCOMPARE(stateCode([&] { await(repo().sendMessage(kBranchTalk, QStringLiteral("x"))); }),
                 QStringLiteral("not_signed_in"));
    }

    // Voice: the transcript (or the fixed body) and the duration stored, the recording deleted;
    // a photo and a document keep their files; an answer without url inserts nothing.
    void sendsMedia()
    {
        m_standin.signIn(kAlexey);
        const QString voice = writeFile(QStringLiteral("note.m4a"));
        await(repo().sendVoiceMessage(voice, kBranchTalk, 4200, QStringLiteral("  ")));
        QVERIFY(!QFile::exists(voice));
        ChatMessage sent = await(repo().loadMessages(kBranchTalk)).last();
        QCOMPARE(sent.body, ChatMessageBodies::voice);
        QCOMPARE(sent.messageType, ChatMessageType::voice);
        QCOMPARE(sent.voiceDurationMs, std::optional<qint64>(4200));
        QVERIFY(!sent.voiceTranscription);
        QVERIFY(sent.mediaUrl && sent.mediaUrl->startsWith(QStringLiteral("http")));

        const QString photo = writeFile(QStringLiteral("photo.jpg"));
        await(repo().sendImageMessage(kBranchTalk, photo));
        QVERIFY(QFile::exists(photo));
        sent = await(repo().loadMessages(kBranchTalk)).last();
        QCOMPARE(sent.body, ChatMessageBodies::photo);
        QCOMPARE(sent.mimeType, std::optional<QString>(QStringLiteral("image/jpeg")));

        standin::Fault f;
        f.method = "POST";
        f.pathPrefix = QStringLiteral("/api/chat/v1/upload");
        f.status = 200;
        f.body = R"({"storage_key":"k"})";
        m_standin.server().setFault(f);
        const int before = m_standin.rest().rows(QStringLiteral("chat_messages")).size();
        QCOMPARE(stateCode([&] { await(repo().sendFileMessage(kBranchTalk, photo)); }),
                 QStringLiteral("upload_invalid"));
        QCOMPARE(m_standin.rest().rows(QStringLiteral("chat_messages")).size(), before);
    }

    // Marks: reading with and without a last id; a delivered ack; failures are swallowed.
    void marksReadAndDelivered()
    {
        m_standin.signIn(kAlexey);
        await(repo().markChannelRead(kBranchTalk, std::nullopt));
        const auto calls =
            m_standin.server().requests("POST", QStringLiteral("/supabase/rest/v1/rpc/chat_mark_channel_read"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().json().toObject().keys(), QStringList{QStringLiteral("p_channel_id")});
        await(repo().markChannelRead(kBranchTalk, mid(12)));
        QCOMPARE(m_standin.server()
                     .requests("POST", QStringLiteral("/supabase/rest/v1/rpc/chat_mark_channel_read"))
                     .last()
                     .json()
                     .toObject()
                     .value("p_last_message_id")
                     .toString(),
                 mid(12));
        m_standin.signIn(kMaria);
        QHash<QString, ChatMessage> byId;
        for (const ChatMessage &m : await(repo().loadMessages(kBranchTalk)))
            byId.insert(m.id, m);
        QCOMPARE(byId.value(mid(11)).deliveryStatus, std::optional(ChatMessageDeliveryStatus::read));
        await(repo().ackMessageDelivered(QStringLiteral("no-such-message"))); // logged, not raised
    }

    // Deletion: refused in groups before any read; Maria consented in advance, so her message goes
    // at once through the procedure; one's own message waits; a second request by the same member
    // does nothing, one by the other party is refused; the device cannot store an approval itself.
    void requestsDeletion()
    {
        m_standin.signIn(kAlexey);
        const ChatMessage mariaMessage = await(repo().loadMessages(kBranchTalk)).first();
        QCOMPARE(mariaMessage.id, mid(5));
        m_standin.server().clearRequests();
        QCOMPARE(stateCode([&] { await(repo().requestMessageDelete(QStringLiteral("group"), mariaMessage)); }),
                 QStringLiteral("group_delete_requires_admin"));
        QCOMPARE(m_standin.server().requests().size(), 0);

        await(repo().requestMessageDelete(QStringLiteral("branch"), mariaMessage));
        QVERIFY(row(QStringLiteral("chat_messages"), mid(5)).isEmpty());
        const QJsonArray approved = requestsFor(mid(5));
        QCOMPARE(approved.size(), 1);
        QCOMPARE(approved.first().toObject().value("status").toString(), QStringLiteral("approved"));
        QCOMPARE(approved.first().toObject().value("peer_confirmed_by").toString(), kMaria);
        QCOMPARE(m_standin.server().requests("DELETE", QStringLiteral("/supabase/rest/v1/chat_messages")).size(), 0);

        ChatMessage own = await(repo().loadMessages(kBranchTalk)).first();
        QCOMPARE(own.userId, kAlexey);
        await(repo().requestMessageDelete(QStringLiteral("branch"), own));
        await(repo().requestMessageDelete(QStringLiteral("branch"), own));
        QCOMPARE(requestsFor(own.id).size(), 1);
        QCOMPARE(requestsFor(own.id).first().toObject().value("status").toString(), QStringLiteral("pending"));
        QVERIFY(!row(QStringLiteral("chat_messages"), own.id).isEmpty());

        ChatMessage withMariasRequest;
        withMariasRequest.id = mid(11);
        withMariasRequest.channelId = kBranchTalk;
        withMariasRequest.userId = kMaria;
        QCOMPARE(stateCode([&] { await(repo().requestMessageDelete(QStringLiteral("branch"), withMariasRequest)); }),
                 QStringLiteral("delete_already_pending"));

        supabase::PostgrestQuery forged = testing::backendClient().from(QStringLiteral("chat_message_delete_requests"));
        forged.insert(QJsonObject{{"message_id", mid(12)},
                                  {"channel_id", kBranchTalk},
                                  {"requested_by", kAlexey},
                                  {"status", "approved"},
                                  {"peer_confirmed_by", kMaria}});
        QVERIFY_THROWS_EXCEPTION(BackendQueryError, await(forged.execute()));
    }

    // Maria consented in advance: where the back end has the one procedure for it, the procedure
    // deletes; where it answers that the procedure does not exist, the approved request and the
    // deletion are written directly under the back end's row rules. The log says which ran.
    void autoConfirmedDeletionPaths_data()
    {
        QTest::addColumn<bool>("procedure");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("directDeletes");
        QTest::newRow("procedure") << true << "[chat] auto-confirmed delete by procedure: deleted" << 0;
        QTest::newRow("no procedure") << false
                                      << "[chat] auto-confirmed delete by request and row delete (no procedure)" << 1;
    }
    void autoConfirmedDeletionPaths()
    {
        QFETCH(bool, procedure);
        QFETCH(QString, logged);
        QFETCH(int, directDeletes);
        if (!procedure)
            m_standin.rest().unregisterProcedure(QStringLiteral("chat_delete_message_auto_confirmed"));
        m_standin.signIn(kAlexey);
        const ChatMessage mariaMessage = await(repo().loadMessages(kBranchTalk)).first();
        QCOMPARE(mariaMessage.userId, kMaria);
        m_standin.server().clearRequests();
        testing::LogCapture log;
        await(repo().requestMessageDelete(QStringLiteral("branch"), mariaMessage));
        QVERIFY2(log.lines().contains(logged), qPrintable(log.lines().join(QLatin1Char('\n'))));
        QVERIFY(row(QStringLiteral("chat_messages"), mariaMessage.id).isEmpty());
        const QJsonArray approved = requestsFor(mariaMessage.id);
        QCOMPARE(approved.size(), 1);
        QCOMPARE(approved.first().toObject().value("status").toString(), QStringLiteral("approved"));
        QCOMPARE(approved.first().toObject().value("requested_by").toString(), kAlexey);
        QCOMPARE(approved.first().toObject().value("peer_confirmed_by").toString(), kMaria);
        QCOMPARE(m_standin.server().requests("DELETE", QStringLiteral("/supabase/rest/v1/chat_messages")).size(),
                 directDeletes);
        QCOMPARE(m_standin.server()
                     .requests("POST", QStringLiteral("/supabase/rest/v1/rpc/chat_delete_message_auto_confirmed"))
                     .size(),
                 1);
    }

    // Confirming: the procedure deletes; a refusal of the procedure is reported, never worked
    // around; only a missing procedure takes the direct form.
    void confirmsDeletion()
    {
        m_standin.signIn(kMaria);
        QVERIFY_THROWS_EXCEPTION(BackendQueryError, await(repo().confirmDeleteRequest(kMariasRequest, mid(11))));
        QVERIFY(!row(QStringLiteral("chat_messages"), mid(11)).isEmpty());
        QCOMPARE(row(QStringLiteral("chat_message_delete_requests"), kMariasRequest).value("status").toString(),
                 QStringLiteral("pending"));

        m_standin.signIn(kAlexey);
        const QList<ChatDeleteRequest> pending = await(repo().loadActiveDeleteRequests(kBranchTalk));
        QCOMPARE(pending, (QList<ChatDeleteRequest>{{kMariasRequest, mid(11), kMaria}}));
        await(repo().confirmDeleteRequest(kMariasRequest, mid(11)));
        QVERIFY(row(QStringLiteral("chat_messages"), mid(11)).isEmpty());
        QCOMPARE(
            row(QStringLiteral("chat_message_delete_requests"), kMariasRequest).value("peer_confirmed_by").toString(),
            kAlexey);
        QVERIFY(await(repo().loadActiveDeleteRequests(kBranchTalk)).isEmpty());

        // Without the procedure: Alexey's request on his message 12, confirmed by Maria directly.
        await(repo().requestMessageDelete(QStringLiteral("branch"), await(repo().loadMessages(kBranchTalk)).last()));
        const QString requestId = requestsFor(mid(12)).first().toObject().value("id").toString();
        m_standin.rest().unregisterProcedure(QStringLiteral("chat_confirm_message_delete"));
        m_standin.signIn(kMaria);
        await(repo().confirmDeleteRequest(requestId, mid(12)));
        QVERIFY(row(QStringLiteral("chat_messages"), mid(12)).isEmpty());
        QCOMPARE(row(QStringLiteral("chat_message_delete_requests"), requestId).value("status").toString(),
                 QStringLiteral("approved"));
    }

    // Refusing: the request rejected and the requester taken out of hidden_for once.
    void rejectsDeletion()
    {
        m_standin.rest().updateRows(
            QStringLiteral("chat_messages"), [](const QJsonObject &r) { return r.value("id") == mid(11); },
            QJsonObject{{"hidden_for", QJsonArray{kMaria, kDmitry, kMaria}}});
        m_standin.signIn(kAlexey);
        await(repo().rejectDeleteRequest(ChatDeleteRequest{kMariasRequest, mid(11), kMaria}));
        QCOMPARE(row(QStringLiteral("chat_message_delete_requests"), kMariasRequest).value("status").toString(),
                 QStringLiteral("rejected"));
        QCOMPARE(row(QStringLiteral("chat_messages"), mid(11)).value("hidden_for").toArray(),
                 (QJsonArray{kDmitry, kMaria}));
    }

    // Branch tasks: listed oldest first, added trimmed, ticked and unticked; an administrator's
    // deletion goes to the back end, which refuses a member who is neither author nor admin.
    void keepsTasksAndAdminDeletes()
    {
        m_standin.signIn(kAlexey);
        QList<ChatBranchTodo> todos = await(repo().loadBranchTodos(kBranchTalk));
        QCOMPARE(todos.size(), 2);
        QVERIFY(todos.first().isDone());
        QCOMPARE(todos.last().status, QStringLiteral("open"));
        await(repo().createBranchTodo(kBranchTalk, QStringLiteral("  Заправить канистры ")));
        todos = await(repo().loadBranchTodos(kBranchTalk));
        QCOMPARE(todos.last().title, QStringLiteral("Заправить канистры"));
        await(repo().setBranchTodoDone(todos.last().id, true));
        QVERIFY(await(repo().loadBranchTodos(kBranchTalk)).last().isDone());
        await(repo().setBranchTodoDone(todos.last().id, false));
        QVERIFY(!await(repo().loadBranchTodos(kBranchTalk)).last().isDone());

        await(repo().adminDeleteMessage(mid(1))); // Alexey is an administrator
        QVERIFY(row(QStringLiteral("chat_messages"), mid(1)).isEmpty());
        m_standin.signIn(kMaria);
        QVERIFY_THROWS_EXCEPTION(BackendQueryError, await(repo().adminDeleteMessage(mid(3))));
        QVERIFY(!row(QStringLiteral("chat_messages"), mid(3)).isEmpty());
    }

    // The live timeline: rows arrive once and only for their channel, a malformed row is ignored,
    // the receipts move the marks, a deletion request shows its label; after the socket drops,
    // the feeds rejoin and what came meanwhile is there, none twice.
    void timelineFollowsTheFeeds()
    {
        m_standin.signIn(kAlexey);
        ChatChannelTimeline timeline(repo());
        QSignalSpy refreshed(&timeline, &ChatChannelTimeline::refreshed);
        timeline.setChannelId(kDirectAM); // a direct chat converses in its default branch
        QTRY_COMPARE(timeline.status(), ChatChannelTimeline::Status::List);
        QCOMPARE(timeline.conversationId(), kBranchTalk);
        QCOMPARE(timeline.messages()->count(), 8);
        QTRY_VERIFY(timeline.feedsJoined());

        insertMessage(kBranchTalk, kMaria, QStringLiteral("Ты на месте?"));
        insertMessage(kBranchRoute, kMaria, QStringLiteral("другая ветка"));
        m_standin.rest().insertRow(
            QStringLiteral("chat_messages"),
            QJsonObject{{"channel_id", kBranchTalk}, {"user_id", kMaria}, {"body", QJsonValue::Null}});
        QTRY_COMPARE(timeline.messages()->count(), 9);
        QCOMPARE(timeline.messages()->rows().at(8).message.body, QStringLiteral("Ты на месте?"));
        // Maria's arrival in this branch was acknowledged as delivered (the others were not shown).
        QTRY_COMPARE(m_standin.server()
                         .requests("POST", QStringLiteral("/supabase/rest/v1/rpc/chat_ack_message_delivered"))
                         .size(),
                     1);

        // Alexey's own message arrives "sent", then Maria reads the branch.
        await(repo().sendMessage(kBranchTalk, QStringLiteral("Да, у заправки")));
        QTRY_COMPARE(timeline.messages()->count(), 10);
        const QString ownId = timeline.messages()->rows().last().message.id;
        QCOMPARE(timeline.messages()->rows().last().own, true);
        {
            // Maria's device reads the message: the back end writes her receipt.
            standin::RestModule &rest = m_standin.rest();
            rest.insertRow(QStringLiteral("chat_message_receipts"),
                           QJsonObject{{"message_id", ownId},
                                       {"user_id", kMaria},
                                       {"delivered_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                                       {"read_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
        }
        QTRY_COMPARE(ChatMessageListModel::markOf(timeline.messages()->rows().last()),
                     ChatMessageListModel::Mark::Read);

        // A deletion request by Maria on Alexey's message shows its label.
        m_standin.rest().insertRow(
            QStringLiteral("chat_message_delete_requests"),
            QJsonObject{
                {"message_id", ownId}, {"channel_id", kBranchTalk}, {"requested_by", kMaria}, {"status", "pending"}});
        QTRY_COMPARE(timeline.messages()->rows().last().deletePendingLabel,
                     QStringLiteral("Собеседник просит удалить это сообщение"));

        // The socket drops; a message comes while it is down; the feeds rejoin and read it.
        realtime()->setRefuseSockets(true);
        realtime()->dropAllSockets();
        QTRY_VERIFY(!timeline.feedsJoined());
        insertMessage(kBranchTalk, kMaria, QStringLiteral("пока тебя не было"));
        realtime()->setRefuseSockets(false);
        QTRY_VERIFY_WITH_TIMEOUT(timeline.feedsJoined(), 20000);
        QTRY_COMPARE(timeline.messages()->count(), 11);
        QSet<QString> ids;
        for (const ChatMessageRow &r : timeline.messages()->rows())
            ids.insert(r.message.id);
        QCOMPARE(ids.size(), 11);
        QCOMPARE(timeline.messages()->rows().last().message.body, QStringLiteral("пока тебя не было"));
    }

    // The receipts feed and the deletion-request feed each come back after the socket drops and
    // after a token refresh: a change made while the socket was down is read on the rejoin, a
    // change after the refresh is delivered on the channel that now carries the new token.
    void receiptAndDeletionFeedsRejoin_data()
    {
        QTest::addColumn<QString>("feed");
        QTest::addColumn<bool>("drop");
        QTest::newRow("receipts, dropped socket") << QStringLiteral("chat-receipts:") << true;
        QTest::newRow("receipts, token refresh") << QStringLiteral("chat-receipts:") << false;
        QTest::newRow("deletion requests, dropped socket") << QStringLiteral("chat-delete-req:") << true;
        QTest::newRow("deletion requests, token refresh") << QStringLiteral("chat-delete-req:") << false;
    }
    void receiptAndDeletionFeedsRejoin()
    {
        QFETCH(QString, feed);
        QFETCH(bool, drop);
        m_standin.signIn(kAlexey);
        ChatChannelTimeline timeline(repo());
        timeline.setChannelId(kBranchTalk);
        QTRY_COMPARE(timeline.status(), ChatChannelTimeline::Status::List);
        QTRY_VERIFY(timeline.feedsJoined());
        const QString ownId = mid(12); // Alexey's last message of the branch
        const int row = timeline.messages()->count() - 1;
        QCOMPARE(timeline.messages()->rows().at(row).message.id, ownId);
        QCOMPARE(ChatMessageListModel::markOf(timeline.messages()->rows().at(row)), ChatMessageListModel::Mark::Sent);

        if (drop) {
            realtime()->setRefuseSockets(true);
            realtime()->dropAllSockets();
            QTRY_VERIFY(!timeline.feedsJoined());
        } else {
            QTest::qWait(1100); // a token of another second
            const QString before = testing::backendClient().currentSession()->accessToken;
            await(testing::backendClient().auth().refreshSession());
            const QString after = testing::backendClient().currentSession()->accessToken;
            QVERIFY(after != before);
            auto carriesNewToken = [&] {
                const QList<standin::RealtimeModule::JoinedChannel> joined = realtime()->joinedChannels();
                return std::any_of(
                    joined.cbegin(), joined.cend(), [&](const standin::RealtimeModule::JoinedChannel &c) {
                        return c.topic == QStringLiteral("realtime:") + feed + kBranchTalk && c.accessToken == after;
                    });
            };
            QTRY_VERIFY(carriesNewToken());
        }
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        if (feed == u"chat-receipts:")
            m_standin.rest().insertRow(
                QStringLiteral("chat_message_receipts"),
                QJsonObject{{"message_id", ownId}, {"user_id", kMaria}, {"delivered_at", now}, {"read_at", now}});
        else
            m_standin.rest().insertRow(QStringLiteral("chat_message_delete_requests"),
                                       QJsonObject{{"message_id", ownId},
                                                   {"channel_id", kBranchTalk},
                                                   {"requested_by", kMaria},
                                                   {"status", "pending"}});
        if (drop) {
            QTest::qWait(200); // the feed stays down a while after the change, on purpose
            realtime()->setRefuseSockets(false);
            QTRY_VERIFY_WITH_TIMEOUT(timeline.feedsJoined(), 20000);
        }
        if (feed == u"chat-receipts:")
            QTRY_COMPARE(ChatMessageListModel::markOf(timeline.messages()->rows().at(row)),
                         ChatMessageListModel::Mark::Read);
        else
            QTRY_COMPARE(timeline.messages()->rows().at(row).deletePendingLabel,
                         QStringLiteral("Собеседник просит удалить это сообщение"));
        QCOMPARE(timeline.messages()->count(), row + 1);
    }

    // A deleted request reaches the timeline by its id alone: one shown takes its label away; one
    // of another channel reads nothing again.
    void deletedRequestLeavesTheTimeline()
    {
        m_standin.signIn(kAlexey);
        ChatChannelTimeline timeline(repo());
        timeline.setChannelId(kBranchTalk);
        QTRY_COMPARE(timeline.status(), ChatChannelTimeline::Status::List);
        QTRY_VERIFY(timeline.feedsJoined());
        QCOMPARE(timeline.deleteRequests().size(), 1);
        const auto labelOf = [&](const QString &messageId) {
            for (const ChatMessageRow &r : timeline.messages()->rows())
                if (r.message.id == messageId)
                    return r.deletePendingLabel;
            return QStringLiteral("(not listed)");
        };
        QVERIFY(!labelOf(mid(11)).isEmpty());

        const QJsonObject elsewhere = m_standin.rest().insertRow(
            QStringLiteral("chat_message_delete_requests"),
            QJsonObject{
                {"message_id", mid(1)}, {"channel_id", kBranchRoute}, {"requested_by", kMaria}, {"status", "pending"}});
        const auto reads = [&] {
            return m_standin.server().requests("GET", QStringLiteral("/supabase/rest/v1/chat_messages")).size();
        };
        // The insert elsewhere comes over the feed meanwhile: a time, as nothing tells that it has
        // been heard and left alone.
        QTest::qWait(200);
        const auto before = reads();
        m_standin.rest().deleteRows(QStringLiteral("chat_message_delete_requests"),
                                    [&](const QJsonObject &r) { return r.value("id") == elsewhere.value("id"); });
        m_standin.rest().deleteRows(QStringLiteral("chat_message_delete_requests"),
                                    [&](const QJsonObject &r) { return r.value("id").toString() == kMariasRequest; });
        QTRY_VERIFY(timeline.deleteRequests().isEmpty());
        QCOMPARE(labelOf(mid(11)), QString());
        QCOMPARE(reads(), before + 1);
    }

    // Older pages: each one comes in above, once; the last one comes back short and ends paging.
    void olderPagesComeInOnce()
    {
        m_standin.signIn(kAlexey);
        for (int i = 0; i < 170; ++i)
            insertMessage(kStaffGroup, kAlexey, QStringLiteral("m%1").arg(i), 60 * 24 * 3 - i);
        ChatChannelTimeline timeline(repo());
        timeline.setChannelId(kStaffGroup);
        QTRY_COMPARE(timeline.status(), ChatChannelTimeline::Status::List);
        QCOMPARE(timeline.messages()->count(), 80);
        QVERIFY(timeline.hasOlder());
        const QString newest = timeline.messages()->rows().last().message.id;
        timeline.loadOlder();
        QTRY_COMPARE(timeline.messages()->count(), 160);
        QTRY_VERIFY(!timeline.loadingOlder());
        QVERIFY(timeline.hasOlder());
        timeline.loadOlder();
        QTRY_VERIFY(!timeline.hasOlder());
        QCOMPARE(timeline.messages()->count(), 172); // the 170 and the two of the demo
        QSet<QString> ids;
        for (const ChatMessageRow &r : timeline.messages()->rows())
            ids.insert(r.message.id);
        QCOMPARE(ids.size(), 172);
        QCOMPARE(timeline.messages()->rows().last().message.id, newest);
        for (qsizetype i = 1; i < timeline.messages()->rows().size(); ++i)
            QVERIFY(timeline.messages()->rows().at(i - 1).message.createdAt
                    <= timeline.messages()->rows().at(i).message.createdAt);
    }

    // The server keeps microseconds: a message written in the same millisecond as the oldest one
    // shown, but before it, comes with the older page (the cursor is the server's own text).
    void olderPageKeepsTheBoundaryMillisecond()
    {
        m_standin.signIn(kAlexey);
        const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-120);
        const auto at = [&base](int second, const char *micros) {
            return base.addSecs(second).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.')
                   + QLatin1String(micros) + QStringLiteral("+00:00");
        };
        const auto insert = [this](const QString &body, const QString &createdAt) {
            return m_standin.rest()
                .insertRow(QStringLiteral("chat_messages"), QJsonObject{{"channel_id", kStaffGroup},
                                                                        {"user_id", kAlexey},
                                                                        {"body", body},
                                                                        {"created_at", createdAt},
                                                                        {"hidden_for", QJsonArray{}}})
                .value(QStringLiteral("id"))
                .toString();
        };
        const QString before = insert(QStringLiteral("до границы"), at(0, "123200"));
        const QString boundary = insert(QStringLiteral("граница"), at(0, "123456"));
        for (int i = 0; i < 79; ++i)
            insert(QStringLiteral("n%1").arg(i), at(1 + i, "000000"));
        ChatChannelTimeline timeline(repo());
        timeline.setChannelId(kStaffGroup);
        QTRY_COMPARE(timeline.status(), ChatChannelTimeline::Status::List);
        QCOMPARE(timeline.messages()->rows().first().message.id, boundary);
        QCOMPARE(timeline.messages()->indexOf(before), -1);
        m_standin.server().clearRequests();
        timeline.loadOlder();
        QTRY_VERIFY(timeline.messages()->indexOf(before) >= 0);
        const auto reads = m_standin.server().requests("GET", QStringLiteral("/supabase/rest/v1/chat_messages"));
        QCOMPARE(reads.size(), 1);
        QVERIFY2(QUrl::fromPercentEncoding(reads.first().rawQuery.toUtf8())
                     .contains(QStringLiteral("created_at=lte.") + at(0, "123456")),
                 qPrintable(reads.first().rawQuery));
    }
};

VERTA_TEST_CLASS(TstChatMessages)
#include "tst_chat_messages.moc"
