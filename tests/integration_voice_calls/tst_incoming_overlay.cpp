#include <QtTest>

#include "await_task.h"
#include "calls_fixture.h"
#include "core/push/hub_refresh_hook.h"
#include "features/voice_calls/data/incoming_call_notifications.h"
#include "features/voice_calls/data/incoming_call_pipeline.h"
#include "features/voice_calls/data/incoming_calls.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "features/voice_calls/data/voice_call_backend.h"
#include "features/voice_calls/data/voice_call_prefs_helper.h"
#include "platform/async/async_utils.h"
#include "platform/lifecycle/lifecycle_service.h"
#include "platform/log/log.h"
#include "platform/notifications/local_notifications.h"
#include "platform/prefs/preference_store.h"
#include "platform/router/root_navigator.h"
#include "platform/router/router_page.h"
#include "platform/router/router_page_stack.h"
#include "platform/supabase/auth_client.h"
#include "realtime_module.h"
#include "test_registry.h"

#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

using namespace verta;
using namespace verta::voice_calls;
using namespace verta::testing;

namespace {

QStringList g_log;
void collectLog(const QString &line)
{
    g_log.append(line);
}

class SilentNotifications final : public notifications::LocalNotifications {
public:
    int shown = 0;
    QCoro::Task<void> initialize() override { co_return; }
    QCoro::Task<void> show(notifications::LocalNotification) override
    {
        ++shown;
        co_return;
    }
    QCoro::Task<void> cancel(int) override { co_return; }
};

} // namespace

// The incoming calls of Мария against the stand-in: the calls that ring for her reach the
// pipeline by the "voice-incoming:" feed and, with the feed down, by the poll; stale calls and
// calls while she is in one are rejected; the poll follows the sign-in and the lifecycle.
class TstIncomingCallOverlay : public QObject {
    Q_OBJECT

    CallsStandin m_standin;
    QTemporaryDir m_dir;
    std::unique_ptr<supabase::SupabaseClient> m_maria;
    std::shared_ptr<prefs::PreferenceStore> m_prefs;
    std::shared_ptr<VoiceCallActiveSession> m_calls;
    std::shared_ptr<push::HubRefreshHook> m_hook;
    std::shared_ptr<lifecycle::LifecycleService> m_lifecycle;
    std::unique_ptr<router::RootNavigator> m_navigator;
    std::unique_ptr<IncomingCalls> m_incoming;
    IncomingCallPipeline *m_pipeline = nullptr;
    std::shared_ptr<SilentNotifications> m_notified;
    int m_pushSyncs = 0;
    int m_hubRefreshes = 0;
    qint64 m_offsetMs = 0; // the device's clock runs this far ahead of the server's

    standin::RealtimeModule *realtime() const
    {
        return dynamic_cast<standin::RealtimeModule *>(
            m_standin.server().moduleAt(QStringLiteral("/supabase/realtime/v1")));
    }
    bool feedJoined() const
    {
        for (const auto &c : realtime()->joinedChannels())
            if (c.topic == QStringLiteral("realtime:voice-incoming:") + kMaria)
                return true;
        return false;
    }
    int incomingPages() const
    {
        int n = 0;
        for (int i = 0; i < m_navigator->pages()->count(); ++i)
            n += m_navigator->pages()->pageAt(i)->spec().screen == QLatin1String("IncomingCallScreen") ? 1 : 0;
        return n;
    }
    QString shownCallId() const { return m_incoming->callId(); }
    QString serverState(const QString &id) const
    {
        return m_standin.calls().call(id).value(QStringLiteral("state")).toString();
    }
    QString ring(qint64 ageMs = 0) const
    {
        return m_standin.addCall(kAlexey, kMaria, QStringLiteral("ringing"), ageMs).value("id").toString();
    }
    void makeIncomingCalls(std::chrono::milliseconds poll, std::chrono::milliseconds bound = std::chrono::seconds(5))
    {
        IncomingCallsDeps deps;
        deps.call.client = m_maria.get();
        deps.call.preferences = m_prefs;
        deps.call.calls = m_calls;
        deps.call.notifications = std::make_shared<IncomingCallNotifications>(m_notified, m_prefs);
        deps.call.navigator = m_navigator.get();
        deps.call.hook = m_hook;
        deps.call.portalBaseUrl = m_standin.siteUrl();
        // In front while resumed, as the application's lifecycle says.
        deps.call.inForeground = [this] { return m_lifecycle->state() == lifecycle::LifecycleService::State::Resumed; };
        deps.call.clock = [this] { return QDateTime::currentDateTimeUtc().addMSecs(m_offsetMs); };
        deps.lifecycle = m_lifecycle;
        deps.launchPushSync = [this] { ++m_pushSyncs; };
        deps.timings.poll = poll;
        deps.timings.pollBound = bound;
        m_incoming = std::make_unique<IncomingCalls>(deps);
        m_pipeline = &m_incoming->pipeline();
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
        m_standin.rest().setRows(QStringLiteral("voice_calls"), {});
        realtime()->setRefuseSockets(false);
        g_log.clear();
        m_pushSyncs = 0;
        m_hubRefreshes = 0;
        m_notified = std::make_shared<SilentNotifications>();
        m_offsetMs = 0;
        m_maria = m_standin.signedIn(kMaria);
        m_prefs = std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QUuid::createUuid().toString() + ".json"));
        m_calls = std::make_shared<VoiceCallActiveSession>(m_prefs,
                                                           makeSupabaseVoiceCallBackend(*m_maria, m_standin.siteUrl()));
        m_hook = std::make_shared<push::HubRefreshHook>();
        m_hook->install([this] { ++m_hubRefreshes; });
        m_lifecycle = std::make_shared<lifecycle::LifecycleService>(lifecycle::LifecycleService::Source::Manual);
        m_lifecycle->setState(lifecycle::LifecycleService::State::Resumed);
        m_navigator = std::make_unique<router::RootNavigator>();
        m_navigator->attachView();
        async::fireAndForget([n = m_navigator.get()]() -> QCoro::Task<void> {
            QString home = QStringLiteral("HomeScreen");
            co_await n->pushPage(home);
        });
    }

    void cleanup()
    {
        while (m_navigator->pages()->count() > 1)
            m_navigator->pages()->pop();
        QTest::qWait(50);
        m_pipeline = nullptr;
        m_incoming.reset();
        m_navigator.reset();
        m_calls.reset();
        m_maria.reset();
    }

    // The feed alone (the poll would come only after a minute): a call rings, one page shows it;
    // further changes of the same ringing row do not offer it again.
    void feedNoticesARingingCall()
    {
        makeIncomingCalls(std::chrono::minutes(1));
        QVERIFY(m_incoming->hasChannel());
        QTRY_VERIFY_WITH_TIMEOUT(feedJoined(), 5000);
        QCOMPARE(m_pushSyncs, 1); // the sign-in at set-up
        QTest::qWait(100);        // the first look found nothing
        const QString id = ring();
        QTRY_COMPARE_WITH_TIMEOUT(incomingPages(), 1, 5000);
        QCOMPARE(shownCallId(), id);
        QVERIFY(m_incoming->presentedIds().contains(id));
        m_standin.rest().updateRows(
            QStringLiteral("voice_calls"), [&](const QJsonObject &r) { return r.value("id").toString() == id; },
            QJsonObject{{QStringLiteral("call_kind"), QStringLiteral("voice")}});
        QTest::qWait(300);
        QCOMPARE(incomingPages(), 1);
        // Answered on another device: the row leaves "ringing", the call is dismissed here.
        QVERIFY(m_standin.calls().setCallState(id, QStringLiteral("accepted")));
        QTRY_VERIFY_WITH_TIMEOUT(m_calls->isVoiceCallDismissedLocally(id), 5000);
        QVERIFY(!m_incoming->presentedIds().contains(id));
        QVERIFY(m_hubRefreshes >= 1);
    }

    // A row the feed brings is used as it came: until its page is up with the caller's name, the
    // only reads are the check of the call by its id and the caller's profile.
    void aFedCallIsReadOnlyForItsFreshnessAndCaller()
    {
        makeIncomingCalls(std::chrono::minutes(1));
        QSignalSpy polls(m_incoming.get(), &IncomingCalls::pollFinished);
        QTRY_VERIFY_WITH_TIMEOUT(feedJoined(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(polls.size() >= 1, 10000);                 // the first look
        QTRY_VERIFY_WITH_TIMEOUT(!m_pipeline->launch().isRunning(), 10000); // the sign-in's processing
        m_standin.server().clearRequests();
        const QString id = ring();
        QTRY_COMPARE_WITH_TIMEOUT(incomingPages(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_incoming->callerLabel(), QStringLiteral("Смирнов Алексей"), 5000);
        QCOMPARE(m_incoming->callId(), id);
        QCOMPARE(m_incoming->callKind(), QStringLiteral("voice"));
        QCOMPARE(m_incoming->callState(), QStringLiteral("ringing"));
        QTest::qWait(300); // nothing more follows
        const QList<standin::RecordedRequest> calls =
            m_standin.server().requests("GET", QStringLiteral("/supabase/rest/v1/voice_calls"));
        QCOMPARE(calls.size(), 1);
        QVERIFY(QUrl::fromPercentEncoding(calls.first().rawQuery.toUtf8()).contains(QStringLiteral("id=eq.") + id));
        QCOMPARE(m_standin.server().requests("GET", QStringLiteral("/supabase/rest/v1/profiles")).size(), 1);
        // The caller hangs up: the call on screen says so as the feed brings it.
        QVERIFY(m_standin.calls().setCallState(id, QStringLiteral("ended")));
        QTRY_COMPARE_WITH_TIMEOUT(m_incoming->callState(), QStringLiteral("ended"), 5000);
    }

    // A second call that rings while the first one's page is up is offered at once, on top of
    // it, by the feed and by the poll alike; its page closing brings the first call back.
    void aSecondCallIsOfferedOnTop_data()
    {
        QTest::addColumn<bool>("feed");
        QTest::newRow("feed") << true;
        QTest::newRow("poll") << false;
    }
    void aSecondCallIsOfferedOnTop()
    {
        QFETCH(bool, feed);
        realtime()->setRefuseSockets(!feed);
        makeIncomingCalls(feed ? std::chrono::milliseconds(std::chrono::minutes(1)) : std::chrono::milliseconds(300));
        if (feed)
            QTRY_VERIFY_WITH_TIMEOUT(feedJoined(), 5000);
        const QString first = ring();
        QTRY_COMPARE_WITH_TIMEOUT(incomingPages(), 1, 5000);
        QCOMPARE(shownCallId(), first);
        const QString second = m_standin.addCall(kDmitry, kMaria, QStringLiteral("ringing")).value("id").toString();
        // Well inside the first call's 45-second lock.
        QTRY_COMPARE_WITH_TIMEOUT(incomingPages(), 2, 5000);
        QCOMPARE(shownCallId(), second);
        QCOMPARE(m_pipeline->coordinator().presentingCallId(), std::optional<QString>(second));
        QTRY_COMPARE_WITH_TIMEOUT(m_incoming->callerLabel(), QStringLiteral("Кузнецов Дмитрий"), 5000);
        // Later looks keep to these two pages.
        QTest::qWait(700);
        QCOMPARE(incomingPages(), 2);
        m_navigator->pages()->pop();
        QTRY_COMPARE(shownCallId(), first);
        QCOMPARE(incomingPages(), 1);
        QCOMPARE(m_incoming->callerLabel(), QStringLiteral("Смирнов Алексей"));
        QCOMPARE(serverState(first), QStringLiteral("ringing"));
        QCOMPARE(serverState(second), QStringLiteral("ringing"));
    }

    // With the feed down the 8-second poll (here a short one) still finds the call.
    void pollNoticesACallWithTheFeedDown()
    {
        realtime()->setRefuseSockets(true);
        makeIncomingCalls(std::chrono::milliseconds(300));
        const QString id = ring();
        QTRY_COMPARE_WITH_TIMEOUT(incomingPages(), 1, 5000);
        QCOMPARE(shownCallId(), id);
        QVERIFY(!feedJoined());
        // Later polls keep to one page.
        QSignalSpy polls(m_incoming.get(), &IncomingCalls::pollFinished);
        QTRY_VERIFY_WITH_TIMEOUT(polls.size() >= 3, 5000);
        QCOMPARE(incomingPages(), 1);
        QCOMPARE(serverState(id), QStringLiteral("ringing"));
    }

    // A poll whose answer never comes is given up; the next one finds the call, shown once.
    void aHangingPollIsGivenUp()
    {
        realtime()->setRefuseSockets(true);
        standin::Fault hang;
        hang.method = "GET";
        hang.pathPrefix = QStringLiteral("/supabase/rest/v1/voice_calls");
        hang.hang = true;
        m_standin.server().setFault(hang);
        const QString id = ring();
        makeIncomingCalls(std::chrono::milliseconds(250), std::chrono::milliseconds(400));
        QTRY_VERIFY_WITH_TIMEOUT(g_log.contains(QStringLiteral("[voice_incoming] poll failed: timed out")), 5000);
        QCOMPARE(incomingPages(), 0);
        m_standin.server().clearFaults();
        QTRY_COMPARE_WITH_TIMEOUT(incomingPages(), 1, 5000);
        QCOMPARE(shownCallId(), id);
        QTest::qWait(800);
        QCOMPARE(incomingPages(), 1);
    }

    // A ringing row older than 90 seconds (by the device's clock: the server's own clean-up has
    // not reached it yet) is rejected and dismissed, never shown.
    void staleCallsAreRejected()
    {
        m_offsetMs = 60'000;
        makeIncomingCalls(std::chrono::milliseconds(300));
        const QString stale = ring(40'000);
        QTRY_COMPARE_WITH_TIMEOUT(serverState(stale), QStringLiteral("rejected"), 5000);
        QTRY_VERIFY(m_calls->isVoiceCallDismissedLocally(stale));
        QCOMPARE(incomingPages(), 0);
    }

    // In a call every other call addressed to the member is rejected, ringing or not.
    void busyRuleRejectsOtherCalls()
    {
        makeIncomingCalls(std::chrono::minutes(1));
        QTRY_VERIFY_WITH_TIMEOUT(feedJoined(), 5000);
        await(m_calls->enter(QStringLiteral("active-call")));
        const QString other = ring();
        QTRY_COMPARE_WITH_TIMEOUT(serverState(other), QStringLiteral("rejected"), 5000);
        QTRY_VERIFY(m_calls->isVoiceCallDismissedLocally(other));
        QCOMPARE(incomingPages(), 0);
    }

    // Sign-out leaves the channel and stops the poll; a sign-in binds again and launches the
    // pending-call processing and the push sync.
    void followsTheSignIn()
    {
        makeIncomingCalls(std::chrono::milliseconds(300));
        QTRY_VERIFY_WITH_TIMEOUT(feedJoined(), 5000);
        QVERIFY(m_incoming->isPolling());
        await(m_maria->auth().signOut());
        QTRY_VERIFY(!m_incoming->hasChannel());
        QVERIFY(!m_incoming->isPolling());
        QTRY_VERIFY_WITH_TIMEOUT(!feedJoined(), 5000);
        const int syncs = m_pushSyncs;
        await(m_maria->auth().signInWithPassword(emailOf(kMaria), QStringLiteral("demo12345")));
        QTRY_VERIFY(m_incoming->hasChannel());
        QVERIFY(m_incoming->isPolling());
        QVERIFY(m_pushSyncs > syncs);
    }

    // Hidden or paused, the poll stops; back in front, it looks at once.
    void followsTheLifecycle()
    {
        realtime()->setRefuseSockets(true);
        makeIncomingCalls(std::chrono::minutes(1));
        QSignalSpy polls(m_incoming.get(), &IncomingCalls::pollFinished);
        QTRY_COMPARE_WITH_TIMEOUT(polls.size(), 1, 10000); // the first look
        m_lifecycle->setState(lifecycle::LifecycleService::State::Hidden);
        QVERIFY(!m_incoming->isPolling());
        const QString id = ring();
        QTest::qWait(200);
        QCOMPARE(incomingPages(), 0);
        m_lifecycle->setState(lifecycle::LifecycleService::State::Resumed);
        QVERIFY(m_incoming->isPolling());
        QTRY_COMPARE_WITH_TIMEOUT(incomingPages(), 1, 5000);
        QCOMPARE(shownCallId(), id);
    }

    // A poll answer that comes after the window hid shows no page in the hidden window: the call
    // is notified, and offered when the application comes back to the front.
    void aLatePollAnswerAfterHiding()
    {
        realtime()->setRefuseSockets(true);
        const QString id = ring();
        standin::Fault slow;
        slow.method = "GET";
        slow.pathPrefix = QStringLiteral("/supabase/rest/v1/voice_calls");
        slow.delay = std::chrono::milliseconds(700);
        m_standin.server().setFault(slow);
        makeIncomingCalls(std::chrono::minutes(1));
        QTest::qWait(200);
        m_lifecycle->setState(lifecycle::LifecycleService::State::Hidden);
        QTRY_COMPARE_WITH_TIMEOUT(m_notified->shown, 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_pipeline->launch().isRunning(), 10000); // the sign-in's processing
        QTest::qWait(300);
        QCOMPARE(m_notified->shown, 1);
        QCOMPARE(incomingPages(), 0);
        QCOMPARE(m_prefs->getString(keys::kPendingCallId).value_or(QString()), id);
        m_standin.server().clearFaults();
        m_lifecycle->setState(lifecycle::LifecycleService::State::Resumed);
        m_pipeline->launch().launchProcessPending(); // what the return to the front runs
        QTRY_COMPARE_WITH_TIMEOUT(incomingPages(), 1, 5000);
        QCOMPARE(shownCallId(), id);
    }

    // The service names a deleted row by its primary key alone and sends no delete to a binding
    // filtered on another column: a call held and then deleted still ends here.
    void aDeletedCallEnds()
    {
        makeIncomingCalls(std::chrono::minutes(1));
        QTRY_VERIFY_WITH_TIMEOUT(feedJoined(), 5000);
        const QString id = ring();
        QTRY_COMPARE_WITH_TIMEOUT(incomingPages(), 1, 5000);
        QVERIFY(m_pipeline->coordinator().isPresenting());
        // Another member's row going away changes nothing.
        const QString strangers = m_standin.addCall(kAlexey, kDmitry, QStringLiteral("ringing")).value("id").toString();
        m_standin.rest().deleteRows(QStringLiteral("voice_calls"),
                                    [&](const QJsonObject &r) { return r.value("id").toString() == strangers; });
        QTest::qWait(300);
        QVERIFY(!m_calls->isVoiceCallDismissedLocally(strangers));
        m_standin.rest().deleteRows(QStringLiteral("voice_calls"),
                                    [&](const QJsonObject &r) { return r.value("id").toString() == id; });
        QTRY_VERIFY_WITH_TIMEOUT(m_calls->isVoiceCallDismissedLocally(id), 5000);
        QVERIFY(!m_incoming->presentedIds().contains(id));
        QVERIFY(!m_pipeline->coordinator().isPresenting());
        QVERIFY(!m_pipeline->incoming().call(id));
    }
};

VERTA_TEST_CLASS(TstIncomingCallOverlay)
#include "tst_incoming_overlay.moc"
