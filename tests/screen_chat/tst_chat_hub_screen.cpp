#include <QtTest>

#include "app_window_fixture.h"
#include "await_task.h"
#include "calls_module.h"
#include "fake_media_room.h"
#include "features/chat/data/chat_providers.h"
#include "screens/chat/controllers/chat_channel_screen_state.h"
#include "screens/chat_hub/controllers/chat_hub_screen_state.h"
#include "features/hub/data/hub_notifications_provider.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "features/voice_calls/data/incoming_call_pipeline.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "meetings_module.h"
#include "platform/mediaroom/media_room_provider.h"
#include "platform/router/app_navigation.h"
#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"
#include "platform/router/router_page.h"
#include "platform/router/router_page_stack.h"
#include "platform/state/app_container.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_session.h"
#include "rest_module.h"
#include "standin_server.h"
#include "test_registry.h"
#include "window_pause_meter.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrlQuery>

using namespace verta;
using namespace verta::chat;
using testing::AppWindowFixture;
using testing::await;
using testing::FakeMediaRoomFactory;

namespace {
const QString kAlexey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001");
const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
const QString kEkaterina = QStringLiteral("5e0c1a00-0000-4000-8000-000000000004");
const QString kOlga = QStringLiteral("5e0c1a00-0000-4000-8000-000000000006");
const QString kIgor = QStringLiteral("5e0c1a00-0000-4000-8000-000000000007");
const QString kGeneral = QStringLiteral("7a000000-0000-4000-8000-000000000001");
const QString kStaffGroup = QStringLiteral("7a000000-0000-4000-8000-000000000002");
const QString kDirectAM = QStringLiteral("7a000000-0000-4000-8000-000000000003");
const QString kBranchTalk = QStringLiteral("7a000000-0000-4000-8000-000000000004");
const QString kTrophyGroup = QStringLiteral("7a000000-0000-4000-8000-000000000006");
const QString kInvitedBooking = QStringLiteral("6b000000-0000-4000-8000-000000000001");
const QString kBriefingRoom = QStringLiteral("6d000000-0000-4000-8000-000000000002");
const QString kUsers = QStringLiteral("/api/meetings/v1/users");
} // namespace

// The messenger's hub in the running window, signed in as Мария against the stand-in, with a
// fake media room; Алексей acts as a second member through the stand-in (his own sign-in and
// the calls API). Driven by mouse and keys: the channel list and the invitation, the badges, a
// direct chat and a group made through the pickers (debounced search, ticks across searches),
// deleting after the confirmation, the ringing call answered from the hub, the Lirrel settings
// sheet, and a group chat's call buttons choosing whom to call.
class TstChatHubScreen : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;
    std::shared_ptr<FakeMediaRoomFactory> m_rooms = std::make_shared<FakeMediaRoomFactory>();
    std::unique_ptr<supabase::SupabaseClient> m_alexey;

    standin::RestModule *rest() const { return standin::RestModule::of(m_app.server()); }
    standin::CallsModule *calls() const { return standin::CallsModule::of(m_app.server()); }

    ChatHubScreenState *hub() const
    {
        QQuickItem *screen = m_app.item(QStringLiteral("chatHubScreen"));
        return screen ? qobject_cast<ChatHubScreenState *>(screen->property("hub").value<QObject *>()) : nullptr;
    }

    void shot(const QString &name) { QVERIFY(!m_app.saveScreenshot(QStringLiteral("chat_hub_") + name).isEmpty()); }

    // A conversation is shown with its rows read and its feeds joined.
    bool channelShown() const
    {
        QQuickItem *screen = m_app.item(QStringLiteral("chatChannelScreen"));
        const auto *chat =
            screen ? qobject_cast<ChatChannelScreenState *>(screen->property("chat").value<QObject *>()) : nullptr;
        return chat && chat->status() == ChatChannelScreenState::Status::Ready && chat->timeline()->feedsJoined();
    }

    // The titles of the listed channels, in order.
    QStringList channelTitles() const
    {
        QStringList out;
        for (int i = 0;; ++i) {
            QQuickItem *row = m_app.item(QStringLiteral("chatHubChannel_%1").arg(i));
            if (!row)
                return out;
            out.append(row->property("title").toString() + QStringLiteral(" / ")
                       + row->property("subtitle").toString());
        }
    }

    // The number a button's badge shows, or "" when none is shown.
    QString badge(const QString &button) const
    {
        QQuickItem *b = m_app.item(button + QStringLiteral("Badge"));
        QQuickItem *label = b ? AppWindowFixture::findVisible(b, QStringLiteral("badgeLabel")) : nullptr;
        return label ? label->property("text").toString() : QString();
    }

    bool openHub()
    {
        m_app.router()->go(QStringLiteral("/chat"));
        if (!m_app.settledScreen(QStringLiteral("chatHubScreen")))
            return false;
        return QTest::qWaitFor(
            [this] { return hub() && hub()->channelArea() == ChatHubScreenState::ChannelArea::List; }, 15000);
    }

    // Whether the settings sheet's row <name> is shown and checked; a row not made yet (below the
    // list's fold) is scrolled towards.
    bool settingsRowChecked(const QString &name)
    {
        QQuickItem *row = m_app.item(QStringLiteral("lirrelSettings") + name);
        if (!row) {
            if (QQuickItem *list = m_app.item(QStringLiteral("lirrelSettingsList")))
                m_app.wheel(list, 2);
            return false;
        }
        return row->property("checked").toBool();
    }

    int searches() const { return int(m_app.server()->requests("GET", kUsers).size()); }

    QJsonObject channelRow(const QString &id) const
    {
        for (const QJsonValue &v : rest()->rows(QStringLiteral("chat_channels")))
            if (v.toObject().value(QStringLiteral("id")).toString() == id)
                return v.toObject();
        return {};
    }

    QStringList membersOf(const QString &channelId) const
    {
        QStringList out;
        for (const QJsonValue &v : rest()->rows(QStringLiteral("chat_channel_members")))
            if (v.toObject().value(QStringLiteral("channel_id")).toString() == channelId)
                out.append(v.toObject().value(QStringLiteral("user_id")).toString());
        out.sort();
        return out;
    }

    // The five notification modes of a device that never stored any.
    static void restoreNotifyDefaults()
    {
        const auto settings = app::appContainer().read(lirrel::lirrelNotifySettingsProvider);
        const lirrel::LirrelNotifySettings defaults;
        settings->setChatListMode(defaults.chatList);
        settings->setChatMessageMode(defaults.chatMessage);
        settings->setIncomingAudioMode(defaults.incomingAudio);
        settings->setIncomingVideoMode(defaults.incomingVideo);
        settings->setMeetingInviteMode(defaults.meetingInvite);
    }

    // How Мария's device presents incoming calls of both kinds.
    void setCallMode(lirrel::LirrelIncomingCallNotifyMode mode)
    {
        const auto settings = app::appContainer().read(lirrel::lirrelNotifySettingsProvider);
        settings->setIncomingAudioMode(mode);
        settings->setIncomingVideoMode(mode);
    }

    // Алексей calls Мария through the calls API, as his own device would; the call's id. Мария's
    // device only notifies of it, so that nothing but the hub offers it on screen.
    QString alexeyRings(bool video = false)
    {
        setCallMode(lirrel::LirrelIncomingCallNotifyMode::notifyOnly);
        const voice_calls::VoiceCallsApiClient api(m_app.server()->baseUrl());
        const QJsonObject answer = await(api.startCall(m_alexey->currentSession()->accessToken, kMaria, video));
        return answer.value(QStringLiteral("call_id")).toString();
    }

    QString topPageScreen() const
    {
        router::RootNavigator *navigator = router::AppNavigation::processRootNavigator();
        router::RouterPage *top = navigator ? navigator->pages()->top() : nullptr;
        return top ? top->screen() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(
            m_app.start(QStringLiteral("ru"), {mediaroom::mediaRoomFactoryProvider.overrideWithValue(
                                                  std::static_pointer_cast<mediaroom::MediaRoomFactory>(m_rooms))}),
            qPrintable(m_app.error()));
        standin::MediaRoomSettings media;
        media.url = QStringLiteral("ws://media.test");
        calls()->setMediaRoom(media);
        QVERIFY(m_app.signIn(QStringLiteral("maria.ivanova@example.com")));
        m_alexey = std::make_unique<supabase::SupabaseClient>(
            m_app.server()->supabaseUrl(), QStringLiteral("test-anon-key"), supabase::ClientOptions{},
            std::make_shared<supabase::MemorySessionStorage>());
        await(m_alexey->auth().signInWithPassword(QStringLiteral("alexey.smirnov@example.com"),
                                                  QStringLiteral("demo12345")));
        QVERIFY(m_alexey->currentSession());
    }

    void cleanupTestCase()
    {
        m_alexey.reset();
        m_app.stop();
    }

    void init()
    {
        m_app.server()->clearFaults();
        rest()->reset();
        m_app.server()->clearRequests();
        m_app.clearSnackBars();
        app::appContainer().invalidate(myChatChannelsProvider);
        QVERIFY(openHub());
    }

    void cleanup()
    {
        m_app.server()->clearFaults();
        restoreNotifyDefaults();
        m_app.router()->go(QStringLiteral("/home"));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/home"));
        (void)m_app.waitForRest();
    }

    // The page as it opens: the invitation in the notifications block, the meeting rooms badged
    // with it, no call badge, the general chat and Мария's channels in the list's order.
    void showsChannelsAndTheInvitation()
    {
        QCOMPARE(m_app.textOf(QStringLiteral("chatHubTitle")), QStringLiteral("Lirrel-М"));
        // In the order of the channel procedure's answer (the stand-in's table order), not sorted.
        QCOMPARE(channelTitles(),
                 (QStringList{QStringLiteral("Штаб ралли / Группа"), QStringLiteral("Смирнов Алексей / Личный чат"),
                              QStringLiteral("Трофи-рейд Караганда / Группа")}));
        QTRY_VERIFY(m_app.item(QStringLiteral("chatHubInvite_0")));
        QCOMPARE(m_app.item(QStringLiteral("chatHubInvite_0"))->property("title").toString(),
                 QStringLiteral("Переговорная «Штаб»"));
        QCOMPARE(m_app.textOf(QStringLiteral("chatHubNoticesHeading")), QStringLiteral("Уведомления"));
        QVERIFY(!m_app.item(QStringLiteral("chatHubRingingCall")));
        QCOMPARE(badge(QStringLiteral("chatHubMeetings")), QStringLiteral("1"));
        QCOMPARE(badge(QStringLiteral("chatHubCalls")), QString());
        QCOMPARE(badge(QStringLiteral("chatHubDirectChats")), QString());
        QVERIFY2(m_app.checkLayout(QStringLiteral("chatHubScreen")), qPrintable(m_app.error()));
        shot(QStringLiteral("page"));

        // The invitation card and the meeting rooms button with one invitation open its booking.
        QVERIFY2(m_app.click(QStringLiteral("chatHubInvite_0")), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/meetings/booking/") + kInvitedBooking);
        QVERIFY(openHub());
        QTRY_COMPARE(badge(QStringLiteral("chatHubMeetings")), QStringLiteral("1"));
        QVERIFY2(m_app.click(QStringLiteral("chatHubMeetings")), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/meetings/booking/") + kInvitedBooking);

        // The general chat.
        QVERIFY(openHub());
        QVERIFY2(m_app.click(QStringLiteral("chatHubGeneralChat")), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/chat/channel"));
    }

    // Twelve invitations show 12 (no cap) and the meeting rooms button opens the list of rooms.
    void badgesCountWithoutCap()
    {
        auto *meetings = standin::MeetingsModule::of(m_app.server());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 11; ++i) {
            const QJsonObject booking =
                meetings->addBooking(kBriefingRoom, kAlexey, now.addSecs(-60), now.addSecs(1800 + i));
            QVERIFY(meetings->setSeat(booking.value(QStringLiteral("id")).toString(), 1, QStringLiteral("invited"),
                                      kMaria));
        }
        QTRY_COMPARE_WITH_TIMEOUT(badge(QStringLiteral("chatHubMeetings")), QStringLiteral("12"), 10000);
        // The invitations scroll in their own list; the last card is made once wheeled to.
        QQuickItem *invites = m_app.item(QStringLiteral("chatHubInvites"));
        QVERIFY(invites);
        QTRY_COMPARE(invites->property("count").toInt(), 12);
        QVERIFY(invites->height() < 12 * 64);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (!m_app.item(QStringLiteral("chatHubInvite_11")))
                    m_app.wheel(invites, 2);
                return m_app.item(QStringLiteral("chatHubInvite_11")) != nullptr;
            }(),
            10000);
        shot(QStringLiteral("invitations_scrolled"));
        QVERIFY2(m_app.click(QStringLiteral("chatHubMeetings")), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/meetings"));
    }

    // A rooms answer naming Мария in 78,643 seats (24 MB): the hub holds a bounded list of
    // invitations in its own scrolling list, makes only the cards in sight, and the window keeps
    // answering while the answer is read again and again.
    void aHugeInvitationListKeepsTheWindowAnswering()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QJsonArray participations;
        for (int i = 0; i < 78'643; ++i) {
            const QString booking = QStringLiteral("6b100000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            participations.append(QJsonObject{
                {QStringLiteral("state"), QStringLiteral("invited")},
                {QStringLiteral("booking_id"), booking},
                {QStringLiteral("seat_index"), 1},
                {QStringLiteral("user_id"), kMaria},
                {QStringLiteral("meeting_bookings"),
                 QJsonObject{{QStringLiteral("id"), booking},
                             {QStringLiteral("room_id"), kBriefingRoom},
                             {QStringLiteral("starts_at"), now.toString(Qt::ISODate)},
                             {QStringLiteral("ends_at"), now.addSecs(1800).toString(Qt::ISODate)},
                             {QStringLiteral("meeting_rooms"),
                              QJsonObject{{QStringLiteral("id"), kBriefingRoom},
                                          {QStringLiteral("title"), QStringLiteral("Зал брифингов %1").arg(i)}}}}}});
        }
        standin::Fault huge;
        huge.method = "GET";
        huge.pathPrefix = QStringLiteral("/api/meetings/v1/rooms");
        huge.status = 200;
        huge.body = QJsonDocument(QJsonObject{{QStringLiteral("rooms"), QJsonArray()},
                                              {QStringLiteral("my_participations"), participations},
                                              {QStringLiteral("active_bookings"), QJsonArray()}})
                        .toJson(QJsonDocument::Compact);
        participations = QJsonArray();
        m_app.server()->setFault(huge);

        testing::WindowPauseMeter meter;
        QTRY_COMPARE_WITH_TIMEOUT(badge(QStringLiteral("chatHubMeetings")), QStringLiteral("100"), 30000);
        // Two more reads of the answer: the counters refresh one at a time, so the third read
        // asked for after this one means the two before it have been taken in.
        const auto reads = [this] {
            return m_app.server()->requests("GET", QStringLiteral("/api/meetings/v1/rooms")).size();
        };
        const qsizetype readsBefore = reads();
        QTRY_VERIFY_WITH_TIMEOUT(reads() >= readsBefore + 3, 60000);
        meter.stop();
        const qint64 longest = meter.longestMs();
        qInfo("the longest pause of the window was %lld ms", longest);
        // A few hundred milliseconds on an idle machine (reading 24 MB, served from this same
        // thread), 6 s seen with every core busy several times over; the cards took minutes and
        // gigabytes. The count of cards made, below, is the exact check.
        QVERIFY2(longest < 20000, qPrintable(QStringLiteral("paused %1 ms").arg(longest)));
        QCOMPARE(hub()->meetingInviteCount(), 100);
        int made = 0;
        for (int i = 0; i < 100; ++i)
            made += m_app.item(QStringLiteral("chatHubInvite_%1").arg(i)) ? 1 : 0;
        QVERIFY2(made > 0 && made < 20, qPrintable(QString::number(made)));
        QCOMPARE(m_app.item(QStringLiteral("chatHubInvite_0"))->property("title").toString(),
                 QStringLiteral("Зал брифингов 0"));
        // The pointer rests on the title, away from the buttons' tool tips.
        QTest::mouseMove(m_app.window(), QPoint(m_app.window()->width() / 2, 20));
        QTRY_VERIFY2(m_app.checkLayout(QStringLiteral("chatHubScreen")), qPrintable(m_app.error()));
        shot(QStringLiteral("many_invitations"));
        m_app.server()->clearFaults();
        QTRY_COMPARE_WITH_TIMEOUT(badge(QStringLiteral("chatHubMeetings")), QStringLiteral("1"), 15000);
    }

    // "Личный чат": the picker lists everybody but Мария, searches 400 ms after the last
    // keystroke (two quick keystrokes search once), and the chosen member's direct chat opens in
    // its new default branch titled with the picker's label; the hub then lists it.
    void createsADirectChat()
    {
        QVERIFY2(m_app.click(QStringLiteral("chatHubNewDirect")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("chatHubPeerPickerRow_0")));
        QCOMPARE(m_app.textOf(QStringLiteral("chatHubPeerPickerTitle")), QStringLiteral("Личный чат"));
        QStringList listed;
        for (int i = 0; m_app.item(QStringLiteral("chatHubPeerPickerRow_%1").arg(i)); ++i)
            listed.append(m_app.item(QStringLiteral("chatHubPeerPickerRow_%1").arg(i))->property("title").toString());
        QVERIFY(!listed.contains(QStringLiteral("Иванова Мария")));
        QVERIFY(listed.contains(QStringLiteral("Попова Екатерина")));
        QVERIFY2(m_app.checkLayout(QStringLiteral("chatHubPeerPicker")), qPrintable(m_app.error()));
        shot(QStringLiteral("peer_picker"));

        const int before = searches();
        QVERIFY2(m_app.type(QStringLiteral("chatHubPeerPickerField"), QStringLiteral("по")), qPrintable(m_app.error()));
        QTest::qWait(150); // within the search's pause after typing, nothing is asked yet
        QCOMPARE(searches(), before);
        QTRY_COMPARE(searches(), before + 1);
        QCOMPARE(m_app.server()->requests("GET", kUsers).last().queryValue(QStringLiteral("q")), QStringLiteral("по"));
        QTest::qWait(600); // a while in which the same text is not searched again
        QCOMPARE(searches(), before + 1);
        QTRY_VERIFY(m_app.item(QStringLiteral("chatHubPeerPickerRow_0"))
                    && !m_app.item(QStringLiteral("chatHubPeerPickerRow_1")));
        QCOMPARE(m_app.item(QStringLiteral("chatHubPeerPickerRow_0"))->property("title").toString(),
                 QStringLiteral("Попова Екатерина"));

        QVERIFY2(m_app.click(QStringLiteral("chatHubPeerPickerRow_0")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.router()->location().startsWith(QStringLiteral("/chat/channel/")));
        const QUrl location(m_app.router()->location());
        const QUrlQuery query(location);
        QCOMPARE(query.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded), QStringLiteral("Попова Екатерина"));
        QCOMPARE(query.queryItemValue(QStringLiteral("branch")), QStringLiteral("1"));
        const QJsonObject branch = channelRow(location.path().section(QLatin1Char('/'), 3));
        QCOMPARE(branch.value(QStringLiteral("channel_type")).toString(), QStringLiteral("branch"));
        QCOMPARE(branch.value(QStringLiteral("branch_topic")).toString(), QStringLiteral("Общение"));
        const QJsonObject direct = channelRow(branch.value(QStringLiteral("parent_channel_id")).toString());
        QCOMPARE(direct.value(QStringLiteral("direct_pair_key")).toString(), kMaria + QLatin1Char('|') + kEkaterina);

        QVERIFY(openHub());
        QTRY_VERIFY(channelTitles().contains(QStringLiteral("Попова Екатерина / Личный чат")));
    }

    // "Группа": the name, then members ticked across two searches; "Готово" creates the group of
    // Мария and both, which opens by its bare channel path. Dismissing the member picker instead
    // says to choose at least one member, and nothing is made.
    void createsAGroupChat()
    {
        QVERIFY2(m_app.click(QStringLiteral("chatHubNewGroup")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("chatHubNewChatName")));
        QCOMPARE(m_app.textOf(QStringLiteral("dialogTitle")), QStringLiteral("Новый чат"));
        QVERIFY2(m_app.checkLayout(QStringLiteral("chatHubNewChatDialog")), qPrintable(m_app.error()));
        QVERIFY2(m_app.type(QStringLiteral("chatHubNewChatName"), QStringLiteral("Ночной этап")),
                 qPrintable(m_app.error()));
        QVERIFY2(m_app.click(QStringLiteral("dialogAccept")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("chatHubMemberPickerRow_0")));
        QCOMPARE(m_app.textOf(QStringLiteral("chatHubMemberPickerTitle")), QStringLiteral("Участники чата"));

        QVERIFY2(m_app.type(QStringLiteral("chatHubMemberPickerField"), QStringLiteral("ольга")),
                 qPrintable(m_app.error()));
        m_app.keyClick(Qt::Key_Return);
        QTRY_VERIFY(m_app.item(QStringLiteral("chatHubMemberPickerRow_0"))
                    && !m_app.item(QStringLiteral("chatHubMemberPickerRow_1"))
                    && m_app.labelOf(QStringLiteral("chatHubMemberPickerRow_0")) == QStringLiteral("Морозова Ольга"));
        QVERIFY2(m_app.click(QStringLiteral("chatHubMemberPickerRow_0")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("chatHubMemberPickerRow_0"))->property("checked").toBool());
        QVERIFY2(m_app.type(QStringLiteral("chatHubMemberPickerField"), QStringLiteral("никого")),
                 qPrintable(m_app.error()));
        m_app.keyClick(Qt::Key_Return);
        QTRY_VERIFY(m_app.item(QStringLiteral("chatHubMemberPickerMessage")));
        QCOMPARE(m_app.textOf(QStringLiteral("chatHubMemberPickerMessage")), QStringLiteral("Никого не найдено"));
        QVERIFY2(m_app.type(QStringLiteral("chatHubMemberPickerField"), QStringLiteral("лебедев")),
                 qPrintable(m_app.error()));
        m_app.keyClick(Qt::Key_Return);
        QTRY_VERIFY(m_app.item(QStringLiteral("chatHubMemberPickerRow_0"))
                    && m_app.labelOf(QStringLiteral("chatHubMemberPickerRow_0")) == QStringLiteral("Лебедев Игорь"));
        QVERIFY(!m_app.item(QStringLiteral("chatHubMemberPickerRow_0"))->property("checked").toBool());
        QVERIFY2(m_app.click(QStringLiteral("chatHubMemberPickerRow_0")), qPrintable(m_app.error()));
        QVERIFY2(m_app.checkLayout(QStringLiteral("chatHubMemberPicker")), qPrintable(m_app.error()));
        shot(QStringLiteral("member_picker"));
        QVERIFY2(m_app.click(QStringLiteral("chatHubMemberPickerDone")), qPrintable(m_app.error()));

        QTRY_VERIFY(m_app.router()->location().startsWith(QStringLiteral("/chat/channel/")));
        const QString location = m_app.router()->location();
        QVERIFY2(!location.contains(QLatin1Char('?')), qPrintable(location));
        const QString id = location.section(QLatin1Char('/'), 3);
        QCOMPARE(channelRow(id).value(QStringLiteral("title")).toString(), QStringLiteral("Ночной этап"));
        QCOMPARE(channelRow(id).value(QStringLiteral("channel_type")).toString(), QStringLiteral("group"));
        QStringList expected{kMaria, kOlga, kIgor};
        expected.sort();
        QCOMPARE(membersOf(id), expected);

        // Dismissed without members: nothing is made.
        QVERIFY(openHub());
        const int channels = int(rest()->rows(QStringLiteral("chat_channels")).size());
        QVERIFY2(m_app.click(QStringLiteral("chatHubNewGroup")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("chatHubNewChatName")));
        QVERIFY2(m_app.click(QStringLiteral("dialogAccept")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("chatHubMemberPickerRow_0")));
        m_app.keyClick(Qt::Key_Escape);
        QTRY_COMPARE(m_app.snackBar(),
                     QStringLiteral("Выберите хотя бы одного участника: поиск → галочки → «Готово»."));
        QCOMPARE(int(rest()->rows(QStringLiteral("chat_channels")).size()), channels);
    }

    // "Личные чаты" with the one direct chat opens its default branch titled with its label; with
    // two it lists them in a sheet, and a tap opens that chat.
    void directChatsButton()
    {
        QVERIFY2(m_app.click(QStringLiteral("chatHubDirectChats")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.router()->location().startsWith(QStringLiteral("/chat/channel/") + kBranchTalk));
        QCOMPARE(
            QUrlQuery(QUrl(m_app.router()->location())).queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded),
            QStringLiteral("Смирнов Алексей"));

        // A second direct chat, made by Екатерина.
        rest()->insertRow(
            QStringLiteral("chat_channels"),
            QJsonObject{{QStringLiteral("id"), QStringLiteral("7a000000-0000-4000-8000-0000000000e1")},
                        {QStringLiteral("title"), QStringLiteral("Личный чат")},
                        {QStringLiteral("slug"), QStringLiteral("dir-test-e")},
                        {QStringLiteral("channel_type"), QStringLiteral("direct")},
                        {QStringLiteral("is_public"), false},
                        {QStringLiteral("direct_pair_key"), kMaria + QLatin1Char('|') + kEkaterina},
                        {QStringLiteral("created_by"), kEkaterina},
                        {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
        for (const QString &member : {kMaria, kEkaterina})
            rest()->insertRow(
                QStringLiteral("chat_channel_members"),
                QJsonObject{{QStringLiteral("channel_id"), QStringLiteral("7a000000-0000-4000-8000-0000000000e1")},
                            {QStringLiteral("user_id"), member}});
        app::appContainer().invalidate(myChatChannelsProvider);
        QVERIFY(openHub());
        QTRY_VERIFY(channelTitles().contains(QStringLiteral("Попова Екатерина / Личный чат")));
        QVERIFY2(m_app.click(QStringLiteral("chatHubDirectChats")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("chatHubDirectChatsRow_1")));
        QVERIFY2(m_app.checkLayout(QStringLiteral("chatHubDirectChatsSheet")), qPrintable(m_app.error()));
        QStringList titles{m_app.item(QStringLiteral("chatHubDirectChatsRow_0"))->property("title").toString(),
                           m_app.item(QStringLiteral("chatHubDirectChatsRow_1"))->property("title").toString()};
        const int ekaterina = titles.indexOf(QStringLiteral("Попова Екатерина"));
        QVERIFY(ekaterina >= 0);
        QVERIFY2(m_app.click(QStringLiteral("chatHubDirectChatsRow_%1").arg(ekaterina)), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.router()->location().startsWith(QStringLiteral("/chat/channel/")));
        const QJsonObject branch = channelRow(QUrl(m_app.router()->location()).path().section(QLatin1Char('/'), 3));
        QCOMPARE(branch.value(QStringLiteral("parent_channel_id")).toString(),
                 QStringLiteral("7a000000-0000-4000-8000-0000000000e1"));
        QCOMPARE(branch.value(QStringLiteral("branch_topic")).toString(), QStringLiteral("Общение"));
    }

    // A group of Мария's asks first: "Отмена" keeps it, "Удалить" deletes it and the list follows.
    void deletesAfterConfirmation()
    {
        const QStringList titles = channelTitles();
        const int row = int(titles.indexOf(QStringLiteral("Трофи-рейд Караганда / Группа")));
        QVERIFY(row >= 0);
        const QString button = QStringLiteral("chatHubChannel_%1Delete").arg(row);
        QVERIFY2(m_app.click(button), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("routerDialogText")));
        QCOMPARE(m_app.textOf(QStringLiteral("routerDialogTitle")), QStringLiteral("Удалить чат?"));
        QCOMPARE(m_app.textOf(QStringLiteral("routerDialogText")),
                 QStringLiteral("Группа «Трофи-рейд Караганда» будет удалена без восстановления."));
        shot(QStringLiteral("delete_dialog"));
        QVERIFY2(m_app.click(QStringLiteral("routerDialogAction_0")), qPrintable(m_app.error()));
        QTRY_VERIFY(!m_app.item(QStringLiteral("routerDialogText")));
        QVERIFY(!channelRow(kTrophyGroup).isEmpty());

        QVERIFY2(m_app.click(button), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("routerDialogAction_1")));
        QVERIFY2(m_app.click(QStringLiteral("routerDialogAction_1")), qPrintable(m_app.error()));
        QTRY_VERIFY(channelRow(kTrophyGroup).isEmpty());
        QTRY_COMPARE(channelTitles().size(), 2);
        QVERIFY(!channelTitles().contains(QStringLiteral("Трофи-рейд Караганда / Группа")));

        // A group someone else made is refused by the back end; the reason is shown.
        const int staff = int(channelTitles().indexOf(QStringLiteral("Штаб ралли / Группа")));
        QVERIFY(staff >= 0);
        QVERIFY2(m_app.click(QStringLiteral("chatHubChannel_%1Delete").arg(staff)), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("routerDialogAction_1")));
        QVERIFY2(m_app.click(QStringLiteral("routerDialogAction_1")), qPrintable(m_app.error()));
        QTRY_VERIFY(!m_app.snackBar().isEmpty());
        QVERIFY(!channelRow(kStaffGroup).isEmpty());
    }

    // Алексей rings: the call card with both buttons and the call badge appear; "Принять"
    // answers through the calls API once and the in-call page joins the room.
    void acceptsARingingCallFromTheHub()
    {
        const QString id = alexeyRings();
        QVERIFY(!id.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("chatHubAcceptCall")), 10000);
        QCOMPARE(m_app.item(QStringLiteral("chatHubRingingCall"))->property("title").toString(),
                 QStringLiteral("Входящий звонок"));
        QCOMPARE(badge(QStringLiteral("chatHubCalls")), QStringLiteral("1"));
        QCOMPARE(hub()->ringingCallId(), id);
        QVERIFY2(m_app.checkLayout(QStringLiteral("chatHubScreen")), qPrintable(m_app.error()));
        shot(QStringLiteral("ringing"));

        m_app.server()->clearRequests();
        QVERIFY2(m_app.click(QStringLiteral("chatHubAcceptCall")), qPrintable(m_app.error()));
        QVERIFY(!m_app.click(QStringLiteral("chatHubAcceptCall"))); // off while the answer runs
        QVERIFY(m_app.settledScreen(QStringLiteral("voiceCallScreen")));
        QCOMPARE(
            m_app.server()->requests("POST", QStringLiteral("/api/calls/v1/") + id + QStringLiteral("/accept")).size(),
            1);
        QTRY_COMPARE(calls()->call(id).value(QStringLiteral("state")).toString(), QStringLiteral("accepted"));
        QTRY_VERIFY(m_rooms->last() && m_rooms->last()->hasLocalParticipant());
        QVERIFY2(m_app.click(QStringLiteral("voiceCallEndButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallScreen")));
        QTRY_VERIFY(!m_app.item(QStringLiteral("chatHubRingingCall")));
        QCOMPARE(badge(QStringLiteral("chatHubCalls")), QString());
    }

    // "Отклонить" rejects the call on the server; the card and the badge go, no call page opens.
    void rejectsARingingCallFromTheHub()
    {
        const QString id = alexeyRings(true);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("chatHubRejectCall")), 10000);
        QVERIFY2(m_app.click(QStringLiteral("chatHubRejectCall")), qPrintable(m_app.error()));
        QTRY_COMPARE(calls()->call(id).value(QStringLiteral("state")).toString(), QStringLiteral("rejected"));
        QTRY_VERIFY(!m_app.item(QStringLiteral("chatHubRingingCall")));
        QTRY_COMPARE(badge(QStringLiteral("chatHubCalls")), QString());
        QVERIFY(!m_app.item(QStringLiteral("chatHubNotices")) || m_app.item(QStringLiteral("chatHubInvite_0")));
        QVERIFY(!m_app.item(QStringLiteral("voiceCallScreen")));
    }

    // "Звонки" opens the member list while nothing rings; while a call rings, it and the call card
    // present that call on the incoming-call page.
    void callsEntryPresentsTheRingingCall()
    {
        QVERIFY2(m_app.click(QStringLiteral("chatHubCalls")), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/voice/contacts"));
        QVERIFY(openHub());

        const QString id = alexeyRings();
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("chatHubRingingCall")), 10000);
        setCallMode(lirrel::LirrelIncomingCallNotifyMode::ring);
        QVERIFY2(m_app.click(QStringLiteral("chatHubCalls")), qPrintable(m_app.error()));
        QTRY_COMPARE(topPageScreen(), QStringLiteral("IncomingCallScreen"));
        const auto pipeline = app::appContainer().read(voice_calls::incomingCallPipelineProvider);
        QCOMPARE(pipeline->coordinator().presentingCallId(), std::optional<QString>(id));
        router::AppNavigation::processRootNavigator()->pages()->remove(
            router::AppNavigation::processRootNavigator()->pages()->top());
        QTRY_VERIFY(!pipeline->coordinator().isPresenting());
        QVERIFY(m_app.transitionsSettled() || QTest::qWaitFor([this] { return m_app.transitionsSettled(); }, 3000));
        QVERIFY2(m_app.click(QStringLiteral("chatHubRingingCall")), qPrintable(m_app.error()));
        QTRY_COMPARE(topPageScreen(), QStringLiteral("IncomingCallScreen"));
        router::AppNavigation::processRootNavigator()->pages()->remove(
            router::AppNavigation::processRootNavigator()->pages()->top());
        await(pipeline->launch().rejectCallById(id));
    }

    // The Lirrel settings sheet shows the stored choices; each tap writes its group at once and
    // the rest stay: nicknames retitle the direct chat in the list, the two call groups change
    // apart. The choices are in the preference store (they survive a relaunch).
    void settingsSheetWritesEachChoice()
    {
        QVERIFY2(m_app.click(QStringLiteral("chatHubSettings")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("lirrelSettingsFullName")));
        QCOMPARE(m_app.textOf(QStringLiteral("lirrelSettingsTitle")), QStringLiteral("Настройки «Lirrel-М»"));
        const QStringList selected{QStringLiteral("FullName"),
                                   QStringLiteral("ChatListBadgeAndPush"),
                                   QStringLiteral("ChatMessageNotInChat"),
                                   QStringLiteral("AudioRing"),
                                   QStringLiteral("VideoRing"),
                                   QStringLiteral("MeetingPush")};
        // The sheet's choices come in with its stored settings: each is waited for, not assumed,
        // and a row below the list's fold is scrolled to, as a person would.
        for (const QString &name : selected)
            QTRY_VERIFY2_WITH_TIMEOUT(settingsRowChecked(name), qPrintable(name), 15000);
        QQuickItem *settingsList = m_app.item(QStringLiteral("lirrelSettingsList"));
        QVERIFY(settingsList);
        m_app.wheel(settingsList, -20);
        QTRY_VERIFY(m_app.item(QStringLiteral("lirrelSettingsNickname")));
        QVERIFY(!m_app.item(QStringLiteral("lirrelSettingsNickname"))->property("checked").toBool());
        QVERIFY2(m_app.checkLayout(QStringLiteral("lirrelSettingsSheet")), qPrintable(m_app.error()));
        shot(QStringLiteral("settings"));

        // The same choice again changes nothing: the list is not read again.
        const int lists =
            int(m_app.server()->requests("POST", QStringLiteral("/supabase/rest/v1/rpc/chat_list_my_channels")).size());
        QVERIFY2(m_app.click(QStringLiteral("lirrelSettingsFullName")), qPrintable(m_app.error()));
        QTest::qWait(300); // a while in which the list may not be read again
        QCOMPARE(
            int(m_app.server()->requests("POST", QStringLiteral("/supabase/rest/v1/rpc/chat_list_my_channels")).size()),
            lists);

        QVERIFY2(m_app.click(QStringLiteral("lirrelSettingsNickname")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("lirrelSettingsNickname"))->property("checked").toBool());
        QVERIFY(!m_app.item(QStringLiteral("lirrelSettingsFullName"))->property("checked").toBool());
        QTRY_COMPARE(m_app.preferences()->getString(lirrel::kLirrelDisplayNameModeKey),
                     std::optional<QString>(QStringLiteral("nickname")));

        // A choice writes its own group's key and no other.
        const auto storedOthers = [this] {
            QList<std::optional<QString>> out;
            for (const QString &key : {lirrel::LirrelNotifyKeys::chatList, lirrel::LirrelNotifyKeys::chatMessage,
                                       lirrel::LirrelNotifyKeys::incomingVideo, lirrel::LirrelNotifyKeys::meetingInvite,
                                       lirrel::kLirrelDisplayNameModeKey})
                out.append(m_app.preferences()->getString(key));
            return out;
        };
        const QList<std::optional<QString>> othersBefore = storedOthers();
        QVERIFY2(m_app.click(QStringLiteral("lirrelSettingsAudioNotifyOnly")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("lirrelSettingsAudioNotifyOnly"))->property("checked").toBool());
        QVERIFY(m_app.item(QStringLiteral("lirrelSettingsVideoRing"))->property("checked").toBool());
        QTRY_COMPARE(m_app.preferences()->getString(lirrel::LirrelNotifyKeys::incomingAudio),
                     std::optional<QString>(QStringLiteral("notifyOnly")));
        QCOMPARE(storedOthers(), othersBefore);
        QVERIFY2(m_app.click(QStringLiteral("lirrelSettingsMeetingInApp")), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.preferences()->getString(lirrel::LirrelNotifyKeys::meetingInvite),
                     std::optional<QString>(QStringLiteral("inApp")));
        shot(QStringLiteral("settings_changed"));

        // The handle drags the sheet taller, up to 95 % of the window.
        QQuickItem *handle = m_app.item(QStringLiteral("lirrelSettingsHandle"));
        QVERIFY(handle);
        const qreal windowHeight = m_app.window()->height();
        const qreal top = handle->mapToScene(QPointF(0, 0)).y();
        QVERIFY2(qAbs(top - windowHeight * 0.18) < 4, qPrintable(QString::number(top)));
        const QPointF grip = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2));
        m_app.drag(grip, grip - QPointF(0, 120));
        QTRY_VERIFY(handle->mapToScene(QPointF(0, 0)).y() < top - 80);
        const QPointF higher = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2));
        m_app.drag(higher, QPointF(higher.x(), 2));
        QTRY_VERIFY(qAbs(handle->mapToScene(QPointF(0, 0)).y() - windowHeight * 0.05) < 4);

        m_app.keyClick(Qt::Key_Escape);
        QTRY_VERIFY(!m_app.item(QStringLiteral("lirrelSettingsTitle")));
        QTRY_VERIFY(channelTitles().contains(QStringLiteral("smirnov4x4 / Личный чат")));

        // Back to the defaults for the other cases.
        app::appContainer()
            .read(lirrel::lirrelDisplayNameModeProvider)
            ->setDisplayNameMode(lirrel::LirrelDisplayNameMode::fullName);
        restoreNotifyDefaults();
        QTRY_VERIFY(channelTitles().contains(QStringLiteral("Смирнов Алексей / Личный чат")));
    }

    // Leaving a group's conversation by its back arrow while Алексей's message waits unread in
    // the general chat: the closing screen keeps its own channel to the end, the general chat is
    // neither read nor marked read, and the counters still hold the message.
    void leavingAChannelLeavesTheGeneralChatUnread()
    {
        QTRY_VERIFY(m_app.item(QStringLiteral("chatHubChannel_0")));
        QCOMPARE(m_app.item(QStringLiteral("chatHubChannel_0"))->property("title").toString(),
                 QStringLiteral("Штаб ралли"));
        QVERIFY2(m_app.click(QStringLiteral("chatHubChannel_0")), qPrintable(m_app.error()));
        QVERIFY(m_app.settledScreen(QStringLiteral("chatChannelScreen")));
        QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("chatChannelTitle")), QStringLiteral("Штаб ралли"),
                                  15000);
        // The conversation has read its rows and joined its feeds before the message comes.
        QTRY_VERIFY_WITH_TIMEOUT(channelShown(), 15000);
        const QString waiting =
            rest()
                ->insertRow(QStringLiteral("chat_messages"),
                            QJsonObject{{"channel_id", kGeneral},
                                        {"user_id", kAlexey},
                                        {"body", QStringLiteral("Кто едет в субботу?")},
                                        {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                                        {"hidden_for", QJsonArray{}}})
                .value(QStringLiteral("id"))
                .toString();
        const qsizetype before = m_app.server()->requests().size();

        QVERIFY2(m_app.click(QStringLiteral("chatChannelBackArrow")), qPrintable(m_app.error()));
        QVERIFY(m_app.settledScreen(QStringLiteral("chatHubScreen")));
        // The counters read again after the conversation was left; they still count the message.
        const auto counted = [this, before] {
            const auto all = m_app.server()->requests();
            for (qsizetype i = before; i < all.size(); ++i)
                if (all.at(i).path.endsWith(QStringLiteral("/rpc/chat_count_unread_messages")))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(counted(), 10000);
        QTest::qWait(1000); // a while in which a screen would have read the general chat
        QTRY_VERIFY(app::appContainer().read(hub::hubNotificationsProvider)->chatMessageBadgeCount() >= 1);
        // Nothing but the counters' own look at the new message (whether Мария is a member of its
        // channel, its title) names the general chat: no screen finds, prepares, reads or marks it.
        const auto all = m_app.server()->requests();
        QStringList reads;
        for (qsizetype i = before; i < all.size(); ++i) {
            const auto &r = all.at(i);
            const QString what =
                QString::fromUtf8(r.method) + u' ' + r.path + u'?' + r.rawQuery + u' ' + QString::fromUtf8(r.body);
            const bool counters = r.path.endsWith(QStringLiteral("/rpc/chat_user_is_channel_member"))
                                  || (r.method == "GET" && r.path.endsWith(QStringLiteral("/chat_channels"))
                                      && r.rawQuery.contains(QStringLiteral("id=eq.") + kGeneral));
            if (!counters && (what.contains(kGeneral) || what.contains(QStringLiteral("slug=eq.general"))))
                reads << what;
        }
        QVERIFY2(reads.isEmpty(), qPrintable(reads.join(u'\n')));
        for (const QJsonValue &v : rest()->rows(QStringLiteral("chat_message_receipts")))
            QVERIFY2(v.toObject().value(QStringLiteral("message_id")).toString() != waiting
                         || v.toObject().value(QStringLiteral("read_at")).isNull(),
                     "the waiting message was marked read");
        shot(QStringLiteral("left_channel"));
    }

    // A pull on the list reads it again; the list stays on screen meanwhile and after a failure.
    void pullToRefreshKeepsTheList()
    {
        const auto procedure = QStringLiteral("/supabase/rest/v1/rpc/chat_list_my_channels");
        const int before = int(m_app.server()->requests("POST", procedure).size());
        QVERIFY2(m_app.pullDown(QStringLiteral("chatHubList")), qPrintable(m_app.error()));
        QTRY_VERIFY(int(m_app.server()->requests("POST", procedure).size()) > before);
        QTRY_VERIFY(!hub()->pullRefreshing());

        standin::Fault fault;
        fault.pathPrefix = QStringLiteral("/supabase/rest/v1/");
        fault.status = 500;
        m_app.server()->setFault(fault);
        QVERIFY2(m_app.pullDown(QStringLiteral("chatHubList")), qPrintable(m_app.error()));
        QTRY_VERIFY_WITH_TIMEOUT(!hub()->pullRefreshing(), 25000);
        QCOMPARE(channelTitles().size(), 3);
        QVERIFY(!m_app.item(QStringLiteral("chatHubChannelsError")));
    }

    // A group chat's call buttons ask whom to call; the member picked is called.
    void groupChatCallButtonsPickTheCallee()
    {
        const int staff = int(channelTitles().indexOf(QStringLiteral("Штаб ралли / Группа")));
        QVERIFY(staff >= 0);
        QVERIFY2(m_app.click(QStringLiteral("chatHubChannel_%1").arg(staff)), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.router()->location(), QStringLiteral("/chat/channel/") + kStaffGroup);
        QVERIFY(m_app.settledScreen(QStringLiteral("chatChannelScreen")));
        QTRY_VERIFY(m_app.item(QStringLiteral("chatMessageInput"))
                    && m_app.item(QStringLiteral("chatMessageInput"))->isEnabled());
        QVERIFY2(m_app.click(QStringLiteral("chatVoiceCallButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceCallUserPickerRow_0")));
        QVERIFY2(m_app.type(QStringLiteral("voiceCallUserPickerField"), QStringLiteral("попова")),
                 qPrintable(m_app.error()));
        m_app.keyClick(Qt::Key_Return);
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceCallUserPickerRow_0"))
                    && !m_app.item(QStringLiteral("voiceCallUserPickerRow_1")));
        QVERIFY2(m_app.click(QStringLiteral("voiceCallUserPickerRow_0")), qPrintable(m_app.error()));
        QVERIFY(m_app.settledScreen(QStringLiteral("voiceCallScreen")));
        const auto starts = m_app.server()->requests("POST", QStringLiteral("/api/calls/v1/start"));
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts.first().json().toObject(),
                 (QJsonObject{{QStringLiteral("callee_id"), kEkaterina}, {QStringLiteral("video"), false}}));
        QVERIFY2(m_app.click(QStringLiteral("voiceCallEndButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallScreen")));
    }
};

VERTA_TEST_CLASS(TstChatHubScreen)
#include "tst_chat_hub_screen.moc"
