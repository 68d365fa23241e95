/*
 * Checks who gets notified about what: first the policy, a plain function of the message, the
 * settings and the open channel, then the gates that decide whether an incoming push is handled.
 * The gates take a preference store and return tasks, so storeWith() first saves the wanted
 * settings to a file of its own and the test awaits the gate on that store. The remaining tests
 * cover the open-channel holder and the recognition of chat pushes by their data. Most cases are
 * data tables with the expected answer in the last columns.
 */
#include <QtTest>

#include "await_task.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "features/lirrel/domain/lirrel_active_chat.h"
#include "features/lirrel/domain/lirrel_notify_policy.h"
#include "test_registry.h"

#include <QTemporaryDir>

using namespace verta;
using namespace verta::lirrel;

// The data tables carry these types in QVariant columns. The macro has to stand at global scope,
// outside any namespace.
Q_DECLARE_METATYPE(verta::lirrel::LirrelChatMessageNotifyMode)
Q_DECLARE_METATYPE(verta::lirrel::LirrelIncomingCallNotifyMode)
Q_DECLARE_METATYPE(verta::lirrel::LirrelMeetingInviteNotifyMode)

namespace {
using OptText = std::optional<QString>;
}
Q_DECLARE_METATYPE(OptText)

// The notification policy and the push gates.
class TstLirrelPolicy : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Each call gets a new file named by a random UUID in plain hex digits, so no row sees the
    // settings of another. The settings are saved before the store is returned.
    std::shared_ptr<prefs::PreferenceStore> storeWith(const LirrelNotifySettings &s)
    {
        auto store =
            std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QUuid::createUuid().toString(QUuid::Id128)));
        testing::await(saveLirrelNotifySettings(store, s));
        return store;
    }

private Q_SLOTS:
    // Modes x the channel open on screen x who sent it.
    void chatMessages_data()
    {
        QTest::addColumn<LirrelChatMessageNotifyMode>("mode");
        QTest::addColumn<OptText>("active");
        QTest::addColumn<OptText>("sender");
        QTest::addColumn<bool>("notified");
        // The message under test is in c1 and the user is "me"; "none" holds no value and stands
        // for no open channel.
        const OptText none, here(QStringLiteral("c1")), elsewhere(QStringLiteral("c2"));
        const OptText me(QStringLiteral("me")), other(QStringLiteral("peer"));
        const struct {
            const char *name;
            LirrelChatMessageNotifyMode mode;
        } modes[] = {{"off", LirrelChatMessageNotifyMode::off},
                     {"notInChat", LirrelChatMessageNotifyMode::notInChat},
                     {"always", LirrelChatMessageNotifyMode::always}};
        // Three modes with five rows each give 15 cases. Only the row with its own channel open
        // tells notInChat from always.
        for (const auto &m : modes) {
            // With another channel open or none, every mode but off notifies.
            const bool on = m.mode != LirrelChatMessageNotifyMode::off;
            QTest::addRow("%s, no channel open", m.name) << m.mode << none << other << on;
            QTest::addRow("%s, its channel open", m.name)
                << m.mode << here << other << (m.mode == LirrelChatMessageNotifyMode::always);
            QTest::addRow("%s, another channel open", m.name) << m.mode << elsewhere << other << on;
            // The user's own messages are refused in every mode, even always, wherever they were
            // sent.
            QTest::addRow("%s, own message", m.name) << m.mode << none << me << false;
            QTest::addRow("%s, own message in another channel", m.name) << m.mode << elsewhere << me << false;
        }
    }
    void chatMessages()
    {
        QFETCH(LirrelChatMessageNotifyMode, mode);
        QFETCH(OptText, active);
        QFETCH(OptText, sender);
        QFETCH(bool, notified);
        // Only the chat mode differs from the defaults, so the other settings play no part in the
        // outcome.
        const LirrelNotifySettings s = LirrelNotifySettings{}.copyWith({.chatMessage = mode});
        QCOMPARE(
            LirrelNotifyPolicy::shouldNotifyChatMessage(QStringLiteral("c1"), QStringLiteral("me"), sender, s, active),
            notified);
    }

    void twoAbsentIdsCountAsTheSameMember()
    {
        const LirrelNotifySettings always =
            LirrelNotifySettings{}.copyWith({.chatMessage = LirrelChatMessageNotifyMode::always});
        // The sender is compared with the user as optional values. Two empty ones are equal, so
        // the message counts as the user's own and is refused even under always. With the sender
        // known and the user unknown they differ, and it is notified.
        QVERIFY(!LirrelNotifyPolicy::shouldNotifyChatMessage(QStringLiteral("c1"), std::nullopt, std::nullopt, always,
                                                             std::nullopt));
        QVERIFY(LirrelNotifyPolicy::shouldNotifyChatMessage(QStringLiteral("c1"), std::nullopt, QStringLiteral("x"),
                                                            always, std::nullopt));
    }

    void activeChat()
    {
        LirrelActiveChat chat;
        QSignalSpy changed(&chat, &LirrelActiveChat::changed);
        // The id is trimmed, and a blank one means no channel. The signal comes only on a real
        // change: once for c1 and once for clearing it, but not for the third call, which clears
        // what is already clear. Hence 2 and not 3.
        chat.set(QStringLiteral("  c1 "));
        QCOMPARE(chat.channelId(), OptText(QStringLiteral("c1")));
        chat.set(QStringLiteral("   "));
        QCOMPARE(chat.channelId(), OptText());
        chat.set(std::nullopt);
        QCOMPARE(changed.count(), 2);
    }

    // Call pushes: the kind's mode decides; the kind is video only for exactly "video".
    void callPushes_data()
    {
        QTest::addColumn<LirrelIncomingCallNotifyMode>("audio");
        QTest::addColumn<LirrelIncomingCallNotifyMode>("video");
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<bool>("notifyOnly");
        using M = LirrelIncomingCallNotifyMode;
        // Here and in the rows below the two modes differ, so the answer shows which of them was
        // used.
        QTest::newRow("video off, video call")
            << M::ring << M::off << QVariantMap{{"call_kind", "video"}} << false << false;
        QTest::newRow("video off, audio call")
            << M::ring << M::off << QVariantMap{{"call_kind", "audio"}} << true << false;
        // The kind is compared with its letter case, so "Video" follows the audio mode, which is
        // ring here, and the push is handled.
        QTest::newRow("video off, 'Video' is audio")
            << M::ring << M::off << QVariantMap{{"call_kind", "Video"}} << true << false;
        // A push that names no kind counts as audio. The audio mode is off, so it is refused
        // although video would ring.
        QTest::newRow("audio off, no kind") << M::off << M::ring << QVariantMap{} << false << false;
        QTest::newRow("audio notifyOnly") << M::notifyOnly << M::ring << QVariantMap{} << true << true;
        QTest::newRow("video notifyOnly, video call")
            << M::ring << M::notifyOnly << QVariantMap{{"call_kind", "video"}} << true << true;
        // With both modes on ring, only the push itself can ask for a plain notification. The text
        // "1" and the number 1 do so; the text "true" does not, and the call rings.
        QTest::newRow("notify_only 1") << M::ring << M::ring << QVariantMap{{"notify_only", "1"}} << true << true;
        QTest::newRow("notify_only number 1") << M::ring << M::ring << QVariantMap{{"notify_only", 1}} << true << true;
        QTest::newRow("notify_only true")
            << M::ring << M::ring << QVariantMap{{"notify_only", "true"}} << true << false;
    }
    void callPushes()
    {
        QFETCH(LirrelIncomingCallNotifyMode, audio);
        QFETCH(LirrelIncomingCallNotifyMode, video);
        QFETCH(QVariantMap, data);
        QFETCH(bool, handled);
        QFETCH(bool, notifyOnly);
        const auto store = storeWith(LirrelNotifySettings{}.copyWith({.incomingAudio = audio, .incomingVideo = video}));
        // Both gates get the same store and data. They are separate questions: a call refused
        // because its mode is off still answers false to the second one.
        QCOMPARE(testing::await(lirrelShouldHandleIncomingCallPush(store, data)), handled);
        QCOMPARE(testing::await(lirrelIncomingCallPreferNotifyOnly(store, data)), notifyOnly);
    }

    void chatAndMeetingPushes_data()
    {
        QTest::addColumn<LirrelChatMessageNotifyMode>("chat");
        QTest::addColumn<LirrelMeetingInviteNotifyMode>("meeting");
        QTest::addColumn<bool>("chatHandled");
        QTest::addColumn<bool>("meetingHandled");
        // The chat gate refuses only off. It is given no open channel, so notInChat passes here
        // like always. The meeting gate passes push but refuses off and inApp.
        QTest::newRow("defaults") << LirrelChatMessageNotifyMode::notInChat << LirrelMeetingInviteNotifyMode::push
                                  << true << true;
        QTest::newRow("off") << LirrelChatMessageNotifyMode::off << LirrelMeetingInviteNotifyMode::off << false
                             << false;
        QTest::newRow("inApp") << LirrelChatMessageNotifyMode::always << LirrelMeetingInviteNotifyMode::inApp << true
                               << false;
    }
    void chatAndMeetingPushes()
    {
        QFETCH(LirrelChatMessageNotifyMode, chat);
        QFETCH(LirrelMeetingInviteNotifyMode, meeting);
        QFETCH(bool, chatHandled);
        QFETCH(bool, meetingHandled);
        const auto store = storeWith(LirrelNotifySettings{}.copyWith({.chatMessage = chat, .meetingInvite = meeting}));
        QCOMPARE(testing::await(lirrelShouldHandleChatMessagePush(store)), chatHandled);
        QCOMPARE(testing::await(lirrelShouldHandleMeetingInvitePush(store)), meetingHandled);
    }

    // The gates read the store at every call: a change written meanwhile counts at once.
    void gatesReadTheStoreEachTime()
    {
        // The default chat mode is notInChat, so the first call answers true.
        const auto store = storeWith(LirrelNotifySettings{});
        QVERIFY(testing::await(lirrelShouldHandleChatMessagePush(store)));
        // A second store object on the same file stands for another writer. The first store must
        // notice the change on its next read, so neither it nor the gate may keep the old value.
        auto other = std::make_shared<prefs::PreferenceStore>(store->filePath());
        other->setString(QStringLiteral("lirrel_notify_chat_message"), QStringLiteral("off"));
        QVERIFY(!testing::await(lirrelShouldHandleChatMessagePush(store)));
    }

    void chatPushData()
    {
        // Only the exact text "chat_message" under "type" counts. Another letter case, another
        // type or no type at all is refused.
        QVERIFY(isChatMessagePushData({{"type", "chat_message"}}));
        QVERIFY(!isChatMessagePushData({{"type", "Chat_message"}}));
        QVERIFY(!isChatMessagePushData({{"type", "voice_call"}}));
        QVERIFY(!isChatMessagePushData({}));
    }
};

VERTA_TEST_CLASS(TstLirrelPolicy)
#include "tst_lirrel_policy.moc"
