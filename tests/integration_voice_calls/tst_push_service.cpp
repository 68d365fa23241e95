#include <QtTest>

#include "await_task.h"
#include "calls_fixture.h"
#include "core/push/fcm_service.h"
#include "core/push/push_payload.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "platform/log/log.h"
#include "platform/prefs/preference_store.h"
#include "platform/router/navigation_router.h"
#include "platform/supabase/auth_client.h"
#include "platform/router/root_navigator.h"
#include "platform/router/router_page.h"
#include "platform/router/router_page_stack.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

using namespace verta;
using namespace verta::push;
using namespace verta::testing;

namespace {

// Lives at file scope so that the free function used as the log sink can reach it. init() clears
// it, so counts cover one case or data row, including what that row's set-up logged.
QStringList g_log;
void collectLog(const QString &line)
{
    g_log.append(line);
}
// Matches at the start of a line, so text further in is missed; tokenSync() uses filter() for
// that. A prefix that stops before the variable part, such as "[fcm] sync attempt ", counts all
// attempts together.
int logCount(const QString &prefix)
{
    int n = 0;
    for (const QString &line : g_log)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

// A messaging client of the test's: it hands messages to the service's subscriptions and gives
// the tokens the case scripts.
class FakePushMessaging final : public PushMessaging {
public:
    bool available = true;
    QStringList tokens{QStringLiteral("device-token-1")}; // one per read; the last one repeats
    int tokenReads = 0, starts = 0, permissions = 0, deletions = 0;
    std::optional<PushMessage> launching;
    // Empty until the service subscribes. Calling an empty std::function throws
    // std::bad_function_call, so a case has to run the set-up before it fires one of these.
    std::function<void(PushMessage)> foreground, opened;
    std::function<void(QString)> refreshed;
    // Counted separately because a second subscription would just overwrite `foreground` and leave
    // no other trace.
    int foregroundSubscriptions = 0;

    bool isAvailable() const override { return available; }
    // The handler is dropped: the background rows of routing() call
    // firebaseMessagingBackgroundHandler() directly instead of going through the client.
    void setBackgroundMessageHandler(BackgroundMessageHandler) override {}
    QCoro::Task<void> start() override
    {
        ++starts;
        co_return;
    }
    QCoro::Task<bool> requestPermission() override
    {
        ++permissions;
        co_return true;
    }
    QCoro::Task<QString> token() override
    {
        // With the tokens {"  ", "device-token-1"}, reads 0, 1 and 2 use the indices 0, 1 and
        // min(2, 1) = 1. An empty list would give index -1, for which value() returns an empty
        // string instead of asserting.
        const QString t = tokens.value(std::min<int>(tokenReads, int(tokens.size()) - 1));
        ++tokenReads;
        co_return t;
    }
    QCoro::Task<void> deleteToken() override
    {
        ++deletions;
        co_return;
    }
    void onForegroundMessage(std::function<void(PushMessage)> handler) override
    {
        ++foregroundSubscriptions;
        foreground = std::move(handler);
    }
    void onMessageOpenedApp(std::function<void(PushMessage)> handler) override { opened = std::move(handler); }
    // The message is not consumed, so a second read during a repeated set-up would return it
    // again.
    QCoro::Task<std::optional<PushMessage>> initialMessage() override { co_return launching; }
    void onTokenRefresh(std::function<void(QString)> handler) override { refreshed = std::move(handler); }
};

// The other subsystems as the push service sees them: every call is written down, and the case
// sets the answers (in a call, freshness, the member's settings, the lifecycle).
class RecordingTargets final : public PushRouteTargets {
public:
    // One list serves all the targets, so comparing it with the expected list also checks the
    // order between subsystems, for example that the hub is refreshed before the chat notification
    // appears.
    QStringList calls;
    bool inCall = false, fresh = true, dismissed = false, resumed = true;
    bool callsAllowed = true, chatAllowed = true, invitesAllowed = true, notifyOnly = false, chatPolicy = true;

    bool isInCall() const override { return inCall; }
    bool isCallDismissedLocally(const QString &) const override { return dismissed; }
    QCoro::Task<bool> isCallStillRingingFresh(QString) override { co_return fresh; }
    QCoro::Task<void> endCallLocally(QString id) override
    {
        calls << QStringLiteral("end ") + id;
        co_return;
    }
    QCoro::Task<void> dismissCallLocally(QString id) override
    {
        calls << QStringLiteral("dismiss ") + id;
        co_return;
    }
    QCoro::Task<void> presentIncomingCall(QString id) override
    {
        calls << QStringLiteral("present ") + id;
        co_return;
    }
    QCoro::Task<void> showIncomingCallNotification(QString id, std::optional<QString> title,
                                                   std::optional<QString> body) override
    {
        // A dash marks an absent title or body and keeps it apart from one that is present but
        // empty. The three-argument arg() fills all places in one pass, so a "%1" inside a title
        // is not expanded again.
        calls << QStringLiteral("notify %1 [%2] [%3]")
                     .arg(id, title.value_or(QStringLiteral("-")), body.value_or(QStringLiteral("-")));
        co_return;
    }
    // Not written to `calls`, so the expected lists need no entry for initialisation.
    QCoro::Task<void> ensureCallNotificationsInitialized() override { co_return; }
    void processPendingCall() override { calls << QStringLiteral("process pending"); }
    QCoro::Task<bool> chatMessagePushAllowed() override { co_return chatAllowed; }
    QCoro::Task<bool> incomingCallPushAllowed(QVariantMap) override { co_return callsAllowed; }
    QCoro::Task<bool> incomingCallPreferNotifyOnly(QVariantMap data) override
    {
        // Either source is enough: the flag set by the case, or notify_only=1 in the payload,
        // which is compared as text because dataOf() stores strings.
        co_return notifyOnly || data.value(QStringLiteral("notify_only")).toString() == QLatin1String("1");
    }
    QCoro::Task<bool> meetingInvitePushAllowed() override { co_return invitesAllowed; }
    // The result tells the service whether the message was shown. With chatPolicy false nothing is
    // recorded and false comes back, and the row "fg chat refused by policy" expects that to
    // suppress the second hub refresh.
    QCoro::Task<bool> showChatMessage(ChatMessagePush chat, QString memberId) override
    {
        if (chatPolicy)
            calls << QStringLiteral("chat %1/%2 from %3 to %4 [%5] [%6]")
                         .arg(chat.channelId, chat.messageId, chat.senderId, memberId == kMaria ? "maria" : memberId,
                              chat.title, chat.body);
        co_return chatPolicy;
    }
    void refreshHub() override { calls << QStringLiteral("refresh"); }
    bool isResumed() const override { return resumed; }
};

// Splits at the first '=' of a pair, so a value may itself contain '='. Blanks survive: "call_id=
// c1 " yields " c1 ", which lets the rows check that the service trims ids. An empty text gives an
// empty map.
QVariantMap dataOf(const QString &text)
{
    // "type=voice_call;call_id= c1 " -> the data map (no trimming: the payload as sent).
    QVariantMap data;
    for (const QString &pair : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        data.insert(pair.left(eq), pair.mid(eq + 1));
    }
    return data;
}

// `screen` is captured by value because the route keeps the builder and runs it after leaf() has
// returned. A pattern without :bookingId has no such path parameter, so its argument is a default
// value.
router::Route leaf(const QString &pattern, const QString &screen)
{
    return router::Route::page(pattern, [screen](const router::RouteState &state) {
        router::PageSpec spec;
        spec.screen = screen;
        spec.arguments.insert(QStringLiteral("bookingId"), state.pathParameters.value(QStringLiteral("bookingId")));
        return spec;
    });
}

} // namespace

// The push service over a fake messaging client: the routing of each kind of message in the
// foreground, when its notification is opened and in the background, and the device-token sync
// against the stand-in's calls API and `profiles` rows of Мария.
class TstPushService : public QObject {
    Q_OBJECT

    CallsStandin m_standin;
    // One directory for the whole class; init() picks a new file name in it, so a stashed key does
    // not carry over from one row to the next.
    QTemporaryDir m_dir;
    std::unique_ptr<supabase::SupabaseClient> m_maria;
    std::shared_ptr<FakePushMessaging> m_messaging;
    std::shared_ptr<RecordingTargets> m_targets;
    std::shared_ptr<prefs::PreferenceStore> m_prefs;
    std::unique_ptr<router::RootNavigator> m_navigator;
    std::unique_ptr<router::Router> m_router;
    std::unique_ptr<FcmService> m_service;
    // Read when deps() runs, so it must be changed before makeService(). False leaves
    // registerViaApi an empty function, and the sync then has to write the profile columns.
    bool m_withApi = true;

    // Client, navigator and router are passed as lambdas that read the members at call time. That
    // lets a case take the client away after set-up: once m_maria is reset, the lambda returns
    // null and the service must treat the member as signed out. The background rows call deps()
    // again and get a second set over the same fakes.
    FcmServiceDeps deps()
    {
        FcmServiceDeps d;
        d.messaging = m_messaging;
        d.client = [this] { return m_maria.get(); };
        if (m_withApi)
            d.registerViaApi = [site = m_standin.siteUrl()](QString accessToken, QString token) -> QCoro::Task<void> {
                // Both tokens are parameters by value because a coroutine keeps those in its own
                // frame, while a reference could dangle across co_await. The captured `site` stays
                // in the closure, so the stored function must outlive the call.
                const voice_calls::VoiceCallsApiClient api(site);
                co_await api.registerFcmToken(accessToken, token);
            };
        d.preferences = m_prefs;
        d.targets = m_targets;
        d.navigator = [this] { return m_navigator.get(); };
        d.router = [this] { return m_router.get(); };
        // The wait grows by this step with each attempt: 20 + 40 + 60 + 80 + 100 = 300 ms for
        // five, which is the lower bound tokenSync() checks. Changing the step means changing that
        // bound too.
        d.retryStep = std::chrono::milliseconds(20);
        return d;
    }
    void makeService() { m_service = std::make_unique<FcmService>(deps()); }
    // An id without a row gives an empty object, whose fields read as empty strings, so a
    // comparison with a real token fails normally.
    QJsonObject profileOf(const QString &id) const
    {
        for (const QJsonValue &v : m_standin.rest().rows(QStringLiteral("profiles")))
            if (v.toObject().value(QStringLiteral("id")).toString() == id)
                return v.toObject();
        return {};
    }
    void setProfileToken(const QString &id, const QJsonValue &token)
    {
        m_standin.rest().updateRows(
            QStringLiteral("profiles"), [&](const QJsonObject &r) { return r.value("id").toString() == id; },
            QJsonObject{{QStringLiteral("fcm_token"), token}});
    }
    // Runs the set-up once and forgets what it recorded.
    void startService()
    {
        // The set-up includes a complete token sync, so afterwards the fake's token has been read
        // and Мария's row holds device-token-1. The recorded calls are emptied at the end so that
        // entries from the set-up cannot mix with those a case expects.
        makeService();
        await(m_service->ensureReadyAndSync());
        // QVERIFY returns from this helper alone: after a failure here the calling case still runs
        // on, with the failure already recorded.
        QVERIFY(m_service->isReady());
        m_targets->calls.clear();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_standin.start(this);
        log::setSink(&collectLog);
    }
    void cleanupTestCase() { log::setSink(nullptr); }

    void init()
    {
        m_standin.reset();
        g_log.clear();
        m_withApi = true;
        m_maria = m_standin.signedIn(kMaria);
        m_messaging = std::make_shared<FakePushMessaging>();
        m_targets = std::make_shared<RecordingTargets>();
        m_prefs = std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QUuid::createUuid().toString() + ".json"));
        m_navigator = std::make_unique<router::RootNavigator>();
        router::RouterOptions options;
        options.initialLocation = QStringLiteral("/home");
        options.homeLocation = QStringLiteral("/home");
        router::Route meetings = leaf(QStringLiteral("/meetings"), QStringLiteral("MeetingsRoomsScreen"));
        // The child must be added before `meetings` is copied into the router's list, since a
        // later addition would not reach the router. Its relative pattern joins the parent's to
        // form /meetings/booking/:bookingId.
        meetings.children.push_back(leaf(QStringLiteral("booking/:bookingId"), QStringLiteral("MeetingBookingScreen")));
        m_router = std::make_unique<router::Router>(
            std::vector<router::Route>{leaf(QStringLiteral("/home"), QStringLiteral("HomeScreen")), meetings},
            std::move(options), m_navigator.get());
        m_navigator->attachView();
    }

    // Users go before what they use: the service reaches the router, the navigator and the client
    // through lambdas that return raw pointers, and the router was built with a pointer to the
    // navigator.
    void cleanup()
    {
        m_service.reset();
        m_router.reset();
        m_navigator.reset();
        m_maria.reset();
    }

    // What a message leads to, by the way it arrives and the state of the other subsystems.
    void routing_data()
    {
        QTest::addColumn<QString>("way"); // foreground, opened, background
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("state"); // comma-separated: inCall, stale, dismissed, paused, ...
        // Recorded calls come first, followed by what routing() appends afterwards: the dialog,
        // stashed keys and an opened booking. For those the position says nothing about timing, so
        // "stash call c1" stands last even if the key was written before the refresh.
        QTest::addColumn<QStringList>("expected");
        // The id arrives with blanks around it and the rows expect plain c1. Title and body are
        // taken from this data, not from the notificationBody that routing() also sets.
        const QString call = QStringLiteral("type=voice_call;call_id= c1 ;title=Входящий звонок;body=Алексей");
        // Calls in the foreground.
        QTest::newRow("fg call rings full screen") << "foreground" << call << "" << QStringList{"present c1"};
        QTest::newRow("fg call notify kind") << "foreground"
                                             << "type=voice_call_notify;call_id=c1"
                                             << "" << QStringList{"present c1"};
        // Ringing full screen needs a resumed application. While it is paused, or when the payload
        // has notify_only=1, the same call becomes a notification.
        QTest::newRow("fg call while paused notifies")
            << "foreground" << call << "paused" << QStringList{"notify c1 [Входящий звонок] [Алексей]"};
        QTest::newRow("fg call notify_only notifies") << "foreground" << call + ";notify_only=1"
                                                      << "" << QStringList{"notify c1 [Входящий звонок] [Алексей]"};
        // A stale call is actively dismissed on this device, while the next three rows, busy,
        // already dismissed and calls switched off, leave no trace at all.
        QTest::newRow("fg call stale is dismissed") << "foreground" << call << "stale" << QStringList{"dismiss c1"};
        QTest::newRow("fg call in a call") << "foreground" << call << "inCall" << QStringList{};
        QTest::newRow("fg call dismissed here") << "foreground" << call << "dismissed" << QStringList{};
        QTest::newRow("fg call kind off") << "foreground" << call << "callsOff" << QStringList{};
        QTest::newRow("fg call without id") << "foreground"
                                            << "type=voice_call;call_id=  "
                                            << "" << QStringList{};
        QTest::newRow("fg call without call_id key") << "foreground"
                                                     << "type=voice_call"
                                                     << "" << QStringList{};
        QTest::newRow("fg call end") << "foreground"
                                     << "type=voice_call_end;call_id=c9"
                                     << "" << QStringList{"end c9"};
        QTest::newRow("fg call end without id") << "foreground"
                                                << "type=voice_call_end"
                                                << "" << QStringList{};
        // Chats in the foreground.
        const QString chat = QStringLiteral("type=chat_message;channel_id=ch;message_id=m1;sender_id=s1;body=Привет");
        // One refresh comes before the message is shown and one after the targets report it as
        // shown. The data has no title, so the service supplies one. The rows below stop at
        // different points: chat mode off before the first refresh; a refused policy, a missing
        // sender or no signed-in member after it.
        QTest::newRow("fg chat shown, counters twice")
            << "foreground" << chat << ""
            << QStringList{"refresh", "chat ch/m1 from s1 to maria [Lirrel-М] [Привет]", "refresh"};
        QTest::newRow("fg chat refused by policy") << "foreground" << chat << "chatPolicyNo" << QStringList{"refresh"};
        QTest::newRow("fg chat mode off") << "foreground" << chat << "chatOff" << QStringList{};
        QTest::newRow("fg chat without sender") << "foreground"
                                                << "type=chat_message;channel_id=ch;message_id=m1"
                                                << "" << QStringList{"refresh"};
        QTest::newRow("fg chat signed out") << "foreground" << chat << "signedOut" << QStringList{"refresh"};
        // Meeting invitations in the foreground (the dialog is answered below).
        QTest::newRow("fg invite dialog") << "foreground"
                                          << "type=meeting_invite;booking_id=b7"
                                          << "" << QStringList{"refresh", "dialog"};
        // The setting holds back the dialog but not the refresh, unlike the chat mode above, which
        // holds back both.
        QTest::newRow("fg invite mode not push") << "foreground"
                                                 << "type=meeting_invite;booking_id=b7"
                                                 << "invitesOff" << QStringList{"refresh"};
        // Unknown or missing types.
        QTest::newRow("fg unknown type") << "foreground"
                                         << "type=voice_call_ringing;call_id=c1"
                                         << "" << QStringList{};
        // The other keys do not decide the route: without a type nothing happens, although call_id
        // and channel_id are present.
        QTest::newRow("fg no type") << "foreground"
                                    << "call_id=c1;channel_id=ch"
                                    << "" << QStringList{};
        QTest::newRow("fg empty data") << "foreground"
                                       << ""
                                       << "" << QStringList{};
        // Opened notifications.
        QTest::newRow("opened call stashes it")
            << "opened" << call << "" << QStringList{"process pending", "refresh", "stash call c1"};
        // The ended call is handled before the two steps that the opened rows share, processing
        // the pending call and refreshing the hub. Those two run even for types that lead nowhere.
        QTest::newRow("opened call end") << "opened"
                                         << "type=voice_call_end;call_id=c9"
                                         << "" << QStringList{"end c9", "process pending", "refresh"};
        // No "stash booking b7" is expected next to the opening, so the booking key must be gone
        // by the time routing() reads the store.
        QTest::newRow("opened invite opens booking") << "opened"
                                                     << "type=meeting_invite;booking_id=b7"
                                                     << "" << QStringList{"process pending", "refresh", "open b7"};
        QTest::newRow("opened chat leads nowhere")
            << "opened" << chat << "" << QStringList{"process pending", "refresh"};
        QTest::newRow("opened unknown type") << "opened"
                                             << "type=x"
                                             << "" << QStringList{"process pending", "refresh"};
        // The background entry.
        QTest::newRow("bg call notifies")
            << "background" << call << "" << QStringList{"notify c1 [Входящий звонок] [Алексей]"};
        // Neither an ongoing call nor a stale row stops the background notification, whereas both
        // stop ringing in the foreground. The dismissed list and the call setting still apply, as
        // the next two rows show.
        QTest::newRow("bg call notifies in a call too")
            << "background" << call << "inCall,stale" << QStringList{"notify c1 [Входящий звонок] [Алексей]"};
        QTest::newRow("bg call dismissed here") << "background" << call << "dismissed" << QStringList{};
        QTest::newRow("bg call kind off") << "background" << call << "callsOff" << QStringList{};
        QTest::newRow("bg call without id") << "background"
                                            << "type=voice_call"
                                            << "" << QStringList{};
        QTest::newRow("bg call end") << "background"
                                     << "type=voice_call_end;call_id=c9"
                                     << "" << QStringList{"end c9"};
        QTest::newRow("bg chat shown once")
            << "background" << chat << "" << QStringList{"chat ch/m1 from s1 to maria [Lirrel-М] [Привет]"};
        QTest::newRow("bg chat signed out") << "background" << chat << "signedOut" << QStringList{};
        // Nothing drains the stash in this row, so the trimmed booking id is still in the store
        // when routing() looks.
        QTest::newRow("bg invite stashed") << "background"
                                           << "type=meeting_invite;booking_id= b7 "
                                           << "" << QStringList{"stash booking b7"};
        QTest::newRow("bg invite without booking") << "background"
                                                   << "type=meeting_invite"
                                                   << "" << QStringList{};
        QTest::newRow("bg unknown type") << "background"
                                         << "type=nothing"
                                         << "" << QStringList{};
    }
    void routing()
    {
        QFETCH(QString, way);
        QFETCH(QString, data);
        QFETCH(QString, state);
        QFETCH(QStringList, expected);
        startService();
        // An empty state gives no flags and so the defaults of RecordingTargets. Flags such as
        // "stale" or "callsOff" name the unusual state, hence the negations. They are applied
        // after startService(), so the set-up itself runs under normal conditions.
        const QStringList flags = state.split(QLatin1Char(','), Qt::SkipEmptyParts);
        m_targets->inCall = flags.contains(QStringLiteral("inCall"));
        m_targets->fresh = !flags.contains(QStringLiteral("stale"));
        m_targets->dismissed = flags.contains(QStringLiteral("dismissed"));
        m_targets->resumed = !flags.contains(QStringLiteral("paused"));
        m_targets->callsAllowed = !flags.contains(QStringLiteral("callsOff"));
        m_targets->chatAllowed = !flags.contains(QStringLiteral("chatOff"));
        m_targets->chatPolicy = !flags.contains(QStringLiteral("chatPolicyNo"));
        m_targets->invitesAllowed = !flags.contains(QStringLiteral("invitesOff"));
        // The client is removed this late because the set-up still needs it for the token sync.
        if (flags.contains(QStringLiteral("signedOut")))
            m_maria.reset();
        PushMessage message;
        message.data = dataOf(data);
        // The invitation data has no body, so the dialog is expected to show this text. The call
        // and chat rows that show text carry a body of their own, which has to win over this one.
        message.notificationBody = QStringLiteral("Вас пригласили на 15:00");

        // The first two ways fire the callbacks the service registered, which return nothing to
        // wait for. The background entry is a free function with its own dependencies, and its
        // task can be awaited.
        if (way == QLatin1String("foreground"))
            m_messaging->foreground(message);
        else if (way == QLatin1String("opened"))
            m_messaging->opened(message);
        else
            await(firebaseMessagingBackgroundHandler(deps(), message));
        QCoreApplication::processEvents();

        QStringList got = m_targets->calls;
        // The answer is taken from the dialog's second action, so the row checks that the value
        // behind "Открыть" leads to the booking, whatever that value is.
        if (m_navigator->dialogs()->count() > 0) {
            got << QStringLiteral("dialog");
            const QVariantMap args = m_navigator->dialogs()->top()->arguments();
            QCOMPARE(args.value(QStringLiteral("title")).toString(), QStringLiteral("Приглашение в переговорную"));
            QCOMPARE(args.value(QStringLiteral("text")).toString(), QStringLiteral("Вас пригласили на 15:00"));
            const QVariantList actions = args.value(QStringLiteral("actions")).toList();
            QCOMPARE(actions.size(), 2);
            QCOMPARE(actions.at(0).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Позже"));
            QCOMPARE(actions.at(1).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Открыть"));
            QVERIFY(actions.at(1).toMap().value(QStringLiteral("primary")).toBool());
            m_navigator->dialogs()->top()->close(actions.at(1).toMap().value(QStringLiteral("value")));
            QTRY_COMPARE(m_router->location(), QStringLiteral("/meetings/booking/b7"));
        }
        if (const auto stashed = m_prefs->getString(QStringLiteral("pending_voice_call_id")))
            got << QStringLiteral("stash call ") + *stashed;
        if (const auto stashed = m_prefs->getString(QStringLiteral("pending_meeting_booking_id")))
            got << QStringLiteral("stash booking ") + *stashed;
        QTest::qWait(20); // the turn after the drain
        // "/meetings/booking/" has 18 characters, so mid(18) of "/meetings/booking/b7" is "b7".
        // The test of `way` leaves out the foreground dialog, whose answer also ended at a
        // booking.
        if (m_router->location().startsWith(QStringLiteral("/meetings/booking/")) && way == QLatin1String("opened"))
            got << QStringLiteral("open ") + m_router->location().mid(18);
        QCOMPARE(got, expected);
    }

    // An invitation without a booking opened through "Открыть" goes to the meeting rooms;
    // "Позже" goes nowhere.
    void inviteDialogAnswers()
    {
        startService();
        PushMessage message;
        message.data = dataOf(QStringLiteral("type=meeting_invite"));
        m_messaging->foreground(message);
        QCOMPARE(m_navigator->dialogs()->count(), 1);
        // With no body in the data and no notification body, the text falls back to the same words
        // as the title.
        QCOMPARE(m_navigator->dialogs()->top()->arguments().value(QStringLiteral("text")).toString(),
                 QStringLiteral("Приглашение в переговорную"));
        m_navigator->dialogs()->top()->close(QStringLiteral("open"));
        QTRY_COMPARE(m_router->location(), QStringLiteral("/meetings"));
        // The router is already at /meetings when the second dialog opens, so going nowhere shows
        // as an unchanged location. There is no event to wait for, hence a fixed pause in which an
        // unwanted navigation would show up.
        m_messaging->foreground(message);
        m_navigator->dialogs()->top()->close(QStringLiteral("later"));
        QTest::qWait(30);
        QCOMPARE(m_router->location(), QStringLiteral("/meetings"));
        QCOMPARE(m_navigator->dialogs()->count(), 0);
    }

    // A stashed invitation waits while no navigator is shown and opens at the next drain.
    void stashedInviteWaitsForANavigator()
    {
        m_prefs->setString(QStringLiteral("pending_meeting_booking_id"), QStringLiteral("b3"));
        // init() attached the view, so it has to be detached before the set-up; otherwise the
        // set-up would meet a shown navigator.
        m_navigator->detachView();
        startService();
        QCOMPARE(m_prefs->getString(QStringLiteral("pending_meeting_booking_id")).value_or(QString()),
                 QStringLiteral("b3"));
        m_navigator->attachView();
        await(m_service->drainPendingMeetingInvite());
        QTRY_COMPARE(m_router->location(), QStringLiteral("/meetings/booking/b3"));
        QVERIFY(!m_prefs->getString(QStringLiteral("pending_meeting_booking_id")));
    }

    // The message that launched the application is stashed; a repeated set-up subscribes once.
    void setUpOnceWithTheLaunchingMessage()
    {
        PushMessage launching;
        launching.data = dataOf(QStringLiteral("type=voice_call;call_id=c5"));
        m_messaging->launching = launching;
        makeService();
        await(m_service->ensureReadyAndSync());
        await(m_service->ensureReadyAndSync());
        QCOMPARE(m_messaging->starts, 1);
        QCOMPARE(m_messaging->permissions, 1);
        QCOMPARE(m_messaging->foregroundSubscriptions, 1);
        // The recording targets leave the key alone when told to process the pending call, so it
        // can still be read here.
        QCOMPARE(m_prefs->getString(QStringLiteral("pending_voice_call_id")).value_or(QString()), QStringLiteral("c5"));
    }

    // Without a messaging client (the desktop) every set-up says so again and nothing is sent.
    void unavailablePushLogsEverySetUp()
    {
        m_messaging->available = false;
        // startService() cannot be used because it asserts isReady(). Two log lines after two
        // passes mean that a failed set-up is not remembered as done and the next call tries
        // again.
        makeService();
        await(m_service->ensureReadyAndSync());
        await(m_service->ensureReadyAndSync());
        QVERIFY(!m_service->isReady());
        QCOMPARE(logCount(QStringLiteral("[fcm] Firebase.initializeApp: ")), 2);
        QCOMPARE(logCount(QStringLiteral("[fcm] Firebase недоступен в этой сборке")), 2);
        QCOMPARE(m_messaging->tokenReads, 0);
        QVERIFY(m_standin.server().requests("POST", QStringLiteral("/api/calls/v1/fcm-token")).isEmpty());
        // Sign-out still goes through.
        await(m_service->clearTokenOnSignOut());
    }

    // The token sync: registration, the server check and the retries.
    void tokenSync_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<int>("attempts");   // token reads
        QTest::addColumn<QString>("stored"); // Мария's fcm_token afterwards
        QTest::newRow("through the calls API") << "api" << true << 1 << "device-token-1";
        QTest::newRow("calls API down: profile columns") << "apiDown" << true << 1 << "device-token-1";
        QTest::newRow("no calls API: profile columns") << "noApi" << true << 1 << "device-token-1";
        // The failed reads of the row use up attempts 1 and 2 although the token was written;
        // attempt 3 reads it back, which makes three token reads.
        QTest::newRow("server check fails twice") << "checkFails" << true << 3 << "device-token-1";
        // An ok from the API is not taken as proof. The row still holds other-device, so all five
        // attempts run out and the row stays as it was.
        QTest::newRow("server holds another token") << "otherToken" << false << 5 << "other-device";
        QTest::newRow("empty token") << "emptyToken" << false << 5 << "";
        // The first token is two blanks, which counts as empty, so the second read is needed.
        QTest::newRow("token first empty") << "lateToken" << true << 2 << "device-token-1";
        QTest::newRow("both writes fail") << "allDown" << false << 5 << "";
    }
    void tokenSync()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, confirmed);
        QFETCH(int, attempts);
        QFETCH(QString, stored);
        // The faults are described up front but take effect when passed to setFault(). That
        // happens before makeService(), so the first attempt already meets them.
        standin::Fault apiFault;
        apiFault.method = "POST";
        apiFault.pathPrefix = QStringLiteral("/api/calls/v1/fcm-token");
        standin::Fault profileRead;
        profileRead.method = "GET";
        profileRead.pathPrefix = QStringLiteral("/supabase/rest/v1/profiles");
        profileRead.status = 500;
        standin::Fault profileWrite;
        profileWrite.method = "PATCH";
        profileWrite.pathPrefix = QStringLiteral("/supabase/rest/v1/profiles");
        profileWrite.status = 503;
        if (scenario == QLatin1String("apiDown")) {
            apiFault.status = 500;
            m_standin.server().setFault(apiFault);
        } else if (scenario == QLatin1String("noApi")) {
            m_withApi = false;
        } else if (scenario == QLatin1String("checkFails")) {
            profileRead.times = 2;
            m_standin.server().setFault(profileRead);
        } else if (scenario == QLatin1String("otherToken")) {
            // The API answers that it took the token but the row keeps another device's.
            setProfileToken(kMaria, QStringLiteral("other-device"));
            apiFault.status = 200;
            apiFault.body = QByteArray("{\"ok\":true}");
            m_standin.server().setFault(apiFault);
        } else if (scenario == QLatin1String("emptyToken")) {
            m_messaging->tokens = {QString()};
        } else if (scenario == QLatin1String("lateToken")) {
            m_messaging->tokens = {QStringLiteral("  "), QStringLiteral("device-token-1")};
        } else if (scenario == QLatin1String("allDown")) {
            apiFault.status = 500;
            m_standin.server().setFault(apiFault);
            m_standin.server().setFault(profileWrite);
        }
        makeService();
        // Connected before the sync starts, because the signal may fire before await() returns.
        // One signal per sync is expected, even when it took five attempts.
        QSignalSpy finished(m_service.get(), &FcmService::tokenSyncFinished);
        QElapsedTimer clock;
        clock.start();
        await(m_service->ensureReadyAndSync(), std::chrono::seconds(20));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), confirmed);
        QCOMPARE(m_messaging->tokenReads, attempts);
        // A token the client delivered but the server did not confirm is not reported, as in the
        // otherToken scenario.
        QCOMPARE(m_service->confirmedToken(), confirmed ? QStringLiteral("device-token-1") : QString());
        const QJsonObject profile = profileOf(kMaria);
        QCOMPARE(profile.value(QStringLiteral("fcm_token")).toString(), stored);
        if (confirmed)
            QCOMPARE(profile.value(QStringLiteral("fcm_platform")).toString(), QStringLiteral("android"));
        QCOMPARE(logCount(QStringLiteral("[fcm] регистрация push не удалась: ")), confirmed ? 0 : 1);
        if (!confirmed) // five waits of n x 20 ms
            QVERIFY(clock.elapsed() >= 300);
        // One fallback line is enough because the first attempt already succeeds through the
        // profile columns.
        if (scenario == QLatin1String("apiDown"))
            QCOMPARE(logCount(QStringLiteral("[fcm] register via API failed, fallback to Supabase: ")), 1);
        if (scenario == QLatin1String("allDown")) {
            QCOMPARE(logCount(QStringLiteral("[fcm] sync attempt ")), 5);
            QVERIFY(g_log.filter(QStringLiteral("[fcm] sync attempt 1 failed: API: ")).size() == 1);
            QVERIFY(g_log.filter(QStringLiteral("; Supabase: ")).size() >= 5);
        }
    }

    // A sign-in event (also a token refresh) syncs again; a refreshed token is written for the
    // member signed in then.
    void signInEventsAndTokenRefreshSync()
    {
        startService();
        m_standin.server().clearRequests();
        // The callback delivers the new token itself, while the fake's token() still returns
        // device-token-1. The last check rests on that difference: the sync after the sign-in
        // reads token() again and puts device-token-1 back over device-token-2.
        m_messaging->refreshed(QStringLiteral("device-token-2"));
        QTRY_COMPARE(profileOf(kMaria).value(QStringLiteral("fcm_token")).toString(), QStringLiteral("device-token-2"));
        QSignalSpy finished(m_service.get(), &FcmService::tokenSyncFinished);
        await(m_maria->auth().signInWithPassword(emailOf(kMaria), QStringLiteral("demo12345")));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(profileOf(kMaria).value(QStringLiteral("fcm_token")).toString(), QStringLiteral("device-token-1"));
    }

    // Sign-out removes this device's registration from the server, and only this device's.
    void signOutClearsThisDevicesRegistration()
    {
        startService();
        QCOMPARE(profileOf(kMaria).value(QStringLiteral("fcm_token")).toString(), QStringLiteral("device-token-1"));
        await(m_service->clearTokenOnSignOut());
        // isNull() is true for a key that is present with a null value and false for an absent
        // one, so the column has to be written as null.
        QVERIFY(profileOf(kMaria).value(QStringLiteral("fcm_token")).isNull());
        QCOMPARE(m_messaging->deletions, 1);
        // Another device registered meanwhile keeps its registration.
        await(m_service->ensureReadyAndSync());
        setProfileToken(kMaria, QStringLiteral("tablet-token"));
        await(m_service->clearTokenOnSignOut());
        QCOMPARE(profileOf(kMaria).value(QStringLiteral("fcm_token")).toString(), QStringLiteral("tablet-token"));
        // A back end that cannot be reached does not hold up the sign-out.
        standin::Fault down;
        down.pathPrefix = QStringLiteral("/supabase/rest/v1/profiles");
        down.status = 503;
        m_standin.server().setFault(down);
        await(m_service->clearTokenOnSignOut());
        // One deletion per sign-out: the client's token is dropped even when the row holds another
        // device's token or the server answers 503.
        QCOMPARE(m_messaging->deletions, 3);
    }
};

VERTA_TEST_CLASS(TstPushService)
#include "tst_push_service.moc"
