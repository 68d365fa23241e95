#include <QtTest>

#include "app_window_fixture.h"
#include "await_task.h"
#include "calls_module.h"
#include "fake_media_room.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "screens/voice_calls/controllers/voice_call_screen_state.h"
#include "platform/mediaroom/media_room_provider.h"
#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"
#include "platform/state/app_container.h"
#include "rest_module.h"
#include "standin_server.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QQuickWindow>

using namespace verta;
using namespace verta::voice_calls;
using testing::AppWindowFixture;
using testing::FakeMediaRoomFactory;
using Phase = VoiceCallScreenState::Phase;

namespace {
// The member signed in for the whole run; openCall() puts this id on the caller or the callee side
// of the row, and kMaria on the other.
const QString kAlexey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001");
const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
} // namespace

// The in-call page in the running window over a fake media room, against the stand-in's calls
// API and its realtime feed: every phase, the camera and end buttons, the back action, the remote
// end, the failed join and the failed end request; the no-answer rule with short timings.
class TstVoiceCallScreen : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;
    // Shared with the app through the provider override in initTestCase(), so a flag or script
    // error set here applies to the room the next page asks for.
    std::shared_ptr<FakeMediaRoomFactory> m_rooms = std::make_shared<FakeMediaRoomFactory>();
    // Counts across the whole class, not per case, so the screenshots are numbered in the order
    // they were taken.
    int m_shot = 0;

    // Needs the server that m_app.start() brings up, so it can't be called before initTestCase()
    // has started the app.
    standin::CallsModule *calls() const { return standin::CallsModule::of(m_app.server()); }
    VoiceCallScreenState *state() const
    {
        // The state is looked up through the page's "call" property each time rather than kept,
        // because it belongs to an open page. The result is null when there is no page, so polls
        // that may run before it opens or after it closes test state() first.
        QQuickItem *screen = m_app.item(QStringLiteral("voiceCallScreen"));
        return screen ? qobject_cast<VoiceCallScreenState *>(screen->property("call").value<QObject *>()) : nullptr;
    }

    // A ringing call Alexey -> Maria made through the stand-in's calls API, and the page opened
    // for Alexey (the caller) or as Maria would have it after accepting.
    QString openCall(bool caller, bool video)
    {
        // The row goes straight into the table, so no dialling or accepting has to be played
        // first. With caller true it is ringing, from kAlexey to kMaria; with caller false it is
        // already accepted and the two ids are swapped, so the signed-in member is the callee. The
        // server makes the id, and the later state checks and request paths are built from it.
        auto *rest = standin::RestModule::of(m_app.server());
        const QJsonObject row = rest->insertRow(
            QStringLiteral("voice_calls"),
            QJsonObject{{QStringLiteral("state"), caller ? QStringLiteral("ringing") : QStringLiteral("accepted")},
                        {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                        {QStringLiteral("caller_id"), caller ? kAlexey : kMaria},
                        {QStringLiteral("callee_id"), caller ? kMaria : kAlexey},
                        {QStringLiteral("call_kind"), video ? QStringLiteral("video") : QStringLiteral("voice")}});
        const QString id = row.value(QStringLiteral("id")).toString();
        // The url here matches the one given to the calls module in initTestCase(). The callee's
        // page gets an empty peerLabel, which is why remoteEndShowsEndedThenCloses() expects a
        // general title instead of a name.
        QCoro::Task<QVariant> page = m_app.router()->rootNavigator()->pushPage(
            QStringLiteral("VoiceCallScreen"),
            {{QStringLiteral("callId"), id},
             {QStringLiteral("livekitUrl"), QStringLiteral("ws://media.test")},
             {QStringLiteral("token"), QStringLiteral("room-token")},
             {QStringLiteral("isCaller"), caller},
             {QStringLiteral("peerLabel"), caller ? QStringLiteral("Мария Иванова") : QString()},
             {QStringLiteral("isVideo"), video}});
        // The task would give the page's result, which no case needs. A QCoro task starts at once
        // and runs on without its handle, so openCall() returns while the page is still opening;
        // callers wait with settledScreen().
        Q_UNUSED(page);
        return id;
    }

    void shot(const QString &name)
    {
        // Falls back to the temp directory when VERTA_BUILD_DIR is unset. The first picture of a
        // full run is voice_call_1_calling.png.
        const QString dir = qEnvironmentVariable("VERTA_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        m_app.window()->grabWindow().save(dir + QStringLiteral("/voice_call_%1_%2.png").arg(++m_shot).arg(name));
    }

    // Reads the server's side of the call, not the page's. The page may close before its end
    // request is handled, so callers poll this with QTRY_COMPARE.
    QString callState(const QString &id) const { return calls()->call(id).value(QStringLiteral("state")).toString(); }

private Q_SLOTS:
    void initTestCase()
    {
        // The timings have to be overridden at start, before a page reads them. 1500 ms leaves a
        // caller case time to add the remote side before the call counts as unanswered, 600 ms
        // keeps the ended text up long enough for a poll to see it, and a 1000 ms tick keeps the
        // call clock in real seconds.
        VoiceCallTimings timings;
        timings.noAnswer = std::chrono::milliseconds(1500);
        timings.remoteEndClose = std::chrono::milliseconds(600);
        timings.tick = std::chrono::milliseconds(1000);
        // The cast to the base interface makes the override's type match the provider's, while
        // m_rooms still gives the tests the fake's own controls.
        QVERIFY2(m_app.start(QStringLiteral("ru"), {mediaroom::mediaRoomFactoryProvider.overrideWithValue(
                                                        std::static_pointer_cast<mediaroom::MediaRoomFactory>(m_rooms)),
                                                    voiceCallTimingsProvider.overrideWithValue(timings)}),
                 qPrintable(m_app.error()));
        standin::MediaRoomSettings media;
        media.url = QStringLiteral("ws://media.test");
        calls()->setMediaRoom(media);
        QVERIFY(m_app.signIn(QStringLiteral("alexey.smirnov@example.com")));
    }

    void cleanupTestCase() { m_app.stop(); }

    void init()
    {
        // Undoes what the data-driven cases change: a scripted connect or camera error, a refused
        // permission or a missing device would otherwise carry over into the next case.
        m_rooms->script = {};
        m_rooms->microphoneGranted = true;
        m_rooms->cameraGranted = true;
        m_rooms->microphonePresent = true;
        m_rooms->cameraPresent = true;
        m_app.clearSnackBars();
    }

    void cleanup()
    {
        // Whatever a case left open goes.
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_app.item(QStringLiteral("voiceCallScreen")) || (state() && (state()->hangUp(), false)), 5000);
    }

    void callerConnectsTalksAndHangsUp()
    {
        const QString id = openCall(true, false);
        QVERIFY(m_app.settledScreen(QStringLiteral("voiceCallScreen")));
        QCOMPARE(m_app.textOf(QStringLiteral("voiceCallTitle")), QStringLiteral("Мария Иванова"));
        // The room is created some time after the page opens, so last() can still be null on the
        // first polls.
        QTRY_VERIFY(m_rooms->last() && m_rooms->last()->hasLocalParticipant());
        QCOMPARE(m_app.textOf(QStringLiteral("voiceCallStatus")), QStringLiteral("Вызов…"));
        QCOMPARE(m_rooms->last()->url(), QStringLiteral("ws://media.test"));
        QCOMPARE(m_rooms->last()->token(), QStringLiteral("room-token"));
        // The order matters as well as the content: a voice call turns the camera off explicitly,
        // and does so before the microphone comes on.
        QCOMPARE(m_rooms->last()->calls(), (QStringList{QStringLiteral("connect"), QStringLiteral("camera off"),
                                                        QStringLiteral("microphone on")}));
        auto *session = app::appContainer().read(voiceCallActiveSessionProvider).get();
        QTRY_COMPARE(session->activeCallId(), id);
        QVERIFY(m_app.checkLayout(QStringLiteral("voiceCallScreen")));
        shot(QStringLiteral("calling"));

        // The remote side joins with a microphone and no camera, which is enough to answer a voice
        // call.
        m_rooms->last()->addRemote(kMaria, true, false);
        QTRY_COMPARE(state()->phase(), Phase::Connected);
        // The first tick comes about a second after the connection. The text then holds for
        // another tick, so the duration read right after it still shows 00:01.
        QTRY_COMPARE(m_app.textOf(QStringLiteral("voiceCallStatus")), QStringLiteral("На связи 00:01"));
        QCOMPARE(m_app.textOf(QStringLiteral("voiceCallDuration")), QStringLiteral("00:01"));
        shot(QStringLiteral("connected"));

        QVERIFY(m_app.click(QStringLiteral("voiceCallEndButton")));
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallScreen")));
        QTRY_COMPARE(callState(id), QStringLiteral("ended"));
        QCOMPARE(
            m_app.server()->requests("POST", QStringLiteral("/api/calls/v1/") + id + QStringLiteral("/end")).size(), 1);
        // The first three entries are the join checked above, so mid(3) leaves the teardown: both
        // devices go off before the disconnect, and the release comes last. The log is read
        // through the factory because the room itself has been released by now.
        QCOMPARE(m_rooms->lastCalls().mid(3),
                 (QStringList{QStringLiteral("microphone off"), QStringLiteral("camera off"),
                              QStringLiteral("disconnect"), QStringLiteral("released")}));
        // Closing the page must also clear the shared session, and mark this id as dismissed so
        // that the app can tell the call was left on this device.
        QVERIFY(!session->isInCall());
        QVERIFY(session->isVoiceCallDismissedLocally(id));
    }

    void noAnswerEndsTheCallSilently()
    {
        const QString id = openCall(true, false);
        QVERIFY(m_app.settledScreen(QStringLiteral("voiceCallScreen")));
        // The fault must be in place before the 1500 ms no-answer time runs out, since that is
        // when the page sends its end request. The path holds this call's id, so other requests
        // are not affected.
        standin::Fault f;
        f.pathPrefix = QStringLiteral("/api/calls/v1/") + id + QStringLiteral("/end");
        f.status = 500;
        m_app.server()->setFault(f);
        QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("voiceCallStatus")), QStringLiteral("Абонент не ответил"),
                                  5000);
        // No answer changes the status text but not the phase, which stays Calling.
        QCOMPARE(state()->phase(), Phase::Calling);
        QTRY_COMPARE(m_app.server()->requests("POST", f.pathPrefix).size(), 1);
        // Gives the failed response time to reach the page; without the wait, the checks for a
        // missing snack bar could pass before one had a chance to appear.
        QTest::qWait(200);
        QVERIFY(!m_app.window()->property("snackBarShown").toBool());
        QVERIFY(!m_app.router()->rootNavigator()->snackBarVisible());
        shot(QStringLiteral("no_answer"));
        // The page stays; hanging up now makes no second end request.
        QVERIFY(m_app.click(QStringLiteral("voiceCallEndButton")));
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallScreen")));
        QCOMPARE(m_app.server()->requests("POST", f.pathPrefix).size(), 1);
        QVERIFY(!m_app.router()->rootNavigator()->snackBarVisible());
        m_app.server()->clearFaults();
    }

    void remoteEndShowsEndedThenCloses()
    {
        const QString id = openCall(false, false);
        QVERIFY(m_app.settledScreen(QStringLiteral("voiceCallScreen")));
        QCOMPARE(m_app.textOf(QStringLiteral("voiceCallTitle")), QStringLiteral("Голосовой звонок"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("voiceCallStatus")), QStringLiteral("Подключение…"));
        QTRY_VERIFY(m_rooms->last() && m_rooms->last()->hasLocalParticipant());
        m_rooms->last()->addRemote(kMaria, true, false);
        QTRY_COMPARE(state()->phase(), Phase::Connected);
        QTest::qWait(300); // the realtime channel is joined
        // The end comes from the server this time, so the page must learn of it through the
        // realtime feed.
        QVERIFY(calls()->setCallState(id, QStringLiteral("ended")));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("voiceCallStatus")), QStringLiteral("Звонок завершён"));
        // The ended text and the missing button have to be seen within the 600 ms before the page
        // closes itself.
        QVERIFY(!m_app.item(QStringLiteral("voiceCallEndButton")));
        shot(QStringLiteral("ended"));
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallScreen")));
        // The other side has already ended the call, so the page must close without sending an end
        // request of its own.
        QCOMPARE(
            m_app.server()->requests("POST", QStringLiteral("/api/calls/v1/") + id + QStringLiteral("/end")).size(), 0);
        QCOMPARE(m_rooms->lastCalls().last(), QStringLiteral("released"));
    }

    void videoCallCameraAndBack()
    {
        const QString id = openCall(true, true);
        QVERIFY(m_app.settledScreen(QStringLiteral("voiceCallScreen")));
        // The camera is turned on once the room is joined, which a busy machine takes its time over.
        QTRY_VERIFY_WITH_TIMEOUT(m_rooms->last() && m_rooms->last()->isCameraEnabled(), 20000);
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceCallLocalVideo")));
        QVERIFY(!m_app.item(QStringLiteral("voiceCallOwnLabel")));
        // The other side's camera alone counts as an answer for a video call.
        m_rooms->last()->addRemote(kMaria, false, true, QColor(200, 30, 30));
        QTRY_COMPARE(state()->phase(), Phase::Connected);
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceCallRemoteVideo")));
        QVERIFY(m_app.checkLayout(QStringLiteral("voiceCallScreen")));
        QTest::qWait(300);
        shot(QStringLiteral("video"));
        const QImage image = m_app.window()->grabWindow();
        // Takes a point 200 by 150 inside the video area and maps it to the scene, to find the
        // same spot in the grabbed window.
        const QPointF centre = m_app.item(QStringLiteral("voiceCallVideoArea"))->mapToScene(QPointF(200, 150));
        const QColor seen = image.pixelColor(centre.toPoint());
        // The remote frame is filled with (200, 30, 30). The limits leave a margin of 50 on red
        // and on green for colour changes in drawing, yet a dark or grey background still fails.
        QVERIFY2(seen.red() > 150 && seen.green() < 80, qPrintable(seen.name()));

        QVERIFY(m_app.click(QStringLiteral("voiceCallCameraButton")));
        QTRY_VERIFY(m_app.item(QStringLiteral("voiceCallOwnLabel")));
        QCOMPARE(m_app.textOf(QStringLiteral("voiceCallOwnLabel")), QStringLiteral("Вы"));
        QVERIFY(!m_rooms->last()->isCameraEnabled());

        m_app.keyClick(Qt::Key_Escape); // back before the end hangs up
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallScreen")));
        QTRY_COMPARE(callState(id), QStringLiteral("ended"));
    }

    // A computer without a camera or a microphone still joins: the video call without a camera
    // shows "Вы" in the own preview and its camera switch says there is none (pressing it changes
    // nothing); a call without a microphone says the other side does not hear the member.
    void joinsWithoutAMissingDevice_data()
    {
        // The calls column is the exact room log expected after the join, and notice is the name
        // of the item that shows the missing microphone text, empty when none is expected.
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("notice");
        // A video call without a camera logs "camera off", just as a voice call does, while a
        // missing microphone leaves no microphone entry at all.
        QTest::newRow("video without a camera")
            << true << false << true
            << QStringList{QStringLiteral("connect"), QStringLiteral("camera off"), QStringLiteral("microphone on")}
            << QString();
        QTest::newRow("voice without a microphone")
            << false << true << false << QStringList{QStringLiteral("connect"), QStringLiteral("camera off")}
            << QStringLiteral("voiceCallNoMicrophone");
        QTest::newRow("video without a microphone")
            << true << true << false << QStringList{QStringLiteral("connect"), QStringLiteral("camera on")}
            << QStringLiteral("voiceCallNoMicrophoneVideo");
    }
    void joinsWithoutAMissingDevice()
    {
        QFETCH(bool, video);
        QFETCH(bool, camera);
        QFETCH(bool, microphone);
        // Inside this function calls means the expected log and hides the member function of the
        // same name; callState() still reaches the module.
        QFETCH(QStringList, calls);
        QFETCH(QString, notice);
        m_rooms->cameraPresent = camera;
        m_rooms->microphonePresent = microphone;
        // The called member's page: no answer is awaited, so nothing ends the call meanwhile.
        const QString id = openCall(false, video);
        QVERIFY(m_app.settledScreen(QStringLiteral("voiceCallScreen")));
        QTRY_VERIFY(state() && state()->roomJoined());
        QCOMPARE(m_rooms->last()->calls(), calls);
        // The video layout has its own status and end button items, so the names depend on the
        // kind of call.
        QCOMPARE(m_app.textOf(video ? QStringLiteral("voiceCallVideoStatus") : QStringLiteral("voiceCallStatus")),
                 QStringLiteral("Подключение…"));
        if (!notice.isEmpty())
            QCOMPARE(m_app.textOf(notice), QStringLiteral("Микрофон не найден: собеседник вас не слышит"));
        else
            QVERIFY(!m_app.item(QStringLiteral("voiceCallNoMicrophoneVideo")));
        if (video && !camera) {
            QTRY_COMPARE(m_app.textOf(QStringLiteral("voiceCallOwnLabel")), QStringLiteral("Вы"));
            QVERIFY(!m_app.item(QStringLiteral("voiceCallLocalVideo")));
            QCOMPARE(m_app.item(QStringLiteral("voiceCallCameraButton"))->property("toolTipText").toString(),
                     QStringLiteral("Камера не найдена"));
            QVERIFY(m_app.click(QStringLiteral("voiceCallCameraButton")));
            QTest::qWait(200);
            // The unchanged log shows that the press never reached the room, not just that the
            // camera stayed off.
            QCOMPARE(m_rooms->last()->calls(), calls);
            QVERIFY(!state()->cameraOn());
        }
        QVERIFY2(m_app.checkLayout(QStringLiteral("voiceCallScreen")), qPrintable(m_app.error()));
        // The row's tag becomes the file name with underscores for spaces, so "video without a
        // camera" is saved as video_without_a_camera.
        shot(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        QVERIFY2(m_app.click(video ? QStringLiteral("voiceCallEndButtonVideo") : QStringLiteral("voiceCallEndButton")),
                 qPrintable(m_app.error()));
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallScreen")));
        QTRY_COMPARE(callState(id), QStringLiteral("ended"));
    }

    void failedJoinShowsTheReason_data()
    {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<QString>("connectError");
        QTest::addColumn<QString>("cameraError");
        QTest::addColumn<QString>("text");
        // The three rows fail at successive steps: before a room is made, while connecting, and
        // after connecting when the camera is turned on. Each has its own text, so the step that
        // failed can be told from the screen.
        QTest::newRow("microphone refused")
            << false << QString() << QString() << QStringLiteral("Нужен доступ к микрофону в настройках телефона.");
        QTest::newRow("server refused") << true << QStringLiteral("connection refused") << QString()
                                        << QStringLiteral("Нет связи с сервером звонка. Проверьте интернет.");
        QTest::newRow("camera failed half-way") << true << QString() << QStringLiteral("no camera")
                                                << QStringLiteral("Не удалось установить соединение. Повторите позже.");
    }

    void failedJoinShowsTheReason()
    {
        QFETCH(bool, microphone);
        QFETCH(QString, connectError);
        QFETCH(QString, cameraError);
        QFETCH(QString, text);
        m_rooms->microphoneGranted = microphone;
        m_rooms->script.connectError = connectError;
        m_rooms->script.cameraError = cameraError;
        // The factory's counter runs on across cases, so only the difference means anything. A
        // refused microphone must stop the join before a room is made (+0); the other two rows
        // make exactly one (+1), which also shows that the page does not retry by itself.
        const int before = m_rooms->created();
        const QString id = openCall(true, true);
        QVERIFY(m_app.settledScreen(QStringLiteral("voiceCallScreen")));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("voiceCallVideoStatus")), text);
        QCOMPARE(state()->phase(), Phase::Connecting);
        if (!cameraError.isEmpty()) // the room that came up in part was released
            QTRY_COMPARE(m_rooms->lastCalls().last(), QStringLiteral("released"));
        QCOMPARE(m_rooms->created(), before + (microphone ? 1 : 0));
        shot(QStringLiteral("failed"));
        QVERIFY(m_app.click(QStringLiteral("voiceCallEndButtonVideo")));
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallScreen")));
        // A failed join leaves the call open on the server, so hanging up must still send the end
        // request.
        QTRY_COMPARE(callState(id), QStringLiteral("ended"));
    }

    void failedEndRequestSaysSo()
    {
        const QString id = openCall(true, false);
        QVERIFY(m_app.settledScreen(QStringLiteral("voiceCallScreen")));
        standin::Fault f;
        f.pathPrefix = QStringLiteral("/api/calls/v1/") + id + QStringLiteral("/end");
        // Unlike the no-answer case, the member pressed the button here, so the failure has to be
        // reported; the page closes all the same.
        f.status = 502;
        m_app.server()->setFault(f);
        // The texts the snack bar shows, as it shows them: the bar may be gone again by the time a
        // busy machine has closed the call's page.
        router::RootNavigator *navigator = m_app.router()->rootNavigator();
        QStringList shown;
        // Connected before the click so that no text is missed. The signal also fires when the bar
        // hides, hence the visibility check before a text is stored.
        const QMetaObject::Connection watch = connect(navigator, &router::RootNavigator::snackBarChanged, this, [&] {
            if (navigator->snackBarVisible())
                shown.append(navigator->snackBarText());
        });
        QVERIFY(m_app.click(QStringLiteral("voiceCallEndButton")));
        QTRY_VERIFY(!m_app.item(QStringLiteral("voiceCallScreen")));
        // Looks for the text anywhere in the list, since other messages may come before or after
        // it; on failure all collected texts are printed.
        QTRY_VERIFY2(shown.contains(QStringLiteral("Не удалось завершить звонок на сервере")),
                     qPrintable(shown.join(QStringLiteral(" | "))));
        disconnect(watch);
        m_app.server()->clearFaults();
        auto *session = app::appContainer().read(voiceCallActiveSessionProvider).get();
        // The session is cleared locally even though the server refused the end request, so the
        // app doesn't stay stuck in a call.
        QVERIFY(!session->isInCall());
    }
};

// The class declares Q_OBJECT in a source file, so its moc output is included after the class;
// without that the meta-object would be missing at link time.
VERTA_TEST_CLASS(TstVoiceCallScreen)
#include "tst_voice_call_screen.moc"
