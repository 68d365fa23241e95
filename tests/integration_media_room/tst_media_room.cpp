// Real media through the LiveKit core and the stand-in media server. Both participants (this
// process) and the server run inside a network namespace the test creates, joined by a veth pair
// of its own, so no packet leaves the machine (libwebrtc gathers no loopback candidates).
#include "await_task.h"
#include "calls_module.h"
#include "core/errors/error_texts.h"
#include "platform/errors/errors.h"
#include "platform/mediaroom/livekit_connect_helper.h"
#include "platform/mediaroom/livekit_room.h"
#include "platform/mediaroom/room_video.h"
#include "real_media.h"
#include "test_support.h"

#include <QTest>
#include <QUuid>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <cmath>

using namespace verta;
using namespace verta::mediaroom;
using verta::testing::await;
using verta::testing::awaitFailure;

namespace {

constexpr double kToneHz = 440.0;
constexpr double kToneAmplitude = 8000.0;
constexpr QRgb kColour = qRgb(200, 40, 90);

// A camera that is there but cannot be opened.
class BrokenCamera : public RoomVideoInput {
public:
    bool start() override { return false; }
    void stop() override {}
};

// Runs a room operation to its end: empty, or why it failed (an error, or no end within `limit`).
template<typename T>
QString failureOf(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    try {
        await(std::move(task), limit);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

#define AWAIT_OK(task, limitMs)                                                                                        \
    do {                                                                                                               \
        const QString failure_ = failureOf(task, std::chrono::milliseconds(limitMs));                                  \
        QVERIFY2(failure_.isEmpty(), qPrintable(QStringLiteral(#task ": ") + failure_));                               \
    } while (0)

} // namespace

class TestMediaRoom : public QObject {
    Q_OBJECT

private:
    testing::MediaNamespace m_media{QStringLiteral("verta-media-"), 7};
    std::shared_ptr<testing::Recorder> m_recorder = std::make_shared<testing::Recorder>();
    std::shared_ptr<MediaRoomFactory> m_factory;
    // This run's own signing key, handed to the server on its command line.
    standin::MediaRoomSettings m_settings{QString(), QStringLiteral("media-test-key"),
                                          QUuid::createUuid().toByteArray(QUuid::WithoutBraces), 600};

    QString url() const { return m_media.url(); }
    QString token(const QString &identity, const QByteArray &secret = {}) const
    {
        standin::MediaRoomSettings settings = m_settings;
        if (!secret.isEmpty())
            settings.apiSecret = secret;
        return standin::mintMediaRoomToken(settings, QStringLiteral("call-1"), identity, identity);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // This thread, and the threads the core starts from it, live in the namespace.
        const QString why =
            m_media.start(QStringLiteral(VERTA_MEDIA_SERVER_DIR), m_settings.apiKey, m_settings.apiSecret);
        if (why.startsWith(QStringLiteral("FAIL")))
            QFAIL(qPrintable(why));
        if (!why.isEmpty())
            QSKIP(qPrintable(why));

        QString missing;
        m_factory = makeLiveKitRoomFactory(
            &missing, {[] { return std::make_unique<testing::ToneInput>(kToneHz, kToneAmplitude); }, m_recorder,
                       [] { return std::make_unique<testing::ColourCamera>(QColor(kColour)); }});
        if (!m_factory)
            QSKIP(qPrintable("the LiveKit core is not available: " + missing));
    }

    void cleanupTestCase() { m_media.stop(); }

    // A connect that cannot succeed fails as a transport failure, leaves the room inert and gives
    // the member the connection text: a token signed with another secret (the server closes the
    // signal connection), and a server that is not there.
    void failedConnect_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused token") << url() << QByteArray("another-secret")
                                       << QStringLiteral("Не удалось установить соединение. Повторите позже.");
        QTest::newRow("no server") << QStringLiteral("ws://%1:7990").arg(m_media.serverAddress()) << QByteArray()
                                   << QStringLiteral("Нет связи с сервером звонка. Проверьте интернет.");
    }
    void failedConnect()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, secret);
        QFETCH(QString, shown);
        auto room = m_factory->createRoom();
        std::optional<TransportError> failure;
        try {
            failure = awaitFailure<TransportError>(room->connect(address, token("member-x", secret)),
                                                   std::chrono::seconds(30));
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QVERIFY(failure);
        QCOMPARE(mediaConnectErrorMessage(*failure), shown);
        QCOMPARE(room->connectionState(), MediaRoom::ConnectionState::Disconnected);
        QVERIFY(!room->hasLocalParticipant());
    }

    void toneReachesThePeerThenMuteThenLeave()
    {
        testing::LogCapture log;
        auto a = m_factory->createRoom();
        auto b = m_factory->createRoom();
        AWAIT_OK(b->connect(url(), token("member-b")), 20000);
        QCOMPARE(b->connectionState(), MediaRoom::ConnectionState::Connected);
        QSignalSpy joined(b.get(), &MediaRoom::participantConnected);
        AWAIT_OK(a->connect(url(), token("member-a")), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(joined.count(), 1, 5000);
        QCOMPARE(joined.first().first().toString(), QStringLiteral("member-a"));

        AWAIT_OK(a->setMicrophoneEnabled(true), 20000);
        QVERIFY(a->isMicrophoneEnabled());
        QCOMPARE(a->localPublications().size(), 1);
        auto &heard = m_recorder->heard[QStringLiteral("member-a")];
        // The tone, once the sound carries it (the first frames are silence), at its level.
        const testing::HeardTone tone = testing::listenForTone(heard, kToneHz);
        const double expected = kToneAmplitude / 32768.0 / std::sqrt(2.0);
        QVERIFY2(tone.failure.isEmpty() && tone.share > 0.9 && std::abs(tone.level - expected) < 0.2 * expected,
                 qPrintable(tone.summary(kToneHz) + QStringLiteral(" (RMS %1 expected)").arg(expected)));
        qInfo().noquote() << tone.summary(kToneHz);
        const auto remote = b->remoteParticipants();
        QCOMPARE(remote.size(), 1);
        QVERIFY(remote.first().hasLive(TrackKind::Audio));

        AWAIT_OK(a->setMicrophoneEnabled(false), 5000);
        QVERIFY(!a->isMicrophoneEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!b->remoteParticipants().isEmpty()
                                     && !b->remoteParticipants().first().hasLive(TrackKind::Audio)
                                     && !b->remoteParticipants().first().publications.isEmpty(),
                                 5000);
        // What was on its way still comes (a busy machine hands it over late), then nothing more.
        const auto quietHalfSecond = [&] {
            heard.clear();
            QTest::qWait(500); // the half second listened to
            return testing::rms(heard) < 0.01;
        };
        QVERIFY2(QTest::qWaitFor(quietHalfSecond, 10000), qPrintable(QString::number(testing::rms(heard))));
        heard.clear();
        QTest::qWait(1000); // a second in which nothing may be heard
        QVERIFY2(testing::rms(heard) < 0.01, qPrintable(QString::number(testing::rms(heard))));

        QSignalSpy left(b.get(), &MediaRoom::participantDisconnected);
        AWAIT_OK(a->disconnect(), 10000);
        QCOMPARE(a->connectionState(), MediaRoom::ConnectionState::Disconnected);
        QTRY_COMPARE_WITH_TIMEOUT(left.count(), 1, 5000);
        QVERIFY(b->remoteParticipants().isEmpty());
        QVERIFY(m_recorder->released.contains(QStringLiteral("member-a")));
        AWAIT_OK(b->disconnect(), 10000);
        // The peer's track went before the room was left: its handle is still dropped once (no
        // complaint about an unknown handle follows in a while).
        QTest::qWait(500);
        QVERIFY2(!log.contains(QStringLiteral("Attempted to drop unknown FFI handle")),
                 qPrintable(log.lines().filter(QStringLiteral("FFI handle")).join(QLatin1Char('\n'))));
    }

    void cameraPicturesReachThePeer()
    {
        testing::LogCapture log;
        auto a = m_factory->createRoom();
        auto b = m_factory->createRoom();
        QVideoSink sink;
        b->setRemoteVideoSink(QStringLiteral("member-a"), &sink);
        const testing::PictureWatch pictures(&sink);
        AWAIT_OK(b->connect(url(), token("member-b")), 20000);
        AWAIT_OK(a->connect(url(), token("member-a")), 20000);
        AWAIT_OK(a->setCameraEnabled(true), 20000);
        QVERIFY(a->isCameraEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(
            !b->remoteParticipants().isEmpty() && b->remoteParticipants().first().hasLive(TrackKind::Video), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(pictures.shows(kColour), qPrintable(pictures.summary()), 15000);

        AWAIT_OK(a->setCameraEnabled(false), 5000);
        QVERIFY(!a->isCameraEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!b->remoteParticipants().first().hasLive(TrackKind::Video), 5000);
        AWAIT_OK(a->disconnect(), 10000);
        AWAIT_OK(b->disconnect(), 10000);
        QTest::qWait(500); // a while in which a complaint about an unknown handle would come
        QVERIFY(!log.contains(QStringLiteral("Attempted to drop unknown FFI handle")));
    }

    // A computer without a camera joins a video room all the same, its camera off: the other
    // side hears it and sees no video; without a microphone it joins and sends nothing.
    void joinsWithoutAMissingDevice_data()
    {
        QTest::addColumn<bool>("microphone");
        QTest::newRow("no camera") << true;
        QTest::newRow("no camera and no microphone") << false;
    }
    void joinsWithoutAMissingDevice()
    {
        QFETCH(bool, microphone);
        QString why;
        int microphones = 0;
        RoomDevices devices;
        if (microphone)
            devices.makeInput = [&] {
                return std::make_unique<testing::ToneInput>(kToneHz, kToneAmplitude, &microphones);
            };
        devices.output = m_recorder;
        auto bare = makeLiveKitRoomFactory(&why, devices);
        QVERIFY2(bare, qPrintable(why));
        auto b = m_factory->createRoom();
        AWAIT_OK(b->connect(url(), token("member-b")), 20000);
        JoinedRoom joined;
        try {
            joined = await(joinLiveKitRoom(*bare, url(), token("member-a"), true), std::chrono::seconds(30));
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QVERIFY(joined.room);
        QVERIFY(joined.missing.camera);
        QCOMPARE(joined.missing.microphone, !microphone);
        QVERIFY(!joined.room->isCameraEnabled());
        QCOMPARE(joined.room->isMicrophoneEnabled(), microphone);
        QTRY_VERIFY_WITH_TIMEOUT(!b->remoteParticipants().isEmpty(), 10000);
        if (microphone)
            QTRY_VERIFY_WITH_TIMEOUT(b->remoteParticipants().first().hasLive(TrackKind::Audio), 10000);
        QTest::qWait(500); // a while in which no picture may be published
        QVERIFY(!b->remoteParticipants().first().hasLive(TrackKind::Video));
        QCOMPARE(b->remoteParticipants().first().hasLive(TrackKind::Audio), microphone);
        AWAIT_OK(disconnectLiveKitRoom(std::move(joined.room)), 10000);
        AWAIT_OK(b->disconnect(), 10000);
    }

    // A room that joined but could not open the camera is left again before the failure reaches
    // the caller: the other side sees it come and go, and no microphone stays open.
    void partialJoinIsReleased()
    {
        QString why;
        int microphones = 0;
        auto broken = makeLiveKitRoomFactory(
            &why, {[&] { return std::make_unique<testing::ToneInput>(kToneHz, kToneAmplitude, &microphones); },
                   m_recorder, [] { return std::make_unique<BrokenCamera>(); }});
        QVERIFY2(broken, qPrintable(why));
        auto b = m_factory->createRoom();
        AWAIT_OK(b->connect(url(), token("member-b")), 20000);
        QSignalSpy joined(b.get(), &MediaRoom::participantConnected);
        QSignalSpy left(b.get(), &MediaRoom::participantDisconnected);
        std::optional<StateError> failure;
        try {
            failure = awaitFailure<StateError>(connectLiveKitRoom(*broken, url(), token("member-a"), true),
                                               std::chrono::seconds(30));
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QVERIFY(failure);
        QCOMPARE(failure->code(), QStringLiteral("camera_permission_denied"));
        QTRY_COMPARE_WITH_TIMEOUT(left.count(), 1, 10000);
        QCOMPARE(joined.count(), 1);
        QCOMPARE(microphones, 0);
        QVERIFY(b->remoteParticipants().isEmpty());
        AWAIT_OK(b->disconnect(), 10000);
    }
};

QTEST_GUILESS_MAIN(TestMediaRoom)
#include "tst_media_room.moc"
