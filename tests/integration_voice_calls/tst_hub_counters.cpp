/*
 * Checks that the hub's counters follow rows written behind the client's back, by reading them at
 * attach, through realtime feeds, and on a refresh asked for directly or through the hook. init()
 * restores the demo data and builds fresh stores and a signed-in client; a test may then plant
 * rows or faults before attachFor() builds the hub from those parts and attaches it. Counts arrive
 * asynchronously, so tests wait for a positive sign before they trust a zero. cleanup() takes the
 * hub down before the client it points to.
 */
#include <QtTest>

#include "await_task.h"
#include "calls_fixture.h"
#include "core/push/hub_refresh_hook.h"
#include "features/hub/data/hub_notifications_provider.h"
#include "features/lirrel/data/lirrel_chat_notifications.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "features/meetings/data/meetings_api_client.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "platform/prefs/preference_store.h"
#include "platform/state/provider_container.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/postgrest.h"
#include "realtime_module.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

using namespace verta;
using namespace verta::hub;
using namespace verta::testing;

namespace {

const QString kGeneralChat = QStringLiteral("7a000000-0000-4000-8000-000000000001");
// The demo data hold one open invitation for the member, on seat 1 of this booking, so a plain
// attach settles at an invitation count of 1.
const QString kDemoBooking = QStringLiteral("6b000000-0000-4000-8000-000000000001");
const QString kForeignChannel = QStringLiteral("7a000000-0000-4000-8000-0000000000f1"); // Алексей, Дмитрий

// Local notifications that only record what they were asked to show.
class RecordingNotifications final : public notifications::LocalNotifications {
public:
    // Grows by one for each show(), so its size tells how many times a message was notified,
    // repeats included.
    QList<notifications::LocalNotification> shown;
    QCoro::Task<void> initialize() override { co_return; }
    QCoro::Task<void> show(notifications::LocalNotification n) override
    {
        shown.append(n);
        co_return;
    }
    QCoro::Task<void> cancel(int) override { co_return; }
};

} // namespace

// The hub counters of Мария against the stand-in's tables, procedures, meetings API and realtime
// feeds. The poll is set far out, so every change below arrives through a feed.
class TstHubCounters : public QObject {
    Q_OBJECT

    CallsStandin m_standin;
    QTemporaryDir m_dir;
    // The hub's dependencies hold this client as a raw pointer, so it has to outlive both m_hub
    // and m_container.
    std::unique_ptr<supabase::SupabaseClient> m_maria;
    std::shared_ptr<prefs::PreferenceStore> m_prefs;
    std::shared_ptr<RecordingNotifications> m_notifications;
    std::shared_ptr<lirrel::LirrelActiveChat> m_active;
    std::shared_ptr<voice_calls::VoiceCallActiveSession> m_calls;
    std::shared_ptr<push::HubRefreshHook> m_hook;
    std::unique_ptr<state::ProviderContainer> m_container;
    std::shared_ptr<HubCounters> m_hub;

    // Returns a copy of the state at this moment; a waiting check has to call it again on each try
    // to see a change.
    HubNotificationsState counters() const { return m_hub->counters(); }
    standin::RealtimeModule *realtime() const
    {
        // The cast gives null if something other than the realtime module is mounted at this path;
        // the callers rely on it being there.
        return dynamic_cast<standin::RealtimeModule *>(
            m_standin.server().moduleAt(QStringLiteral("/supabase/realtime/v1")));
    }

    QJsonObject addMessage(const QString &channel, const QString &sender, const QString &body)
    {
        return m_standin.rest().insertRow(
            QStringLiteral("chat_messages"),
            QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                        {QStringLiteral("channel_id"), channel},
                        {QStringLiteral("user_id"), sender},
                        {QStringLiteral("body"), body},
                        {QStringLiteral("hidden_for"), QJsonArray()}});
    }
    int hubChannelsJoined() const
    {
        int n = 0;
        // Both ends of the topic are matched, so channels of other features or of other members do
        // not disturb the count. An attached hub settles at 3 and a detached one at 0.
        for (const auto &c : realtime()->joinedChannels())
            if (c.topic.startsWith(QStringLiteral("realtime:hub-")) && c.topic.endsWith(kMaria))
                ++n;
        return n;
    }
    // Call it once the test's rows, faults and settings are in place if the first read should see
    // them. With the default poll of one hour no test lives long enough to be helped by polling.
    void attachFor(lirrel::LirrelNotifySettings settings = {}, std::chrono::milliseconds poll = std::chrono::hours(1))
    {
        // Saved before the hub attaches, because a later change of settings is not reported by a
        // feed and would wait for the next refresh.
        await(lirrel::saveLirrelNotifySettings(m_prefs, settings));
        HubCountersDeps deps;
        deps.client = m_maria.get();
        deps.preferences = m_prefs;
        const QString site = m_standin.siteUrl();
        // The address is captured by value, so the factory can run later without reaching back
        // into the fixture. Each use builds a new client.
        deps.meetings = [site] { return std::make_shared<const meetings::MeetingsApiClient>(site); };
        deps.calls = m_calls;
        deps.chatNotifications = std::make_shared<lirrel::LirrelChatNotifications>(m_notifications, m_active);
        deps.activeChat = m_active;
        deps.hook = m_hook;
        deps.pollInterval = poll;
        // The override makes the provider build its hub from these dependencies. The container is
        // kept as a member so that it lives as long as the hub read from it.
        m_container = std::make_unique<state::ProviderContainer>(
            std::vector<state::Override>{hubCountersDepsProvider.overrideWithValue(deps)});
        m_hub = m_container->read(hubNotificationsProvider);
        m_hub->attach();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // One server serves the whole class, since starting it is needed once; init() is what
        // separates the tests from each other.
        m_standin.start(this);
    }

    void init()
    {
        // The reset comes first because it brings the demo rows back: emptying the messages before
        // it would be undone.
        m_standin.reset();
        // Мария's unread messages are only those the tests write; a channel she is not in.
        m_standin.rest().setRows(QStringLiteral("chat_messages"), {});
        m_standin.rest().insertRow(QStringLiteral("chat_channels"),
                                   QJsonObject{{QStringLiteral("id"), kForeignChannel},
                                               {QStringLiteral("title"), QStringLiteral("Без Марии")},
                                               {QStringLiteral("kind"), QStringLiteral("group")},
                                               {QStringLiteral("created_by"), kAlexey}});
        // The member under test is left out on purpose, so a message in this channel must neither
        // count nor notify.
        for (const QString &m : {kAlexey, kDmitry})
            m_standin.rest().insertRow(
                QStringLiteral("chat_channel_members"),
                QJsonObject{{QStringLiteral("channel_id"), kForeignChannel}, {QStringLiteral("user_id"), m}});
        // A new file name for each test keeps saved modes and dismissed calls from reaching the
        // next one through the shared directory.
        m_prefs = std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QUuid::createUuid().toString() + ".json"));
        m_notifications = std::make_shared<RecordingNotifications>();
        m_active = std::make_shared<lirrel::LirrelActiveChat>();
        // The null argument leaves the session without a backend. That is enough here, where calls
        // are only entered and dismissed on the device.
        m_calls = std::make_shared<voice_calls::VoiceCallActiveSession>(m_prefs, nullptr);
        m_hook = std::make_shared<push::HubRefreshHook>();
        m_maria = m_standin.signedIn(kMaria);
    }

    void cleanup()
    {
        // The hub is missing when a test stopped before attachFor(). Otherwise it detaches first,
        // then the hub and its container go, and the client they point to goes last.
        if (m_hub)
            m_hub->detach();
        m_hub.reset();
        m_container.reset();
        m_maria.reset();
    }

    void countsWhatWaits()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The booking started 60 seconds ago and runs for another 1200, so it is under way when
        // its invitation is counted.
        const QString second = m_standin.meetings()
                                   .addBooking(QStringLiteral("6d000000-0000-4000-8000-000000000003"), kDmitry,
                                               now.addSecs(-60), now.addSecs(1200))
                                   .value(QStringLiteral("id"))
                                   .toString();
        m_standin.meetings().setSeat(second, 1, QStringLiteral("invited"), kMaria);
        for (int i = 0; i < 5; ++i)
            addMessage(kGeneralChat, kAlexey, QStringLiteral("Сообщение %1").arg(i));
        const QString ringing = m_standin.addCall(kAlexey, kMaria, QStringLiteral("ringing")).value("id").toString();
        m_standin.addCall(kDmitry, kMaria, QStringLiteral("ringing"), 91'000); // too old
        attachFor();
        // The badge is the sum of the parts: 2 invitations, 5 messages and 1 ringing call make 8.
        // The 91-second-old call would have made it 9.
        QTRY_COMPARE_WITH_TIMEOUT(counters().lirrelBadgeCount(), 8, 10000);
        QCOMPARE(counters().meetingInviteCount(), 2);
        // Comparing the first and last entries pins the order as well as the content: the demo
        // booking comes before the one added here.
        QCOMPARE(counters().meetingInvites.first(),
                 (MeetingInviteNotification{kDemoBooking, QStringLiteral("Переговорная «Штаб»")}));
        QCOMPARE(counters().meetingInvites.last(), (MeetingInviteNotification{second, QStringLiteral("Переговорная")}));
        QCOMPARE(counters().ringingCallId, std::optional<QString>(ringing));
        QCOMPARE(counters().chatMessageBadgeCount, 5);
        QVERIFY(!counters().loading);
        QVERIFY(m_hook->isInstalled());

        // A failing rooms read keeps the last counts.
        standin::Fault fault;
        fault.pathPrefix = QStringLiteral("/api/meetings/v1/rooms");
        fault.status = 500;
        m_standin.server().setFault(fault);
        // The refresh is awaited, so the failed answer has been handled by the time the count is
        // compared; without that the old 8 would prove nothing.
        await(m_hub->refresh());
        QCOMPARE(counters().lirrelBadgeCount(), 8);
        QVERIFY(!counters().loading);

        // Screens read the same through the store's properties, and hear a change once.
        QCOMPARE(m_hub->property("lirrelBadgeCount").toInt(), 8);
        QCOMPARE(m_hub->property("meetingInviteCount").toInt(), 2);
        QCOMPARE(m_hub->property("ringingCallCount").toInt(), 1);
        QCOMPARE(m_hub->property("chatMessageBadgeCount").toInt(), 5);
        QSignalSpy changed(m_hub.get(), &HubCounters::changed);
        HubNotificationsState fewer = counters();
        fewer.chatMessageBadgeCount = 1;
        // The second publish carries an equal state and must stay silent, which is why the spy
        // sees one signal for two calls.
        m_hub->publish(fewer);
        m_hub->publish(fewer);
        QCOMPARE(changed.size(), 1);
        // With one message left the sum is 2 invitations, 1 message and 1 call.
        QCOMPARE(m_hub->property("lirrelBadgeCount").toInt(), 4);
    }

    void modesOffAndTheBusyRule()
    {
        lirrel::LirrelNotifySettings settings;
        settings.meetingInvite = lirrel::LirrelMeetingInviteNotifyMode::off;
        settings.chatList = lirrel::LirrelChatListNotifyMode::off;
        // Only video calls are switched off. The audio mode keeps its default, so the voice call
        // below has to ring while the newer video call is passed over.
        settings.incomingVideo = lirrel::LirrelIncomingCallNotifyMode::off;
        addMessage(kGeneralChat, kAlexey, QStringLiteral("раз"));
        QJsonObject video = m_standin.addCall(kAlexey, kMaria, QStringLiteral("ringing"));
        // addCall() writes every row as a voice call, so the kind is changed afterwards.
        m_standin.rest().updateRows(
            QStringLiteral("voice_calls"), [&](const QJsonObject &r) { return r.value("id") == video.value("id"); },
            QJsonObject{{QStringLiteral("call_kind"), QStringLiteral("video")}});
        const QString voice =
            m_standin.addCall(kDmitry, kMaria, QStringLiteral("ringing"), 2000).value("id").toString();
        attachFor(settings);
        QTRY_COMPARE_WITH_TIMEOUT(counters().ringingCallId, std::optional<QString>(voice), 10000);
        // These zeros are read after the call has been counted. Before the first read they would
        // be zero whatever the modes were.
        QCOMPARE(counters().meetingInviteCount(), 0);
        QCOMPARE(counters().chatMessageBadgeCount, 0);
        // A dismissed call is not counted; in a call nothing rings.
        await(m_calls->dismissVoiceCallLocally(voice));
        await(m_hub->refresh());
        QCOMPARE(counters().ringingCallCount, 0);
        const QString third = m_standin.addCall(kDmitry, kMaria, QStringLiteral("ringing")).value("id").toString();
        QTRY_COMPARE_WITH_TIMEOUT(counters().ringingCallId, std::optional<QString>(third), 10000);
        // The call entered is another one than the ringing call. The third call still rings on the
        // server and is not dismissed, yet the count must drop to 0.
        await(m_calls->enter(QStringLiteral("other-call")));
        await(m_hub->refresh());
        QCOMPARE(counters().ringingCallCount, 0);
        // The new message still notifies (chat-message mode), but raises no badge.
        addMessage(kGeneralChat, kDmitry, QStringLiteral("два"));
        // The notification is the sign that the message has arrived; only then does a badge of 0
        // show that the chat-list mode held it back.
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications->shown.size(), 1, 10000);
        QCOMPARE(counters().chatMessageBadgeCount, 0);
    }

    void feedsAfterADropAndRejoin()
    {
        attachFor();
        // The rows below must come after the joins. Written earlier, they could be picked up by
        // the first read and the feeds would go untested.
        QTRY_COMPARE_WITH_TIMEOUT(hubChannelsJoined(), 3, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(counters().meetingInviteCount(), 1, 10000);

        // Rows of other members and channels Мария is not in change nothing.
        m_standin.addCall(kAlexey, kDmitry, QStringLiteral("ringing"));
        addMessage(kForeignChannel, kAlexey, QStringLiteral("не для Марии"));
        addMessage(kGeneralChat, kMaria, QStringLiteral("моё"));
        // A message in her channel counts and is notified once, titled by its channel.
        addMessage(QStringLiteral("7a000000-0000-4000-8000-000000000002"), kAlexey, QStringLiteral("Выезд в 6:00"));
        // The rows that must change nothing were written before this message. Had one of them
        // notified, the first title or the number of notifications would be wrong here.
        QTRY_COMPARE_WITH_TIMEOUT(m_notifications->shown.size(), 1, 10000);
        QCOMPARE(m_notifications->shown.first().title, QStringLiteral("Штаб ралли"));
        QCOMPARE(m_notifications->shown.first().body, QStringLiteral("Выезд в 6:00"));
        QTRY_COMPARE_WITH_TIMEOUT(counters().chatMessageBadgeCount, 1, 5000);
        QCOMPARE(counters().ringingCallCount, 0);

        // The socket drops; the channels join again and the feeds go on.
        realtime()->dropAllSockets();
        // The limit is longer than for the first join, to leave time for the client to notice the
        // drop and connect again.
        QTRY_COMPARE_WITH_TIMEOUT(hubChannelsJoined(), 3, 15000);
        const QString call = m_standin.addCall(kAlexey, kMaria, QStringLiteral("ringing")).value("id").toString();
        QTRY_COMPARE_WITH_TIMEOUT(counters().ringingCallId, std::optional<QString>(call), 10000);
        // An accepted seat is no longer waiting for an answer, so the change alone takes the
        // invitation away while the row stays.
        m_standin.meetings().setSeat(kDemoBooking, 1, QStringLiteral("accepted"), kMaria);
        QTRY_COMPARE_WITH_TIMEOUT(counters().meetingInviteCount(), 0, 10000);

        // Signing out empties everything at once and leaves the feeds.
        await(m_maria->auth().signOut());
        // Compared without waiting: the counters have to be empty as soon as the sign-out returns,
        // so the next user cannot see them. Leaving the channels takes messages to the server and
        // is waited for.
        QCOMPARE(counters(), HubNotificationsState::empty());
        QTRY_COMPARE_WITH_TIMEOUT(hubChannelsJoined(), 0, 10000);
        m_standin.addCall(kDmitry, kMaria, QStringLiteral("ringing"));
        // Nothing is expected to happen, so there is no condition to wait on; the pause gives a
        // wrongly kept feed time to show itself.
        QTest::qWait(300);
        QCOMPARE(counters(), HubNotificationsState::empty());
    }

    // Each token refresh binds the channels again; the feeds go on after it. A deleted seat or
    // call comes with its key alone and still takes its invitation or ringing call away.
    void deletesAfterATokenRefresh()
    {
        attachFor();
        QTRY_COMPARE_WITH_TIMEOUT(hubChannelsJoined(), 3, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(counters().meetingInviteCount(), 1, 10000);
        await(m_maria->auth().refreshSession());
        QTRY_COMPARE_WITH_TIMEOUT(hubChannelsJoined(), 3, 10000);
        QTest::qWait(200); // what the server sends after the joins' replies has arrived

        const QString call = m_standin.addCall(kAlexey, kMaria, QStringLiteral("ringing")).value("id").toString();
        QTRY_COMPARE_WITH_TIMEOUT(counters().ringingCallId, std::optional<QString>(call), 10000);
        // The call is deleted rather than ended, so no new state arrives; the hub has to match the
        // key against the call it is ringing for.
        m_standin.rest().deleteRows(QStringLiteral("voice_calls"),
                                    [&](const QJsonObject &r) { return r.value("id").toString() == call; });
        QTRY_COMPARE_WITH_TIMEOUT(counters().ringingCallCount, 0, 10000);

        // The index is matched too, so that other seats of the same booking stay in the table.
        m_standin.rest().deleteRows(QStringLiteral("meeting_seats"), [](const QJsonObject &r) {
            return r.value("booking_id").toString() == kDemoBooking && r.value("seat_index").toInt() == 1;
        });
        QTRY_COMPARE_WITH_TIMEOUT(counters().meetingInviteCount(), 0, 10000);
    }

    // A rooms answer naming the member in tens of thousands of seats, the same bookings again
    // and again: one invitation per booking, and no more than the counters hold.
    void aHugeParticipationListIsBounded()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QJsonArray participations;
        // The index repeats after 500: entry 501 names booking 1 and seat 1 again, just as entry 1
        // did. So 78'643 entries hold 500 different bookings, each 157 or 158 times.
        for (int i = 0; i < 78'643; ++i) {
            const QString booking = QStringLiteral("6b000000-0000-4000-8000-%1").arg(i % 500, 12, 10, QLatin1Char('0'));
            participations.append(QJsonObject{
                {QStringLiteral("state"), QStringLiteral("invited")},
                {QStringLiteral("booking_id"), booking},
                {QStringLiteral("seat_index"), i % 4},
                {QStringLiteral("meeting_bookings"),
                 QJsonObject{{QStringLiteral("id"), booking},
                             {QStringLiteral("starts_at"), now.toString(Qt::ISODate)},
                             {QStringLiteral("meeting_rooms"),
                              QJsonObject{{QStringLiteral("title"), QStringLiteral("Комната %1").arg(i % 500)}}}}}});
        }
        // A fault with status 200 replaces the answer's body instead of failing the request. It
        // has to be set before attachFor(), whose first read is the one that meets it.
        standin::Fault huge;
        huge.method = "GET";
        huge.pathPrefix = QStringLiteral("/api/meetings/v1/rooms");
        huge.status = 200;
        huge.body = QJsonDocument(QJsonObject{{QStringLiteral("rooms"), QJsonArray()},
                                              {QStringLiteral("my_participations"), participations},
                                              {QStringLiteral("active_bookings"), QJsonArray()}})
                        .toJson(QJsonDocument::Compact);
        m_standin.server().setFault(huge);
        attachFor();
        QTRY_VERIFY_WITH_TIMEOUT(counters().meetingInviteCount() > 0, 20000);
        // Compared at once after the first non-zero count, so the list has to be complete and cut
        // to the limit when it is first published.
        QCOMPARE(counters().meetingInviteCount(), HubNotificationsState::kMaxMeetingInvites);
        QSet<QString> bookings;
        // The loop keeps the returned temporary state alive, because its range refers to a member
        // of it.
        for (const MeetingInviteNotification &invite : counters().meetingInvites)
            bookings.insert(invite.bookingId);
        QCOMPARE(bookings.size(), counters().meetingInviteCount());
        // The bookings kept are taken from the front of the answer, so entry 0 gives the first
        // title.
        QCOMPARE(counters().meetingInvites.first().roomTitle, QStringLiteral("Комната 0"));
    }

    // A rooms read that never answers: the poll waits for it instead of starting one more each
    // period (which would fill the host's connections), and the other reads still answer.
    void aHungRoomsReadIsNotStartedAgain()
    {
        const QString rooms = QStringLiteral("/api/meetings/v1/rooms");
        standin::Fault hang;
        hang.method = "GET";
        hang.pathPrefix = rooms;
        hang.hang = true;
        m_standin.server().setFault(hang);
        attachFor({}, std::chrono::milliseconds(150));
        // Waits until the first rooms request has reached the server. The pause after it then
        // covers ten periods of 150 ms in which no second one may arrive.
        QTRY_COMPARE_WITH_TIMEOUT(m_standin.server().requests("GET", rooms).size(), 1, 10000);
        QTest::qWait(1500); // ten periods
        QCOMPARE(m_standin.server().requests("GET", rooms).size(), 1);
        // An unrelated read through the same client has to finish while the rooms request is still
        // open, which shows that connections are left for others.
        auto profile = m_maria->from(QStringLiteral("profiles"))
                           .select(QStringLiteral("id"))
                           .eq(QStringLiteral("id"), kMaria)
                           .maybeSingle();
        const std::optional<QJsonObject> row = await(profile.maybeObject(), std::chrono::seconds(20));
        QVERIFY(row);
    }

    void hookFollowsAttachment()
    {
        attachFor();
        QTRY_COMPARE_WITH_TIMEOUT(counters().meetingInviteCount(), 1, 10000);
        // The first reads have to be over before the detach, so that a late answer cannot be taken
        // for a change made afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(!counters().loading, 5000);
        m_hub->detach();
        // The hook is released within detach() itself, while the channels close with a delay and
        // are waited for.
        QVERIFY(!m_hook->isInstalled());
        QTRY_COMPARE_WITH_TIMEOUT(hubChannelsJoined(), 0, 10000);
        // A change no feed reports: only a request through the hook brings it.
        lirrel::LirrelNotifySettings settings;
        settings.meetingInvite = lirrel::LirrelMeetingInviteNotifyMode::off;
        await(lirrel::saveLirrelNotifySettings(m_prefs, settings));
        m_hook->request(); // nothing attached: nothing happens
        QTest::qWait(300);
        // Detaching stops the updates but keeps the last counts, so the 1 stays although
        // invitations are now switched off.
        QCOMPARE(counters().meetingInviteCount(), 1);
        m_hub->attach();
        QVERIFY(m_hook->isInstalled());
        // Attaching again reads the saved settings afresh, and the mode now stored takes the
        // invitation out of the count.
        QTRY_COMPARE_WITH_TIMEOUT(counters().meetingInviteCount(), 0, 10000);
        await(lirrel::saveLirrelNotifySettings(m_prefs, {}));
        m_hook->request();
        // The saved settings are back at their defaults, and the request through the hook makes
        // the attached hub read them. Without it the count would stay at 0.
        QTRY_COMPARE_WITH_TIMEOUT(counters().meetingInviteCount(), 1, 10000);
    }
};

VERTA_TEST_CLASS(TstHubCounters)
#include "tst_hub_counters.moc"
