#include <QtTest>

#include "await_task.h"
#include "calls_module.h"
#include "screens/meeting_call/controllers/meeting_call_screen_state.h"
#include "meeting_call_host.h"
#include "platform/mediaroom/livekit_connect_helper.h"
#include "platform/mediaroom/livekit_room.h"
#include "platform/mediaroom/media_room_provider.h"
#include "real_media.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QUuid>

using namespace verta;
using namespace verta::meetings;
using namespace verta::mediaroom;
using namespace verta::testing;

namespace {

const QString kAlexey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001");
const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
const QString kRoom = QStringLiteral("meeting-6b000000-0000-4000-8000-000000000001");
const QColor kMariaColour(200, 40, 90);
const QColor kOwnColour(40, 170, 70);

bool near(QRgb a, QColor b)
{
    return std::abs(qRed(a) - b.red()) < 28 && std::abs(qGreen(a) - b.green()) < 28
           && std::abs(qBlue(a) - b.blue()) < 28;
}

} // namespace

// The meeting call page in a window over the real media room. The window's member
// (Alexey) and a second participant of the test (Maria, joined directly) meet in the booking's
// room of the stand-in media server: Maria's picture fills Alexey's stage and each hears the
// other's tone; the microphone and camera buttons mute what Maria receives; hanging up leaves the
// room with the devices closed. A token the server refuses shows the connection text, with no
// device left open. Everything runs inside a network namespace the test creates.
class TstMeetingCallMedia : public QObject {
    Q_OBJECT

    MediaNamespace m_netns{QStringLiteral("verta-mcall-"), 9};
    standin::MediaRoomSettings m_media{QString(), QStringLiteral("meeting-screen-key"),
                                       QUuid::createUuid().toByteArray(QUuid::WithoutBraces), 600};
    MeetingCallHost m_app;
    int m_microphones = 0, m_cameras = 0; // the window's own, open now
    std::shared_ptr<Recorder> m_heard = std::make_shared<Recorder>();
    std::shared_ptr<Recorder> m_mariaHeard = std::make_shared<Recorder>();
    std::shared_ptr<MediaRoomFactory> m_mariaRooms;
    std::unique_ptr<MediaRoom> m_maria;

    MeetingCallScreenState *state() const
    {
        QQuickItem *screen = m_app.item(QStringLiteral("meetingCallScreen"));
        return screen ? qobject_cast<MeetingCallScreenState *>(screen->property("call").value<QObject *>()) : nullptr;
    }
    QString token(const QString &identity, const QString &name, const QByteArray &secret = {}) const
    {
        standin::MediaRoomSettings settings = m_media;
        if (!secret.isEmpty())
            settings.apiSecret = secret;
        return standin::mintMediaRoomToken(settings, kRoom, identity, name);
    }
    void open(const QString &roomToken) { QVERIFY(m_app.open(m_netns.url(), roomToken, QStringLiteral("Штаб"))); }
    bool settled()
    {
        return QTest::qWaitFor([&] { return !closed(); }, 5000);
    }
    bool closed() const { return !m_app.item(QStringLiteral("meetingCallScreen")); }
    // What Maria's room knows of Alexey.
    std::optional<Participant> alexeyAtMaria() const
    {
        for (const Participant &p : m_maria->remoteParticipants())
            if (p.identity == kAlexey)
                return p;
        return std::nullopt;
    }
    // The colour drawn in the middle of an item of the window.
    QRgb centreOf(const QString &name) const
    {
        QQuickItem *item = m_app.item(name);
        if (!item)
            return 0;
        const QImage picture = m_app.window()->grabWindow();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        return picture.pixel((centre * picture.devicePixelRatio()).toPoint());
    }
    // Whether what `ears` hear of `identity` once the sound carries is the tone at `hz` and not
    // the listener's own at `otherHz`: most of its best second's energy at the one, next to none
    // at the other over all of it. On a busy machine the receiver conceals lost sound now and then,
    // which spreads some of a second's energy (a best second of 0.82 was seen). `measured` says
    // what was heard.
    static bool hearsTone(Recorder &ears, const QString &identity, double hz, double otherHz, QString *measured)
    {
        const HeardTone tone = listenForTone(ears.heard[identity], hz);
        const double atOther = shareAt(tone.sound, otherHz);
        *measured = tone.summary(hz) + QStringLiteral(", %1 at %2 Hz").arg(atOther).arg(otherHz);
        qInfo().noquote() << identity << *measured;
        return tone.failure.isEmpty() && tone.share > 0.6 && atOther < 0.02;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString why = m_netns.start(QStringLiteral(VERTA_MEDIA_SERVER_DIR), m_media.apiKey, m_media.apiSecret);
        if (why.startsWith(QStringLiteral("FAIL")))
            QFAIL(qPrintable(why));
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QString missing;
        int *microphones = &m_microphones, *cameras = &m_cameras;
        auto rooms = makeLiveKitRoomFactory(
            &missing, {[microphones] { return std::make_unique<ToneInput>(440.0, 8000.0, microphones); }, m_heard,
                       [cameras] { return std::make_unique<ColourCamera>(kOwnColour, cameras); }});
        if (!rooms)
            QSKIP(qPrintable("the LiveKit core is not available: " + missing));
        m_mariaRooms =
            makeLiveKitRoomFactory(&missing, {[] { return std::make_unique<ToneInput>(620.0); }, m_mariaHeard,
                                              [] { return std::make_unique<ColourCamera>(kMariaColour); }});
        QVERIFY(m_mariaRooms);
        // The window's rooms live in the namespace.
        const QString failed = m_app.start({mediaRoomFactoryProvider.overrideWithValue(rooms)});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    void cleanupTestCase()
    {
        if (m_maria)
            await(disconnectLiveKitRoom(std::move(m_maria)), std::chrono::seconds(10));
        m_app.stop();
        m_netns.stop();
    }

    void cleanup()
    {
        if (!closed())
            m_app.closePage();
        QTRY_VERIFY_WITH_TIMEOUT(closed(), 10000);
    }

    void seenHeardMutedAndLeft()
    {
        try {
            m_maria = await(
                connectLiveKitRoom(*m_mariaRooms, m_netns.url(), token(kMaria, QStringLiteral("Мария Иванова")), true),
                std::chrono::seconds(30));
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        open(token(kAlexey, QStringLiteral("Алексей Смирнов")));
        QVERIFY(settled());
        QTRY_VERIFY_WITH_TIMEOUT(state() && state()->roomJoined(), 30000);
        QCOMPARE(m_microphones, 1);
        QCOMPARE(m_cameras, 1);

        // Maria on the stage, her picture drawn; Alexey's own in the corner.
        QTRY_COMPARE_WITH_TIMEOUT(state()->tiles()->count(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("meetingCallTile0Video")), 15000);
        QTRY_VERIFY2_WITH_TIMEOUT(near(centreOf(QStringLiteral("meetingCallTile0Video")), kMariaColour),
                                  qPrintable(QString::number(centreOf(QStringLiteral("meetingCallTile0Video")), 16)),
                                  15000);
        QTRY_VERIFY_WITH_TIMEOUT(near(centreOf(QStringLiteral("meetingCallSelfTileVideo")), kOwnColour), 10000);
        QCOMPARE(m_app.textOf(QStringLiteral("meetingCallTile0BadgeText")), QStringLiteral("Мария Иванова"));
        QVERIFY2(m_app.checkLayout(QStringLiteral("meetingCallScreen")), qPrintable(m_app.error()));
        m_app.saveScreenshot(QStringLiteral("meeting_call_media_1_joined"));

        // Each hears the other.
        QString measured;
        QVERIFY2(hearsTone(*m_mariaHeard, kAlexey, 440, 620, &measured),
                 qPrintable(QStringLiteral("Maria does not hear Alexey's tone: ") + measured));
        QVERIFY2(hearsTone(*m_heard, kMaria, 620, 440, &measured),
                 qPrintable(QStringLiteral("Alexey does not hear Maria's tone: ") + measured));
        QVERIFY(alexeyAtMaria() && alexeyAtMaria()->hasLive(TrackKind::Video));

        // The microphone off: Maria receives no more sound from him.
        QVERIFY2(m_app.click(QStringLiteral("meetingCallMicButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(!state()->micOn());
        QCOMPARE(m_microphones, 0);
        QTRY_VERIFY_WITH_TIMEOUT(alexeyAtMaria() && !alexeyAtMaria()->hasLive(TrackKind::Audio), 5000);
        // The camera off: his picture goes from Maria's room and his own corner shows "Вы".
        QVERIFY2(m_app.click(QStringLiteral("meetingCallCameraButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(!state()->camOn());
        QCOMPARE(m_cameras, 0);
        QTRY_VERIFY_WITH_TIMEOUT(alexeyAtMaria() && !alexeyAtMaria()->hasLive(TrackKind::Video), 5000);
        QTRY_COMPARE(m_app.textOf(QStringLiteral("meetingCallSelfTileCentreLabel")), QStringLiteral("Вы"));
        m_app.saveScreenshot(QStringLiteral("meeting_call_media_2_muted"));

        QSignalSpy left(m_maria.get(), &MediaRoom::participantDisconnected);
        QVERIFY2(m_app.click(QStringLiteral("meetingCallHangUpButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(closed());
        QTRY_COMPARE_WITH_TIMEOUT(left.count(), 1, 10000);
        QCOMPARE(left.first().first().toString(), kAlexey);
        QCOMPARE(m_microphones, 0);
        QCOMPARE(m_cameras, 0);
        await(disconnectLiveKitRoom(std::move(m_maria)), std::chrono::seconds(10));
    }

    // A token signed with another secret: the server refuses the join, the page says so in place
    // of the stage, and neither the microphone nor the camera stays open.
    void refusedTokenShowsTheTextAndReleasesTheDevices()
    {
        open(token(kAlexey, QStringLiteral("Алексей Смирнов"), "another-secret"));
        QVERIFY(settled());
        QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(QStringLiteral("meetingCallStageText")),
                                  QStringLiteral("Не удалось установить соединение. Повторите позже."), 30000);
        QVERIFY(!state()->roomJoined());
        QCOMPARE(m_microphones, 0);
        QCOMPARE(m_cameras, 0);
        QVERIFY(!m_app.item(QStringLiteral("meetingCallMicButton"))->isEnabled());
        QVERIFY2(m_app.checkLayout(QStringLiteral("meetingCallScreen")), qPrintable(m_app.error()));
        m_app.saveScreenshot(QStringLiteral("meeting_call_media_3_refused"));
        QVERIFY2(m_app.click(QStringLiteral("meetingCallHangUpButton")), qPrintable(m_app.error()));
        QTRY_VERIFY(closed());
    }
};

VERTA_TEST_CLASS(TstMeetingCallMedia)
#include "tst_meeting_call_media.moc"
