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

#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <cmath>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

using namespace verta;
using namespace verta::mediaroom;
using verta::testing::await;
using verta::testing::awaitFailure;

namespace {

constexpr double kToneHz = 440.0;
constexpr double kToneAmplitude = 8000.0;

// A 440 Hz tone, produced in step with the clock.
class ToneInput : public RoomAudioInput {
public:
    bool start() override
    {
        m_clock.start();
        m_sent = 0;
        QObject::connect(&m_timer, &QTimer::timeout, this, &ToneInput::pump, Qt::UniqueConnection);
        m_timer.start(10);
        return true;
    }
    void stop() override { m_timer.stop(); }
    bool wantsVoiceProcessing() const override { return false; }

private:
    void pump()
    {
        const qint64 due = m_clock.elapsed() * kSampleRate / 1000;
        if (due <= m_sent)
            return;
        QByteArray pcm(qsizetype(due - m_sent) * 2, Qt::Uninitialized);
        auto *samples = reinterpret_cast<qint16 *>(pcm.data());
        for (qint64 i = 0; i < due - m_sent; ++i) {
            const double t = double(m_phase++) / kSampleRate;
            samples[i] = qint16(std::lround(kToneAmplitude * std::sin(2 * M_PI * kToneHz * t)));
        }
        m_sent = due;
        Q_EMIT frame(pcm);
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_sent = 0;
    qint64 m_phase = 0;
};

// Pictures of one colour, 15 a second.
class ColourCamera : public RoomVideoInput {
public:
    static constexpr QRgb kColour = qRgb(200, 40, 90);

    bool start() override
    {
        QObject::connect(&m_timer, &QTimer::timeout, this, &ColourCamera::pump, Qt::UniqueConnection);
        m_timer.start(66);
        return true;
    }
    void stop() override { m_timer.stop(); }

private:
    void pump()
    {
        QVideoFrame picture(QVideoFrameFormat(QSize(320, 240), QVideoFrameFormat::Format_RGBA8888));
        if (!picture.map(QVideoFrame::WriteOnly))
            return;
        for (int y = 0; y < 240; ++y) {
            uchar *row = picture.bits(0) + y * picture.bytesPerLine(0);
            for (int x = 0; x < 320; ++x) {
                row[4 * x] = uchar(qRed(kColour));
                row[4 * x + 1] = uchar(qGreen(kColour));
                row[4 * x + 2] = uchar(qBlue(kColour));
                row[4 * x + 3] = 255;
            }
        }
        picture.unmap();
        Q_EMIT frame(picture);
    }

    QTimer m_timer;
};

// A camera that is there but cannot be opened.
class BrokenCamera : public RoomVideoInput {
public:
    bool start() override { return false; }
    void stop() override {}
};

// The tone, counting how many of its microphones are open.
class WatchedTone : public ToneInput {
public:
    explicit WatchedTone(int *running) : m_running(running) {}
    bool start() override
    {
        ++*m_running;
        return ToneInput::start();
    }
    void stop() override
    {
        if (*m_running > 0)
            --*m_running;
        ToneInput::stop();
    }

private:
    int *m_running;
};

// Whether `a` and `b` differ by at most `tolerance` in each channel (the picture went through a
// video encoder and two colour conversions).
bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Keeps what each remote participant sent, as mono samples scaled to [-1, 1].
class Recorder : public RoomAudioOutput {
public:
    void play(const QString &identity, const QByteArray &pcm, int, int channels) override
    {
        const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
        const qsizetype frames = pcm.size() / 2 / channels;
        auto &into = heard[identity];
        for (qsizetype i = 0; i < frames; ++i)
            into.append(samples[i * channels] / 32768.0);
    }
    void release(const QString &identity) override { released.append(identity); }

    QHash<QString, QList<double>> heard;
    QStringList released;
};

double rms(const QList<double> &samples)
{
    double sum = 0;
    for (double s : samples)
        sum += s * s;
    return samples.isEmpty() ? 0 : std::sqrt(sum / samples.size());
}

// The share of the energy of `samples` at `hz` (Goertzel), summed over blocks of 100 ms: a
// glitch of the receiver's jitter buffer (a few milliseconds concealed) costs its block only, not
// the phase of the whole window.
double shareAt(const QList<double> &samples, double hz, int rate)
{
    const double w = 2 * M_PI * hz / rate;
    const qsizetype block = rate / 10;
    double atTone = 0, energy = 0;
    for (qsizetype start = 0; start + block <= samples.size(); start += block) {
        double s1 = 0, s2 = 0;
        for (qsizetype i = start; i < start + block; ++i) {
            const double s = samples[i] + 2 * std::cos(w) * s1 - s2;
            s2 = s1;
            s1 = s;
            energy += samples[i] * samples[i];
        }
        atTone += 2 * (s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / block;
    }
    return energy > 0 ? atTone / energy : 0;
}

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

bool run(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("ip"), args);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

class TestMediaRoom : public QObject {
    Q_OBJECT

public:
    ~TestMediaRoom() override { tearDown(); }

private:
    // Stops the server and removes the namespace; runs again harmlessly.
    void tearDown()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(3000);
        }
        if (std::exchange(m_netnsMade, false))
            run({QStringLiteral("netns"), QStringLiteral("delete"), m_netns});
    }

    // Namespaces left by runs that were killed (their process is gone).
    static void removeStaleNamespaces()
    {
        QProcess list;
        list.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
        if (!list.waitForFinished(5000))
            return;
        for (const QByteArray &line : list.readAllStandardOutput().split('\n')) {
            const QString name = QString::fromUtf8(line.split(' ').value(0));
            if (!name.startsWith(QStringLiteral("verta-media-")))
                continue;
            const QString pid = name.mid(QStringLiteral("verta-media-").size());
            if (!QFile::exists(QStringLiteral("/proc/") + pid))
                run({QStringLiteral("netns"), QStringLiteral("delete"), name});
        }
    }

    QString m_netns = QStringLiteral("verta-media-%1").arg(QCoreApplication::applicationPid());
    const QString m_serverAddress = QStringLiteral("10.231.7.1");
    bool m_netnsMade = false;
    QProcess m_server;
    std::shared_ptr<Recorder> m_recorder = std::make_shared<Recorder>();
    std::shared_ptr<MediaRoomFactory> m_factory;
    // This run's own signing key, handed to the server on its command line.
    standin::MediaRoomSettings m_settings{QString(), QStringLiteral("media-test-key"),
                                          QUuid::createUuid().toByteArray(QUuid::WithoutBraces), 600};

    QString url() const { return QStringLiteral("ws://%1:7880").arg(m_serverAddress); }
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
        if (geteuid() != 0)
            QSKIP("creating a network namespace needs root");
        if (!run({QStringLiteral("netns"), QStringLiteral("list")}))
            QSKIP("`ip netns` is not available");
        if (!QFile::exists(QStringLiteral(VERTA_MEDIA_SERVER_DIR "/node_modules/werift")))
            QSKIP("the stand-in media server is not installed (scripts/install-deps.sh)");
        removeStaleNamespaces();
        if (!run({QStringLiteral("netns"), QStringLiteral("add"), m_netns}))
            QSKIP("cannot create a network namespace here (`ip netns add` refused)");
        m_netnsMade = true;
        const QString ns = m_netns;
        QVERIFY(run({"link", "add", "vm0", "netns", ns, "type", "veth", "peer", "name", "vm1", "netns", ns}));
        QVERIFY(run({"-n", ns, "addr", "add", m_serverAddress + "/24", "dev", "vm0"}));
        QVERIFY(run({"-n", ns, "addr", "add", "10.231.7.2/24", "dev", "vm1"}));
        for (const char *dev : {"lo", "vm0", "vm1"})
            QVERIFY(run({"-n", ns, "link", "set", dev, "up"}));
        // This thread, and the threads the core starts from it, live in the namespace.
        const int fd = ::open(QFile::encodeName("/run/netns/" + ns).constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(setns(fd, CLONE_NEWNET), 0);
        ::close(fd);

        QString why;
        m_factory = makeLiveKitRoomFactory(&why, {[] { return std::make_unique<ToneInput>(); }, m_recorder,
                                                  [] { return std::make_unique<ColourCamera>(); }});
        if (!m_factory)
            QSKIP(qPrintable("the LiveKit core is not available: " + why));

        m_server.setWorkingDirectory(QStringLiteral(VERTA_MEDIA_SERVER_DIR));
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral("node"),
                       {"server.js", "--host", m_serverAddress, "--port", "7880", "--key", m_settings.apiKey,
                        "--secret", QString::fromLatin1(m_settings.apiSecret), "--exit-with-stdin", "yes"});
        QVERIFY(m_server.waitForStarted());
        QByteArray said;
        QTRY_VERIFY2_WITH_TIMEOUT(
            (said += m_server.readAllStandardOutput()).contains("listening"),
            qPrintable(
                QStringLiteral("media server: %1 (state %2)").arg(QString::fromUtf8(said)).arg(m_server.state())),
            10000);
    }

    void cleanupTestCase() { tearDown(); }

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
        QTest::newRow("no server") << QStringLiteral("ws://%1:7990").arg(m_serverAddress) << QByteArray()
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
        // One second of sound once it carries the tone (the first frames are silence).
        QTRY_VERIFY_WITH_TIMEOUT(rms(heard.mid(std::max<qsizetype>(0, heard.size() - 4800))) > 0.05, 10000);
        QTest::qWait(500); // past the receiver's first adjustments
        heard.clear();
        QTRY_VERIFY_WITH_TIMEOUT(heard.size() >= 48000, 5000);
        const QList<double> second = heard.mid(0, 48000);
        QVERIFY2(shareAt(second, kToneHz, 48000) > 0.9, qPrintable(QString::number(shareAt(second, kToneHz, 48000))));
        const double expected = kToneAmplitude / 32768.0 / std::sqrt(2.0);
        QVERIFY2(std::abs(rms(second) - expected) < 0.2 * expected, qPrintable(QString::number(rms(second))));
        const auto remote = b->remoteParticipants();
        QCOMPARE(remote.size(), 1);
        QVERIFY(remote.first().hasLive(TrackKind::Audio));

        AWAIT_OK(a->setMicrophoneEnabled(false), 5000);
        QVERIFY(!a->isMicrophoneEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!b->remoteParticipants().isEmpty()
                                     && !b->remoteParticipants().first().hasLive(TrackKind::Audio)
                                     && !b->remoteParticipants().first().publications.isEmpty(),
                                 5000);
        QTest::qWait(300);
        heard.clear();
        QTest::qWait(500);
        QVERIFY2(rms(heard) < 0.01, qPrintable(QString::number(rms(heard))));

        QSignalSpy left(b.get(), &MediaRoom::participantDisconnected);
        AWAIT_OK(a->disconnect(), 10000);
        QCOMPARE(a->connectionState(), MediaRoom::ConnectionState::Disconnected);
        QTRY_COMPARE_WITH_TIMEOUT(left.count(), 1, 5000);
        QVERIFY(b->remoteParticipants().isEmpty());
        QVERIFY(m_recorder->released.contains(QStringLiteral("member-a")));
        AWAIT_OK(b->disconnect(), 10000);
    }

    void cameraPicturesReachThePeer()
    {
        auto a = m_factory->createRoom();
        auto b = m_factory->createRoom();
        QVideoSink sink;
        b->setRemoteVideoSink(QStringLiteral("member-a"), &sink);
        QRgb centre = 0;
        int frames = 0;
        QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&](const QVideoFrame &frame) {
            QVideoFrame picture(frame);
            if (picture.pixelFormat() != QVideoFrameFormat::Format_RGBA8888 || !picture.map(QVideoFrame::ReadOnly))
                return;
            ++frames;
            const uchar *pixel =
                picture.bits(0) + picture.height() / 2 * picture.bytesPerLine(0) + picture.width() / 2 * 4;
            centre = qRgb(pixel[0], pixel[1], pixel[2]);
            picture.unmap();
        });
        AWAIT_OK(b->connect(url(), token("member-b")), 20000);
        AWAIT_OK(a->connect(url(), token("member-a")), 20000);
        AWAIT_OK(a->setCameraEnabled(true), 20000);
        QVERIFY(a->isCameraEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(
            !b->remoteParticipants().isEmpty() && b->remoteParticipants().first().hasLive(TrackKind::Video), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(
            frames > 5 && near(centre, ColourCamera::kColour, 24),
            qPrintable(QStringLiteral("%1 frames, centre #%2").arg(frames).arg(centre, 8, 16, QLatin1Char('0'))),
            15000);

        AWAIT_OK(a->setCameraEnabled(false), 5000);
        QVERIFY(!a->isCameraEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!b->remoteParticipants().first().hasLive(TrackKind::Video), 5000);
        AWAIT_OK(a->disconnect(), 10000);
        AWAIT_OK(b->disconnect(), 10000);
    }

    // A room that joined but could not open the camera is left again before the failure reaches
    // the caller: the other side sees it come and go, and no microphone stays open.
    void partialJoinIsReleased()
    {
        QString why;
        int microphones = 0;
        auto broken = makeLiveKitRoomFactory(&why, {[&] { return std::make_unique<WatchedTone>(&microphones); },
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
