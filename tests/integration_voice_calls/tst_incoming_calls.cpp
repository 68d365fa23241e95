/*
 * Drives incoming calls from a stored id or a direct request through to what the member sees and
 * what the server records. The pipeline suite runs the real pipeline with a clock, a foreground
 * flag and a recording notification service of its own, so a test sets keys or flags, starts an
 * operation, then compares pages, notifications and the row's state. The notification suite puts a
 * small server on the session bus and follows a notification out and its answers back. The two
 * meet in the preference keys, where a notification's answer is stored and from which the pipeline
 * picks it up.
 */
#include <QtTest>

#include "await_task.h"
#include "calls_fixture.h"
#include "core/push/hub_refresh_hook.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "features/voice_calls/data/incoming_call_notifications.h"
#include "features/voice_calls/data/incoming_call_pipeline.h"
#include "features/voice_calls/data/incoming_calls.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "features/voice_calls/data/voice_call_backend.h"
#include "features/voice_calls/data/voice_call_prefs_helper.h"
#include "platform/async/async_utils.h"
#include "platform/log/log.h"
#include "platform/notifications/local_notifications.h"
#include "platform/prefs/preference_store.h"
#include "platform/router/root_navigator.h"
#include "platform/router/router_page.h"
#include "platform/router/router_page_stack.h"
#include "platform/supabase/auth_client.h"
#include "test_registry.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QTemporaryDir>
#include <QUuid>

using namespace verta;
using namespace verta::voice_calls;
using namespace verta::testing;
using lirrel::LirrelIncomingCallNotifyMode;

namespace {

// Shared by both suites and filled while collectLog() is the log sink. Each init() clears it, so a
// search finds lines of the current test.
QStringList g_log;
void collectLog(const QString &line)
{
    g_log.append(line);
}

LirrelIncomingCallNotifyMode modeNamed(const QString &name)
{
    return lirrel::incomingCallModeFromName(name);
}

// A notification server on its own connection to the session bus, as a desktop runs one.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One record per Notify() call, with the id that was handed back to the caller.
    struct Shown {
        uint id;
        QString summary, body;
        QStringList actions;
    };
    QList<Shown> shown;
    QList<uint> closed;
    // Left changeable, so that a test can take a capability away before the first notification and
    // play a plainer desktop.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};

    // Plays the user's press on a button: the signal goes out over the bus with the id that
    // Notify() returned.
    void invoke(uint id, const QString &action) { Q_EMIT ActionInvoked(id, action); }

public Q_SLOTS:
    uint Notify(const QString &, uint replaces, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int)
    {
        // A replacement keeps its id, a new notification gets 500 plus the number of records so
        // far. The first gets 500; after one replacement of it the next new one gets 502, as
        // replacements are recorded too.
        const uint id = replaces ? replaces : uint(500 + shown.size());
        shown.append({id, summary, body, actions});
        return id;
    }
    // Records the request and emits no NotificationClosed, so the tests see what was asked for and
    // nothing that follows from a closing.
    void CloseNotification(uint id) { closed.append(id); }
    QStringList GetCapabilities() { return capabilities; }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
};

// Local notifications that record what they were asked to show (the pipeline's table).
class RecordingNotifications final : public notifications::LocalNotifications {
public:
    // The actionInvoked signal comes with the base class; a test emits it on this object to answer
    // a notification without a bus.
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

// The incoming-call pipeline of Мария (the callee) against the stand-in: Алексей's calls ring
// through the calls API's `voice_calls` rows; the clock is the test's, pages go to a root
// navigator of the test and notifications to a recording service.
class TstIncomingCallPipeline : public QObject {
    Q_OBJECT

    CallsStandin m_standin;
    QTemporaryDir m_dir;
    std::unique_ptr<supabase::SupabaseClient> m_maria;
    std::shared_ptr<prefs::PreferenceStore> m_prefs;
    std::shared_ptr<RecordingNotifications> m_shown;
    std::shared_ptr<VoiceCallActiveSession> m_calls;
    std::unique_ptr<router::RootNavigator> m_navigator;
    std::unique_ptr<IncomingCalls> m_incoming;
    // Points into m_incoming, which owns the pipeline; it is cleared in cleanup() before the owner
    // goes.
    IncomingCallPipeline *m_pipeline = nullptr;
    qint64 m_offsetMs = 0;             // the test's clock runs this far ahead of the real one
    std::optional<QDateTime> m_frozen; // or stands still here
    bool m_foreground = true;

    // A frozen time wins over the offset. Without one the clock goes on running, so the offset is
    // added to real time and not to a fixed start.
    QDateTime testNow() const { return m_frozen ? *m_frozen : QDateTime::currentDateTimeUtc().addMSecs(m_offsetMs); }
    QString addCall(const QString &kind = QStringLiteral("voice"))
    {
        const QString id = m_standin.addCall(kAlexey, kMaria, QStringLiteral("ringing")).value("id").toString();
        // The fixture writes each call as a voice call, so the wanted kind is set in a second
        // step.
        m_standin.rest().updateRows(
            QStringLiteral("voice_calls"), [&](const QJsonObject &r) { return r.value("id").toString() == id; },
            QJsonObject{{QStringLiteral("call_kind"), kind}});
        return id;
    }
    QString serverState(const QString &id) const
    {
        return m_standin.calls().call(id).value(QStringLiteral("state")).toString();
    }
    // Counts the pages of one screen anywhere in the stack, so a page covered by another one is
    // counted too.
    int pageCount(const QString &screen) const
    {
        int n = 0;
        for (int i = 0; i < m_navigator->pages()->count(); ++i)
            n += m_navigator->pages()->pageAt(i)->spec().screen == screen ? 1 : 0;
        return n;
    }
    // Audio and video get the same mode, so a test row may choose the kind of call freely without
    // changing the outcome.
    void setModes(LirrelIncomingCallNotifyMode mode)
    {
        lirrel::LirrelNotifySettings s;
        s.incomingAudio = mode;
        s.incomingVideo = mode;
        await(lirrel::saveLirrelNotifySettings(m_prefs, s));
    }
    void runPending()
    {
        m_pipeline->launch().launchProcessPending();
        // Processing that has opened a page may go on for as long as the page is up, so waiting
        // for its end alone could time out. A second page above the home page is therefore taken
        // as a result too.
        QTRY_VERIFY_WITH_TIMEOUT(!m_pipeline->launch().isRunning() || m_navigator->pages()->count() > 1, 10000);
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
        // The demo calls are removed after the reset has restored them, so that each call in the
        // table is one the test made.
        m_standin.rest().setRows(QStringLiteral("voice_calls"), {});
        g_log.clear();
        m_offsetMs = 0;
        m_frozen.reset();
        m_foreground = true;
        m_maria = m_standin.signedIn(kMaria);
        m_prefs = std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QUuid::createUuid().toString() + ".json"));
        m_shown = std::make_shared<RecordingNotifications>();
        m_calls = std::make_shared<VoiceCallActiveSession>(m_prefs,
                                                           makeSupabaseVoiceCallBackend(*m_maria, m_standin.siteUrl()));
        m_navigator = std::make_unique<router::RootNavigator>();
        // With a view attached, pages open at once; acceptedBeforeTheNavigatorExistsOpensLater()
        // takes it away to see them held back.
        m_navigator->attachView();
        // The route page the application always has under the call pages.
        async::fireAndForget([n = m_navigator.get()]() -> QCoro::Task<void> {
            QString home = QStringLiteral("HomeScreen");
            co_await n->pushPage(home);
        });
        IncomingCallDeps deps;
        // The client and the navigator go in as raw pointers, so both have to outlive m_incoming.
        deps.client = m_maria.get();
        deps.preferences = m_prefs;
        deps.calls = m_calls;
        deps.notifications = std::make_shared<IncomingCallNotifications>(m_shown, m_prefs);
        deps.navigator = m_navigator.get();
        deps.hook = std::make_shared<push::HubRefreshHook>();
        deps.portalBaseUrl = m_standin.siteUrl();
        // The flag and the clock are read at the moment of each call, so a test can change them
        // while an operation is under way.
        deps.inForeground = [this] { return m_foreground; };
        deps.clock = [this] { return testNow(); };
        // Neither listened to nor polled: the calls reach the pipeline by its own operations.
        m_incoming = std::make_unique<IncomingCalls>(IncomingCallsDeps{deps, nullptr, {}, {}});
        m_pipeline = &m_incoming->pipeline();
    }

    void cleanup()
    {
        // Closing the call pages lets operations that wait for their page come to an end. The home
        // page stays, which is why the loop stops at one.
        while (m_navigator->pages()->count() > 1)
            m_navigator->pages()->pop();
        // Processing has to be over before its parts are destroyed. They then go from the user to
        // the used: the pipeline's owner, the navigator, the call session, and the client last.
        QTRY_VERIFY_WITH_TIMEOUT(!m_pipeline->launch().isRunning(), 5000);
        m_pipeline = nullptr;
        m_incoming.reset();
        m_navigator.reset();
        m_calls.reset();
        m_maria.reset();
    }

    void presentationLockLapsesAfter45Seconds()
    {
        VoiceCallIncomingCoordinator &lock = m_pipeline->coordinator();
        lock.markPresenting(QStringLiteral("a"));
        // The lock still holds with the clock 45'000 ms ahead and has lapsed at 45'020 ms, without
        // anyone clearing it.
        m_offsetMs = 45'000;
        QVERIFY(lock.isPresenting());
        m_offsetMs = 45'020;
        QVERIFY(!lock.isPresenting());
        lock.markPresenting(QStringLiteral("a"));
        // Clearing with another call's id leaves the lock alone, so a page that closes late cannot
        // free the lock of the call that came after it.
        lock.clearPresenting(QStringLiteral("b"));
        QVERIFY(lock.isPresenting());
        lock.clearPresenting(QStringLiteral("a"));
        QVERIFY(!lock.isPresenting());
    }

    // A pending call (stored by push or a notification) processed at launch or on return.
    void pendingCallByModeTimingAndForeground_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("foreground");
        QTest::addColumn<bool>("page");
        // An empty text is a real expectation, a notification without a body, so the dash is
        // needed to say that none is shown.
        QTest::addColumn<QString>("notifiedBody"); // "-": no notification
        QTest::addColumn<bool>("dismissed");
        QTest::newRow("ring fresh front") << "ring"
                                          << "voice" << 10 << true << true << "-" << false;
        QTest::newRow("ring fresh back") << "ring"
                                         << "voice" << 10 << false << false << "Смирнов Алексей" << false;
        // This row and the next enclose the age limit: at 89 seconds the page still opens, at 91
        // the call is dismissed and rejected instead.
        QTest::newRow("ring 89 s front") << "ring"
                                         << "video" << 89 << true << true << "-" << false;
        QTest::newRow("ring stale front") << "ring"
                                          << "voice" << 91 << true << false << "-" << true;
        QTest::newRow("ring stale back") << "ring"
                                         << "voice" << 91 << false << false << "-" << true;
        // In this mode the member is notified even with the window in front, but no page opens and
        // the body stays empty.
        QTest::newRow("notify-only front") << "notifyOnly"
                                           << "voice" << 5 << true << false << "" << false;
        QTest::newRow("notify-only back") << "notifyOnly"
                                          << "video" << 5 << false << false << "Смирнов Алексей" << false;
        QTest::newRow("notify-only stale") << "notifyOnly"
                                           << "voice" << 120 << true << false << "-" << true;
        // Switched off means left alone: no page and no notification, but no dismissal either, so
        // the call goes on ringing on the server.
        QTest::newRow("off front") << "off"
                                   << "video" << 5 << true << false << "-" << false;
        QTest::newRow("off back") << "off"
                                  << "voice" << 5 << false << false << "-" << false;
    }
    void pendingCallByModeTimingAndForeground()
    {
        QFETCH(QString, mode);
        QFETCH(QString, kind);
        QFETCH(int, ageSeconds);
        QFETCH(bool, foreground);
        QFETCH(bool, page);
        QFETCH(QString, notifiedBody);
        QFETCH(bool, dismissed);
        setModes(modeNamed(mode));
        const QString id = addCall(kind);
        m_prefs->setString(keys::kPendingCallId, id);
        // The clock is moved forward instead of the row being dated back. A call created now is 91
        // seconds old to the pipeline when the offset is 91'000.
        m_offsetMs = qint64(ageSeconds) * 1000;
        m_foreground = foreground;
        runPending();
        // runPending() may have returned because of a page; this makes sure that either the
        // processing is over or the call's page is really there before the counts are compared.
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_pipeline->launch().isRunning() || pageCount(QStringLiteral("IncomingCallScreen")) == 1, 10000);
        QCOMPARE(pageCount(QStringLiteral("IncomingCallScreen")), page ? 1 : 0);
        if (page)
            QCOMPARE(m_incoming->callId(), id);
        QCOMPARE(m_shown->shown.size(), notifiedBody == QLatin1String("-") ? 0 : 1);
        if (!m_shown->shown.isEmpty()) {
            QCOMPARE(m_shown->shown.first().body, notifiedBody);
            QCOMPARE(m_shown->shown.first().title, QStringLiteral("Входящий звонок"));
            QCOMPARE(m_shown->shown.first().payload, id);
        }
        QCOMPARE(m_calls->isVoiceCallDismissedLocally(id), dismissed);
        // Nothing is ever accepted without the member; a stale call is rejected on the server.
        QTRY_COMPARE_WITH_TIMEOUT(serverState(id), dismissed ? QStringLiteral("rejected") : QStringLiteral("ringing"),
                                  5000);
        if (page) {
            m_navigator->pages()->pop();
            // The lock belongs to the open page, so closing the page has to free it well before
            // the 45 seconds are over.
            QTRY_VERIFY(!m_pipeline->coordinator().isPresenting());
        }
    }

    // An accept stored from the notification is honoured for 120 seconds.
    void storedAcceptWindow_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("now") << qint64(0) << true;
        // The limit itself still counts: 120'000 ms is accepted, 121'500 ms is not.
        QTest::newRow("exactly 120 s") << qint64(120'000) << true;
        QTest::newRow("121.5 s") << qint64(121'500) << false;
        // The stored time lies 30 seconds after the test's clock, as after a clock change. A
        // negative age is treated as fresh.
        QTest::newRow("in the future") << qint64(-30'000) << true;
    }
    void storedAcceptWindow()
    {
        QFETCH(qint64, ageMs);
        QFETCH(bool, accepted);
        const QString id = addCall();
        const qint64 now = testNow().toMSecsSinceEpoch();
        m_prefs->setString(keys::kPendingCallId, id);
        m_prefs->setString(keys::kPendingAutoAccept, id);
        m_prefs->setInt(keys::kPendingAutoAcceptAt, now - ageMs);
        // The test clock stands still for the comparison: the accept's time is an instant.
        m_frozen = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC);
        runPending();
        if (accepted) {
            QTRY_COMPARE_WITH_TIMEOUT(pageCount(QStringLiteral("VoiceCallScreen")), 1, 10000);
            const QVariantMap args = m_navigator->pages()->top()->spec().arguments;
            QCOMPARE(args.value(QStringLiteral("callId")).toString(), id);
            QCOMPARE(args.value(QStringLiteral("isCaller")).toBool(), false);
            QCOMPARE(args.value(QStringLiteral("peerLabel")).toString(), QStringLiteral("Смирнов Алексей"));
            // The token comes from the server's answer to the accept, so a page that has one shows
            // that the request was made and its answer used.
            QVERIFY(!args.value(QStringLiteral("token")).toString().isEmpty());
            QCOMPARE(serverState(id), QStringLiteral("accepted"));
            QCOMPARE(m_calls->activeCallId(), id);
        } else {
            // A lapsed accept does not drop the call. It rings on its page like a call nobody has
            // answered yet.
            QTRY_COMPARE_WITH_TIMEOUT(pageCount(QStringLiteral("IncomingCallScreen")), 1, 10000);
            QCOMPARE(serverState(id), QStringLiteral("ringing"));
            // The age is logged in whole seconds, cut off and not rounded up: 121'500 ms becomes
            // 121.
            QVERIFY(g_log.contains(QStringLiteral("[incoming_call] auto-accept expired (121s)")));
        }
        // The stored accept is used up in both cases; if it stayed, the next processing would meet
        // it again.
        QVERIFY(!m_prefs->getString(keys::kPendingAutoAccept));
    }

    void rejectBeforeAccept()
    {
        const QString first = addCall();
        const QString second = m_standin.addCall(kDmitry, kMaria, QStringLiteral("ringing")).value("id").toString();
        // Both answers wait for the same processing and name different calls. One pass has to
        // carry out the rejection and still open the other call.
        m_prefs->setString(keys::kPendingReject, first);
        m_prefs->setString(keys::kPendingAutoAccept, second);
        m_prefs->setInt(keys::kPendingAutoAcceptAt, testNow().toMSecsSinceEpoch());
        runPending();
        QTRY_COMPARE_WITH_TIMEOUT(pageCount(QStringLiteral("VoiceCallScreen")), 1, 10000);
        QCOMPARE(serverState(first), QStringLiteral("rejected"));
        QCOMPARE(serverState(second), QStringLiteral("accepted"));
    }

    // One page per call: a second call presented while the first one's page is up takes the lock
    // and goes on top, the first page stays; a ring meanwhile does nothing.
    void twoCallsRingingAtOnce()
    {
        const QString a = addCall();
        const QString b = m_standin.addCall(kDmitry, kMaria, QStringLiteral("ringing")).value("id").toString();
        // Not awaited, because present() lasts while its page is open. The id is captured by
        // value, as the operation outlives this statement.
        async::fireAndForget([p = m_pipeline, a] { return p->presenter().present(a); });
        QTRY_COMPARE_WITH_TIMEOUT(pageCount(QStringLiteral("IncomingCallScreen")), 1, 10000);
        // The first call holds the lock, so this ring must do nothing; the repeated present() on
        // the next line finds the page already up and returns without a second one.
        await(m_pipeline->alert().ring(b));
        await(m_pipeline->presenter().present(a));
        QCOMPARE(pageCount(QStringLiteral("IncomingCallScreen")), 1);
        async::fireAndForget([p = m_pipeline, b] { return p->presenter().present(b); });
        QTRY_COMPARE_WITH_TIMEOUT(pageCount(QStringLiteral("IncomingCallScreen")), 2, 10000);
        QCOMPARE(m_incoming->callId(), b);
        QCOMPARE(m_pipeline->coordinator().presentingCallId(), std::optional<QString>(b));
        // The second page closes: the first one is still there and the lock is free.
        m_navigator->pages()->pop();
        // The lock passed to the second call when it was presented, and it is not handed back to
        // the first one on closing, although that page is still open.
        QTRY_VERIFY(!m_pipeline->coordinator().isPresenting());
        QCOMPARE(pageCount(QStringLiteral("IncomingCallScreen")), 1);
        // The current call follows the page that is now on top, so it returns to the first id once
        // the second page has gone.
        QTRY_COMPARE(m_incoming->callId(), a);
        QCOMPARE(serverState(a), QStringLiteral("ringing"));
        QCOMPARE(serverState(b), QStringLiteral("ringing"));
    }

    // The lock lapses after 45 seconds, but a call whose page is still up is not pushed again (a
    // processing on the return to the front presents the pending call once more).
    void aShownCallIsNotPushedTwice()
    {
        const QString a = addCall();
        async::fireAndForget([p = m_pipeline, a] { return p->presenter().present(a); });
        QTRY_COMPARE_WITH_TIMEOUT(pageCount(QStringLiteral("IncomingCallScreen")), 1, 10000);
        // Past the 45 seconds the lock no longer tells that the call is shown, so what stops a
        // second push has to be the page itself.
        m_offsetMs = 46'000;
        QVERIFY(!m_pipeline->coordinator().isPresenting());
        // Ends at once: it pushes nothing, so it has no page to wait for.
        await(m_pipeline->presenter().present(a), std::chrono::seconds(5));
        QCOMPARE(pageCount(QStringLiteral("IncomingCallScreen")), 1);
        QCOMPARE(m_incoming->callId(), a);
    }

    // The window hides while the call is still checked: no page in a hidden window, the call
    // rings as in the background.
    void hiddenWhileTheCallIsChecked()
    {
        const QString id = addCall();
        standin::Fault slow;
        slow.method = "GET";
        slow.pathPrefix = QStringLiteral("/supabase/rest/v1/voice_calls");
        // The delay of 600 ms leaves a gap in which the call's row has been asked for but not
        // received; the flag changes about halfway through it.
        slow.delay = std::chrono::milliseconds(600);
        m_standin.server().setFault(slow);
        async::fireAndForget([p = m_pipeline, id] { return p->presenter().present(id); });
        QTest::qWait(300);
        m_foreground = false;
        QTRY_COMPARE_WITH_TIMEOUT(m_shown->shown.size(), 1, 10000);
        QCOMPARE(m_shown->shown.first().payload, id);
        QCOMPARE(pageCount(QStringLiteral("IncomingCallScreen")), 0);
        // The attempt to present has ended in a notification, so it must not leave the lock behind
        // for a page that was not opened.
        QVERIFY(!m_pipeline->coordinator().isPresenting());
    }

    // Declined from its notification while the application runs: the application's own call
    // state ends the call, so the lock, the alert and the notification's key follow at once.
    void declineFromTheNotificationReachesTheCallState_data()
    {
        QTest::addColumn<bool>("foreground");
        QTest::newRow("page shown") << true;
        QTest::newRow("notified in the background") << false;
    }
    void declineFromTheNotificationReachesTheCallState()
    {
        QFETCH(bool, foreground);
        m_foreground = foreground;
        const QString id = addCall();
        if (foreground) {
            async::fireAndForget([p = m_pipeline, id] { return p->presenter().present(id); });
            // The lock is the sign that presenting has got far enough for the decline to have
            // something to end.
            QTRY_VERIFY_WITH_TIMEOUT(m_pipeline->coordinator().isPresenting(), 10000);
        } else {
            await(m_pipeline->alert().ring(id));
            QCOMPARE(m_pipeline->alert().lastRungCallId(), std::optional<QString>(id));
            QCOMPARE(m_prefs->getString(keys::kLastIncomingNotifCallId).value_or(QString()), id);
        }
        // Carries the same id, action and payload that a press on the notification's reject button
        // would, without going through a bus.
        Q_EMIT m_shown->actionInvoked(IncomingCallNotifications::notificationIdFor(id),
                                      IncomingCallNotifications::kRejectAction, id);
        QTRY_COMPARE_WITH_TIMEOUT(serverState(id), QStringLiteral("rejected"), 5000);
        // Once the server has the rejection, the local marks are compared without waiting, as they
        // are expected to be set by then. The removal of the stored key is given time.
        QVERIFY(m_calls->isVoiceCallDismissedLocally(id));
        QVERIFY(!m_pipeline->coordinator().isPresenting());
        QCOMPARE(m_pipeline->alert().lastRungCallId(), std::nullopt);
        QTRY_VERIFY(!m_prefs->getString(keys::kLastIncomingNotifCallId));
        QVERIFY(!m_prefs->getString(keys::kPendingCallId));
    }

    void backgroundRingNotifiesOnce()
    {
        m_foreground = false;
        const QString id = addCall();
        await(m_pipeline->alert().ring(id));
        // A second ring for the same call, as when push and a poll both report it, must not raise
        // another notification.
        await(m_pipeline->alert().ring(id));
        QCOMPARE(m_shown->shown.size(), 1);
        QCOMPARE(m_pipeline->alert().lastRungCallId(), std::optional<QString>(id));
    }

    void acceptedBeforeTheNavigatorExistsOpensLater()
    {
        // Without a view no page can open. The accept must still reach the server at once, and its
        // page has to wait.
        m_navigator->detachView();
        const QString id = addCall(QStringLiteral("video"));
        await(m_pipeline->launch().acceptCallById(id));
        // The home page is the one counted here: the call page is held back until the view is
        // attached again.
        QCOMPARE(m_navigator->pages()->count(), 1);
        QCOMPARE(serverState(id), QStringLiteral("accepted"));
        m_navigator->attachView();
        QTRY_COMPARE_WITH_TIMEOUT(pageCount(QStringLiteral("VoiceCallScreen")), 1, 5000);
        QCOMPARE(m_navigator->pages()->top()->spec().arguments.value(QStringLiteral("isVideo")).toBool(), true);
    }

    void acceptThatCannotOpen()
    {
        // In a call: only dismissed.
        const QString busy = addCall();
        await(m_calls->enter(QStringLiteral("other")));
        await(m_pipeline->launch().acceptCallById(busy));
        QVERIFY(m_calls->isVoiceCallDismissedLocally(busy));
        // The other call has to be left first, or the next accept would be turned down for being
        // in a call and the missing token would go untested.
        await(m_calls->leave(QStringLiteral("other")));
        // An answer without a token: dismissed, nothing opens.
        const QString id = addCall();
        standin::Fault f;
        f.method = "POST";
        f.pathPrefix = QStringLiteral("/api/calls/v1/") + id + QStringLiteral("/accept");
        f.status = 200;
        // The answer has status 200, a media address and a call but no token, so what stops the
        // page is the content and not a failed request.
        f.body = QByteArray("{\"livekit_url\":\"ws://127.0.0.1:7880\",\"call\":{}}");
        m_standin.server().setFault(f);
        await(m_pipeline->launch().acceptCallById(id));
        QVERIFY(m_calls->isVoiceCallDismissedLocally(id));
        QCOMPARE(m_navigator->pages()->count(), 1);
        // Ids that would leave their path segment reach no call and accept nothing.
        m_standin.server().clearRequests();
        // Put into the accept path as they are, these ids would step up a level, add a segment or
        // start a query and so address something else.
        for (const QString &odd : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("c?d")})
            await(m_pipeline->launch().acceptCallById(odd));
        QVERIFY(m_standin.server().requests("POST", QStringLiteral("/api/calls/v1")).isEmpty());
        QCOMPARE(m_navigator->pages()->count(), 1);
    }
};

// The incoming-call notification on a freedesktop notification service of the test's own on the
// session bus, and its answers: in the running application and through the background entry.
class TstIncomingCallNotifications : public QObject {
    Q_OBJECT

    CallsStandin m_standin;
    QTemporaryDir m_dir;
    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<QDBusConnection> m_serverBus;
    // Counts up to give each connection a name of its own, since Qt hands back the existing
    // connection for a name already in use.
    int m_connection = 0;
    std::shared_ptr<prefs::PreferenceStore> m_prefs;
    std::shared_ptr<notifications::FreedesktopNotifications> m_service;
    std::unique_ptr<IncomingCallNotifications> m_notifications;
    bool m_foreground = true;

    void startServer()
    {
        // A separate connection makes the calls travel over the bus, as they do between an
        // application and its desktop.
        m_serverBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("fake-call-notify-%1").arg(++m_connection)));
        m_server = std::make_unique<FakeNotificationServer>();
        // The object is registered before the service name, so whoever sees the name appear finds
        // the object ready to answer.
        QVERIFY(m_serverBus->registerObject(notifications::FreedesktopNotifications::kPath, m_server.get(),
                                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        // Fails when another program on the bus already owns the name, for instance a desktop's
        // own notification service; a private session bus avoids that.
        QVERIFY(m_serverBus->registerService(notifications::FreedesktopNotifications::kService));
    }
    void stopServer()
    {
        // A test may have stopped the server itself, and cleanup() then calls this a second time.
        if (!m_serverBus)
            return;
        // The name goes first, so that no new call is sent to an object about to disappear; the
        // object itself is deleted last.
        m_serverBus->unregisterService(notifications::FreedesktopNotifications::kService);
        m_serverBus->unregisterObject(notifications::FreedesktopNotifications::kPath);
        QDBusConnection::disconnectFromBus(m_serverBus->name());
        m_serverBus.reset();
        m_server.reset();
    }
    // A missing key reads as an empty string, so comparing with an empty string checks that
    // nothing is stored.
    QString key(const QString &k) const { return m_prefs->getString(k).value_or(QString()); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus (run under dbus-run-session)");
        QVERIFY(m_dir.isValid());
        m_standin.start(this);
        log::setSink(&collectLog);
    }
    void cleanupTestCase() { log::setSink(nullptr); }

    void init()
    {
        m_standin.reset();
        g_log.clear();
        // The server is on the bus before the service object is made, so the service finds it
        // there from the start.
        startServer();
        m_prefs = std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QUuid::createUuid().toString() + ".json"));
        m_service = std::make_shared<notifications::FreedesktopNotifications>();
        m_foreground = true;
        m_notifications =
            std::make_unique<IncomingCallNotifications>(m_service, m_prefs, [this] { return m_foreground; });
    }
    void cleanup()
    {
        // Taken down from the user to the used: the call notifications, the service they speak
        // through, then the server at the far end.
        m_notifications.reset();
        m_service.reset();
        stopServer();
    }

    void idsAreStableAndInRange()
    {
        // The 31-multiplier hash of "hello" is 99162322 in every process: 77001 + 322.
        QCOMPARE(IncomingCallNotifications::notificationIdFor(QStringLiteral("hello")), 77323);
        for (int i = 0; i < 500; ++i) {
            const int id = IncomingCallNotifications::notificationIdFor(QUuid::createUuid().toString());
            // The remainder is taken by 900: 99162322 less 900 × 110180 leaves the 322 above. That
            // gives the 900 ids from 77001 to 77900.
            QVERIFY(id >= 77001 && id <= 77900);
        }
        // Forty characters of the highest value overflow a 32-bit hash many times over. A negative
        // remainder would fall below 77001, so the hash has to be kept non-negative.
        QVERIFY(IncomingCallNotifications::notificationIdFor(QString(40, QChar(0xffff))) >= 77001);
    }

    void oneNotificationAtATime()
    {
        await(m_notifications->showIncomingCall(QStringLiteral("call-a"), QStringLiteral("Входящий звонок"),
                                                QStringLiteral("  Алексей Смирнов ")));
        QCOMPARE(m_server->shown.size(), 1);
        // The spaces around the given name are trimmed before it is sent.
        QCOMPARE(m_server->shown.first().body, QStringLiteral("Алексей Смирнов"));
        QVERIFY(m_server->shown.first().actions.contains(QStringLiteral("accept_call")));
        QVERIFY(m_server->shown.first().actions.contains(QStringLiteral("reject_call")));
        await(m_notifications->showIncomingCall(QStringLiteral("call-a")));
        // Showing the same call again must not close its notification, which would take away the
        // one the member may be about to answer.
        QVERIFY(m_server->closed.isEmpty());
        await(m_notifications->showIncomingCall(QStringLiteral("call-b")));
        // A new call closes the earlier one's notification, by the id the server gave it and not
        // by the one computed from the call.
        QCOMPARE(m_server->closed, QList<uint>{m_server->shown.first().id});
        QCOMPARE(key(keys::kLastIncomingNotifCallId), QStringLiteral("call-b"));
        QCOMPARE(key(keys::kPendingCallId), QStringLiteral("call-b"));
        await(m_notifications->cancelIncomingCall());
        QCOMPARE(m_server->closed.size(), 2);
        // The key names the call whose notification is up, so it has to go when the notification
        // does.
        QCOMPARE(key(keys::kLastIncomingNotifCallId), QString());
    }

    // A member's name is text: a server that reads markup gets it escaped, one that does not
    // gets it as it is.
    void callerNamesAreNotMarkup_data()
    {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("body");
        const QString name = QStringLiteral("<a href=\"https://x.test\">Алексей</a> & <b>co</b>");
        // Angle brackets and the ampersand are escaped while the quotes stay as they are, which is
        // enough in text between tags.
        QTest::newRow("markup server") << true
                                       << QStringLiteral("&lt;a href=\"https://x.test\"&gt;Алексей&lt;/a&gt; &amp; "
                                                         "&lt;b&gt;co&lt;/b&gt;");
        QTest::newRow("plain server") << false << name;
    }
    void callerNamesAreNotMarkup()
    {
        QFETCH(bool, markup);
        QFETCH(QString, body);
        // Taken out before the notification is shown, since what the server can do decides how the
        // body is written.
        if (!markup)
            m_server->capabilities.removeAll(QStringLiteral("body-markup"));
        await(m_notifications->showIncomingCall(QStringLiteral("call-m"), QStringLiteral("Входящий звонок"),
                                                QStringLiteral("<a href=\"https://x.test\">Алексей</a> & <b>co</b>")));
        QCOMPARE(m_server->shown.size(), 1);
        QCOMPARE(m_server->shown.first().body, body);
        QCOMPARE(m_server->shown.first().summary, QStringLiteral("Входящий звонок"));
    }

    void answersFromTheService()
    {
        QSignalSpy rejects(m_notifications.get(), &IncomingCallNotifications::rejectRequested);
        QSignalSpy processing(m_notifications.get(), &IncomingCallNotifications::processingRequested);
        await(m_notifications->showIncomingCall(QStringLiteral("call-a")));
        // The server knows the notification by the id it gave out itself, so the answers below
        // have to use that one.
        const uint serverId = m_server->shown.constLast().id;
        // A press on the notification itself: the call is stored as pending and processing is
        // asked for, but nothing is accepted yet.
        m_server->invoke(serverId, QStringLiteral("default"));
        QTRY_COMPARE(processing.size(), 1);
        QCOMPARE(key(keys::kPendingCallId), QStringLiteral("call-a"));
        QCOMPARE(key(keys::kPendingAutoAccept), QString());

        m_foreground = false;
        // Taken just before the press, so the stored time can be told from a missing one, which
        // reads as 0, and from an older one.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        m_server->invoke(serverId, QStringLiteral("accept_call"));
        QTRY_COMPARE(key(keys::kPendingAutoAccept), QStringLiteral("call-a"));
        QVERIFY(m_prefs->getInt(keys::kPendingAutoAcceptAt).value_or(0) >= before);
        QCOMPARE(processing.size(), 1); // in the background the next processing takes it
        QVERIFY(g_log.contains(QStringLiteral("[incoming_call] notification action=accept_call call=call-a")));

        m_server->invoke(serverId, QStringLiteral("reject_call"));
        QTRY_COMPARE(rejects.size(), 1);
        QCOMPARE(rejects.first().first().toString(), QStringLiteral("call-a"));
        // Another application's notification and a blank payload change nothing.
        m_server->invoke(serverId + 77, QStringLiteral("reject_call"));
        m_notifications->handleNotificationResponse(QStringLiteral("  "), QStringLiteral("accept_call"));
        // Both answers should change nothing, which leaves no condition to wait for; the pause
        // gives a wrong reaction time to arrive.
        QTest::qWait(100);
        QCOMPARE(rejects.size(), 1);
    }

    void absentServiceLeavesTheCallPending()
    {
        stopServer();
        await(m_notifications->cancelForCall(QStringLiteral("x"))); // logged, not raised
        bool failed = false;
        // Showing does raise the failure, unlike cancelling, so the caller can learn that the
        // member was not told.
        try {
            await(m_notifications->showIncomingCall(QStringLiteral("call-z")));
        } catch (const Error &) {
            failed = true;
        }
        QVERIFY(failed);
        // The call is stored as pending although it could not be shown, so the next processing can
        // still find it.
        QCOMPARE(key(keys::kPendingCallId), QStringLiteral("call-z"));
        QVERIFY(g_log.filter(QStringLiteral("[incoming_call] cancel notification: ")).size() == 1);
    }

    void backgroundEntryRejectsFromTheStoredHandOff()
    {
        m_standin.reset();
        const QString id = m_standin.addCall(kAlexey, kMaria, QStringLiteral("ringing")).value("id").toString();
        m_prefs->setString(keys::kPendingCallId, id);
        // The entry opens its own store over the same file and its own sign-in.
        auto entryStore = std::make_shared<prefs::PreferenceStore>(m_prefs->filePath());
        auto maria = m_standin.signedIn(kMaria);
        BackgroundRejectDeps deps{entryStore, maria.get(), {}, m_standin.siteUrl()};
        await(notificationTapBackground(deps, id, QStringLiteral("reject_call")));
        QCOMPARE(m_standin.calls().call(id).value(QStringLiteral("state")).toString(), QStringLiteral("rejected"));
        QVERIFY(g_log.contains(QStringLiteral("[incoming_call] background reject ok call=") + id));
        // The application sees the call dismissed and nothing pending.
        QVERIFY(VoiceCallPrefs(m_prefs).isDismissed(id));
        QCOMPARE(key(keys::kPendingCallId), QString());

        // Without a sign-in the call still ends on this device.
        const QString second = m_standin.addCall(kAlexey, kMaria, QStringLiteral("ringing")).value("id").toString();
        // With the session gone the server cannot be told. The dismissal is still kept on the
        // device, and the row goes on ringing.
        await(maria->auth().signOut());
        await(rejectVoiceCallFromBackground(deps, second));
        QVERIFY(g_log.contains(QStringLiteral("[incoming_call] background reject: no session")));
        QVERIFY(VoiceCallPrefs(m_prefs).isDismissed(second));
        QCOMPARE(m_standin.calls().call(second).value(QStringLiteral("state")).toString(), QStringLiteral("ringing"));

        // A tap or an accept in the entry is only stored.
        await(notificationTapBackground(deps, QStringLiteral("call-q"), QStringLiteral("accept_call")));
        QCOMPARE(key(keys::kPendingAutoAccept), QStringLiteral("call-q"));
    }
};

// Both suites are registered here, and the generated file included below supplies the meta-object
// code for the Q_OBJECT classes defined in this source.
VERTA_TEST_CLASS(TstIncomingCallPipeline)
VERTA_TEST_CLASS(TstIncomingCallNotifications)
#include "tst_incoming_calls.moc"
