#include <QtTest>

#include "app_window_fixture.h"
#include "await_task.h"
#include "calls_module.h"
#include "fake_media_room.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "features/voice_calls/data/incoming_calls.h"
#include "platform/mediaroom/media_room_provider.h"
#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"
#include "platform/state/app_container.h"
#include "realtime_module.h"
#include "rest_module.h"
#include "standin_server.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QUrl>
#include <QQuickWindow>

using namespace verta;
using namespace verta::voice_calls;
using testing::AppWindowFixture;
using testing::FakeMediaRoomFactory;

namespace {
const QString kAlexey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001");
const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
const QString kDmitry = QStringLiteral("5e0c1a00-0000-4000-8000-000000000003");
} // namespace

// The incoming-call page in the running window, signed in as Мария: Алексей's call rings through
// the stand-in's `voice_calls`, the application's incoming-call layer notices it by its realtime
// feed and the page offers it. Accept (also pressed twice), decline, the call that stops ringing
// while shown, the accept of a call that went stale, a second call while one is offered, and the
// back action; all by mouse and keys.
class TstIncomingCallScreen : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;
    std::shared_ptr<FakeMediaRoomFactory> m_rooms = std::make_shared<FakeMediaRoomFactory>();

    standin::CallsModule *calls() const { return standin::CallsModule::of(m_app.server()); }
    standin::RestModule *rest() const { return standin::RestModule::of(m_app.server()); }
    VoiceCallActiveSession *session() const { return app::appContainer().read(voiceCallActiveSessionProvider).get(); }
    QString callState(const QString &id) const { return calls()->call(id).value(QStringLiteral("state")).toString(); }
    int accepts(const QString &id) const
    {
        return int(
            m_app.server()->requests("POST", QStringLiteral("/api/calls/v1/") + id + QStringLiteral("/accept")).size());
    }

    // `caller` rings Мария.
    QString ring(const QString &caller = kAlexey)
    {
        const QJsonObject row = rest()->insertRow(
            QStringLiteral("voice_calls"),
            QJsonObject{{QStringLiteral("state"), QStringLiteral("ringing")},
                        {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                        {QStringLiteral("caller_id"), caller},
                        {QStringLiteral("callee_id"), kMaria},
                        {QStringLiteral("call_kind"), QStringLiteral("voice")}});
        return row.value(QStringLiteral("id")).toString();
    }

    // Алексей rings Мария; her window shows the page.
    QString ringAndShow()
    {
        const QString id = ring();
        if (!m_app.settledScreen(QStringLiteral("incomingCallScreen")))
            return QString();
        // The caller's name is in before the case changes the row.
        QTest::qWait(400);
        return id;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The calls are noticed by their feed here; the poll (tested on its own) would race the
        // cases that age a row behind the feed's back.
        VoiceCallIncomingTimings timings;
        timings.poll = std::chrono::hours(1);
        QVERIFY2(m_app.start(QStringLiteral("ru"), {mediaroom::mediaRoomFactoryProvider.overrideWithValue(
                                                        std::static_pointer_cast<mediaroom::MediaRoomFactory>(m_rooms)),
                                                    voiceCallIncomingTimingsProvider.overrideWithValue(timings)}),
                 qPrintable(m_app.error()));
        standin::MediaRoomSettings media;
        media.url = QStringLiteral("ws://media.test");
        calls()->setMediaRoom(media);
        QVERIFY(m_app.signIn(QStringLiteral("maria.ivanova@example.com")));
    }

    void cleanupTestCase() { m_app.stop(); }

    void init()
    {
        m_app.clearSnackBars();
        m_app.server()->clearFaults();
        rest()->setRows(QStringLiteral("voice_calls"), {});
    }

    void cleanup()
    {
        m_app.server()->clearFaults();
        if (m_app.item(QStringLiteral("voiceCallScreen")))
            QVERIFY(m_app.click(QStringLiteral("voiceCallEndButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("voiceCallScreen")), 5000);
        // One Escape per page still up (a second call's page stands above the first).
        for (int n = 0; n < 3 && m_app.item(QStringLiteral("incomingCallScreen")); ++n) {
            QPointer<QQuickItem> page = m_app.item(QStringLiteral("incomingCallScreen"));
            m_app.keyClick(Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("incomingCallScreen")) != page, 5000);
        }
        QVERIFY(!m_app.item(QStringLiteral("incomingCallScreen")));
    }

    void ringingCallIsOfferedAndAccepted()
    {
        const QString id = ringAndShow();
        QVERIFY(!id.isEmpty());
        QTRY_COMPARE(m_app.textOf(QStringLiteral("incomingCallCaller")), QStringLiteral("Смирнов Алексей"));
        QCOMPARE(m_app.textOf(QStringLiteral("incomingCallHeading")), QStringLiteral("Входящий звонок"));
        QCOMPARE(m_app.textOf(QStringLiteral("incomingCallQuestion")), QStringLiteral("Принять голосовой звонок?"));
        QCOMPARE(m_app.labelOf(QStringLiteral("incomingCallAccept")), QStringLiteral("Принять"));
        QCOMPARE(m_app.labelOf(QStringLiteral("incomingCallDecline")), QStringLiteral("Отклонить"));
        QVERIFY(m_app.checkLayout(QStringLiteral("incomingCallScreen")));
        m_app.saveScreenshot(QStringLiteral("incoming_call_ringing"));
        // A narrow window keeps both buttons reachable.
        QVERIFY(m_app.resizeWindow(QSize(420, 640)));
        QVERIFY(m_app.checkLayout(QStringLiteral("incomingCallScreen")));
        m_app.saveScreenshot(QStringLiteral("incoming_call_narrow"));
        QVERIFY(m_app.resizeWindow(QSize(1120, 760)));

        QVERIFY(m_app.click(QStringLiteral("incomingCallAccept")));
        QVERIFY(m_app.settledScreen(QStringLiteral("voiceCallScreen")));
        QVERIFY(!m_app.item(QStringLiteral("incomingCallScreen")));
        QCOMPARE(callState(id), QStringLiteral("accepted"));
        QCOMPARE(accepts(id), 1);
        QTRY_COMPARE(session()->activeCallId(), id);
        QCOMPARE(m_app.textOf(QStringLiteral("voiceCallTitle")), QStringLiteral("Смирнов Алексей"));
    }

    // Two quick presses while the first accept still checks the call: one accept.
    void acceptPressedTwice()
    {
        const QString id = ringAndShow();
        QVERIFY(!id.isEmpty());
        standin::Fault slow;
        slow.method = "GET";
        slow.pathPrefix = QStringLiteral("/supabase/rest/v1/voice_calls");
        slow.delay = std::chrono::milliseconds(800); // every read of the calls while the case runs
        m_app.server()->setFault(slow);
        QQuickItem *accept = m_app.item(QStringLiteral("incomingCallAccept"));
        QVERIFY(accept);
        const QPoint at = accept->mapToScene(QPointF(accept->width() / 2, accept->height() / 2)).toPoint();
        QTest::mouseClick(m_app.window(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY(m_app.item(QStringLiteral("incomingCallProgress")));
        QVERIFY(!m_app.item(QStringLiteral("incomingCallAccept")));
        m_app.saveScreenshot(QStringLiteral("incoming_call_busy"));
        QTest::mouseClick(m_app.window(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::keyClick(m_app.window(), Qt::Key_Space);
        QVERIFY(m_app.settledScreen(QStringLiteral("voiceCallScreen")));
        QTest::qWait(500);
        QCOMPARE(accepts(id), 1);
        QCOMPARE(callState(id), QStringLiteral("accepted"));
    }

    void declineRejectsAndCloses()
    {
        const QString id = ringAndShow();
        QVERIFY(!id.isEmpty());
        QVERIFY(m_app.click(QStringLiteral("incomingCallDecline")));
        QTRY_VERIFY(!m_app.item(QStringLiteral("incomingCallScreen")));
        QTRY_COMPARE(callState(id), QStringLiteral("rejected"));
        QVERIFY(session()->isVoiceCallDismissedLocally(id));
        QVERIFY(!session()->isInCall());
    }

    // Declining without the server still ends the call here and closes the page.
    void declineWhileTheServerIsDown()
    {
        const QString id = ringAndShow();
        QVERIFY(!id.isEmpty());
        standin::Fault down;
        down.pathPrefix = QStringLiteral("/api/calls/v1/");
        down.status = 503;
        m_app.server()->setFault(down);
        QVERIFY(m_app.click(QStringLiteral("incomingCallDecline")));
        QTRY_VERIFY(!m_app.item(QStringLiteral("incomingCallScreen")));
        QVERIFY(session()->isVoiceCallDismissedLocally(id));
        QCOMPARE(callState(id), QStringLiteral("ringing"));
        m_app.server()->clearFaults();
        calls()->setCallState(id, QStringLiteral("ended"));
    }

    // Answered on another device, ended by the caller, missed or its row deleted while the page
    // is shown: it closes.
    void callStopsRingingWhileShown_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("answered elsewhere") << "accepted";
        QTest::newRow("caller hung up") << "ended";
        QTest::newRow("missed") << "missed";
        QTest::newRow("row deleted") << "";
    }
    void callStopsRingingWhileShown()
    {
        QFETCH(QString, state);
        const QString id = ringAndShow();
        QVERIFY(!id.isEmpty());
        if (state.isEmpty())
            QCOMPARE(rest()->deleteRows(QStringLiteral("voice_calls"),
                                        [&](const QJsonObject &r) { return r.value("id").toString() == id; }),
                     1);
        else
            QVERIFY(calls()->setCallState(id, state));
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("incomingCallScreen")), 5000);
        QVERIFY(session()->isVoiceCallDismissedLocally(id));
        QCOMPARE(accepts(id), 0);
        QVERIFY(!m_app.item(QStringLiteral("voiceCallScreen")));
    }

    // The caller hangs up while the read of the call by its id is on its way, and that read
    // answers late with the row as it stood ("ringing"): the call stays ended, no page stays up.
    void aLateReadDoesNotRingAnEndedCall()
    {
        // The call is heard through the incoming-call feed, as while the application runs.
        const auto *realtime =
            dynamic_cast<standin::RealtimeModule *>(m_app.server()->moduleAt(QStringLiteral("/supabase/realtime/v1")));
        QVERIFY(realtime);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto &c : realtime->joinedChannels())
                    if (c.topic == QStringLiteral("realtime:voice-incoming:") + kMaria)
                        return true;
                return false;
            }(),
            15000);
        QTest::qWait(200); // the join is answered
        standin::Fault late;
        late.method = "GET";
        late.pathPrefix = QStringLiteral("/supabase/rest/v1/voice_calls");
        late.delay = std::chrono::milliseconds(2500);
        m_app.server()->setFault(late);
        m_app.server()->clearRequests();
        const QJsonObject row = rest()->insertRow(
            QStringLiteral("voice_calls"),
            QJsonObject{{QStringLiteral("state"), QStringLiteral("ringing")},
                        {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                        {QStringLiteral("caller_id"), kAlexey},
                        {QStringLiteral("callee_id"), kMaria},
                        {QStringLiteral("call_kind"), QStringLiteral("voice")}});
        const QString id = row.value(QStringLiteral("id")).toString();
        const QString byId = QStringLiteral("id=eq.") + id;
        const auto readById = [&] {
            for (const standin::RecordedRequest &r :
                 m_app.server()->requests("GET", QStringLiteral("/supabase/rest/v1/voice_calls")))
                if (QUrl::fromPercentEncoding(r.rawQuery.toUtf8()).contains(byId))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(readById(), 10000);
        QVERIFY(calls()->setCallState(id, QStringLiteral("ended")));
        // The late answers arrive (2.5 s after their reads) and any page they brought is gone.
        QTest::qWait(4000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.item(QStringLiteral("incomingCallScreen")), 5000);
        m_app.server()->clearFaults();
        QTest::qWait(1000);
        QVERIFY(!m_app.item(QStringLiteral("incomingCallScreen")));
        QCOMPARE(accepts(id), 0);
    }

    // The row still says "ringing" but went stale: accept says so and closes without accepting.
    void acceptOfACallThatWentStale()
    {
        const QString id = ringAndShow();
        QVERIFY(!id.isEmpty());
        // The row ages without a change event, as a call left ringing does: an update would be
        // heard by the overlay, which rejects a stale ringing row itself.
        QJsonArray rows = rest()->rows(QStringLiteral("voice_calls"));
        for (QJsonValueRef r : rows) {
            QJsonObject row = r.toObject();
            if (row.value(QStringLiteral("id")).toString() == id)
                row.insert(QStringLiteral("created_at"),
                           QDateTime::currentDateTimeUtc().addSecs(-120).toString(Qt::ISODateWithMs));
            r = row;
        }
        rest()->setRows(QStringLiteral("voice_calls"), rows);
        QTest::qWait(200);
        QVERIFY(m_app.item(QStringLiteral("incomingCallScreen")));
        QVERIFY(m_app.click(QStringLiteral("incomingCallAccept")));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Звонок уже завершён. Попросите перезвонить."));
        QTRY_VERIFY(!m_app.item(QStringLiteral("incomingCallScreen")));
        QCOMPARE(accepts(id), 0);
        QVERIFY(session()->isVoiceCallDismissedLocally(id));
        calls()->setCallState(id, QStringLiteral("missed"));
    }

    // Дмитрий rings while Алексей's call is offered: his call goes on top at once, not when the
    // first call's 45-second lock lapses; declining it brings Алексей's call back, which is then
    // accepted.
    void aSecondCallWhileOneIsOffered()
    {
        const QString first = ringAndShow();
        QVERIFY(!first.isEmpty());
        QTRY_COMPARE(m_app.textOf(QStringLiteral("incomingCallCaller")), QStringLiteral("Смирнов Алексей"));
        QPointer<QQuickItem> firstPage = m_app.item(QStringLiteral("incomingCallScreen"));
        const QString second = ring(kDmitry);
        QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("incomingCallCaller")),
                                  QStringLiteral("Кузнецов Дмитрий"), 20000);
        QVERIFY(m_app.settledScreen(QStringLiteral("incomingCallScreen")));
        QVERIFY(m_app.item(QStringLiteral("incomingCallScreen")) != firstPage);
        QVERIFY(firstPage); // still there, under the second call's page
        QVERIFY(m_app.checkLayout(QStringLiteral("incomingCallScreen")));
        m_app.saveScreenshot(QStringLiteral("incoming_call_second"));

        QVERIFY(m_app.click(QStringLiteral("incomingCallDecline")));
        QTRY_COMPARE(callState(second), QStringLiteral("rejected"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("incomingCallCaller")), QStringLiteral("Смирнов Алексей"));
        QVERIFY(m_app.settledScreen(QStringLiteral("incomingCallScreen")));
        QCOMPARE(m_app.item(QStringLiteral("incomingCallScreen")), firstPage.data());
        QCOMPARE(callState(first), QStringLiteral("ringing"));

        QVERIFY(m_app.click(QStringLiteral("incomingCallAccept")));
        QVERIFY(m_app.settledScreen(QStringLiteral("voiceCallScreen")));
        QVERIFY(!m_app.item(QStringLiteral("incomingCallScreen")));
        QCOMPARE(callState(first), QStringLiteral("accepted"));
        QCOMPARE(accepts(first), 1);
        QCOMPARE(accepts(second), 0);
        QTRY_COMPARE(session()->activeCallId(), first);
    }

    // Escape closes the page without an answer: the call keeps ringing and is not offered again
    // by the layer that offered it.
    void backClosesWithoutAnswer()
    {
        const QString id = ringAndShow();
        QVERIFY(!id.isEmpty());
        m_app.keyClick(Qt::Key_Escape);
        QTRY_VERIFY(!m_app.item(QStringLiteral("incomingCallScreen")));
        QCOMPARE(callState(id), QStringLiteral("ringing"));
        QVERIFY(!session()->isVoiceCallDismissedLocally(id));
        QTest::qWait(1000);
        QVERIFY(!m_app.item(QStringLiteral("incomingCallScreen")));
        calls()->setCallState(id, QStringLiteral("ended"));
    }
};

VERTA_TEST_CLASS(TstIncomingCallScreen)
#include "tst_incoming_call_screen.moc"
