/*
 * Plays the part of a media room entirely in memory: operations of the code under test are logged
 * and change a few flags, while the test's own calls edit the list of remote participants. Both
 * sides report through the room's signals, so the code under test reacts as it would to a real
 * room. Pictures are not streamed; a frame is painted only when a sink is attached or the camera
 * is switched. The factory hands its current script to each room and keeps the log of a deleted
 * one.
 */
#include "fake_media_room.h"

#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"

#include <QEventLoop>
#include <QTimer>
#include <QVariant>
#include <QVideoFrame>
#include <QVideoSink>

namespace verta::testing {

using mediaroom::TrackKind;
using mediaroom::TrackPublication;

FakeMediaRoom::FakeMediaRoom(Script script) : m_script(std::move(script)) {}

// The log is handed over here, before QObject's own destructor clears the factory's QPointer, so
// it is in place once last() returns null. The property holds a bare pointer to the factory's
// list, so the factory must outlive its rooms; a room made without the factory has no such
// property and skips the copy.
FakeMediaRoom::~FakeMediaRoom()
{
    m_calls.append(QStringLiteral("released"));
    if (auto log = property("verta_fake_log").value<void *>())
        *static_cast<QStringList *>(log) = m_calls;
}

// The call and its arguments are recorded before the script is consulted, so a failing or hanging
// attempt can be checked too.
QCoro::Task<void> FakeMediaRoom::connect(QString url, QString token)
{
    m_calls.append(QStringLiteral("connect"));
    m_url = url;
    m_token = token;
    m_state = ConnectionState::Connecting;
    if (m_script.connectHangs) {
        // The nested loop runs other events in turns of 50 ms, and any of them may delete the
        // room, so the QPointer is tested before the state is read. Leaving Connecting, for
        // instance through disconnect(), ends the wait without an error and without joining.
        QPointer<FakeMediaRoom> self(this);
        while (self && m_state == ConnectionState::Connecting) {
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        }
        co_return;
    }
    if (m_script.connectDelayMs > 0) {
        // The room may be deleted while the coroutine is suspended; nothing of it may be touched
        // afterwards unless the pointer still holds.
        QPointer<FakeMediaRoom> self(this);
        co_await async::delay(std::chrono::milliseconds(m_script.connectDelayMs));
        if (!self)
            co_return;
    }
    if (!m_script.connectError.isEmpty()) {
        m_state = ConnectionState::Disconnected;
        throw StateError(m_script.connectError);
    }
    m_state = ConnectionState::Connected;
    m_joined = true;
    Q_EMIT changed();
}

QCoro::Task<void> FakeMediaRoom::disconnect()
{
    m_calls.append(QStringLiteral("disconnect"));
    m_state = ConnectionState::Disconnected;
    m_joined = false;
    co_return;
}

QList<TrackPublication> FakeMediaRoom::localPublications() const
{
    QList<TrackPublication> out;
    if (m_camera)
        out.append(TrackPublication{QStringLiteral("TR_local_video"), TrackKind::Video, true, false, true});
    if (m_microphone)
        out.append(TrackPublication{QStringLiteral("TR_local_audio"), TrackKind::Audio, true, false, true});
    return out;
}

// The attempt is logged before the scripted error is thrown, and a failed one leaves the camera
// state and the sinks as they were. Switching off ignores cameraError.
QCoro::Task<void> FakeMediaRoom::setCameraEnabled(bool enabled)
{
    m_calls.append(enabled ? QStringLiteral("camera on") : QStringLiteral("camera off"));
    if (enabled && !m_script.cameraError.isEmpty())
        throw StateError(m_script.cameraError);
    m_camera = enabled;
    draw();
    Q_EMIT changed();
    co_return;
}

QCoro::Task<void> FakeMediaRoom::setMicrophoneEnabled(bool enabled)
{
    m_calls.append(enabled ? QStringLiteral("microphone on") : QStringLiteral("microphone off"));
    if (enabled && !m_script.microphoneError.isEmpty())
        throw StateError(m_script.microphoneError);
    m_microphone = enabled;
    Q_EMIT changed();
    co_return;
}

// A null sink detaches. The sinks are kept as QPointers, so one deleted without detaching reads as
// null and is not painted.
void FakeMediaRoom::setRemoteVideoSink(const QString &identity, QVideoSink *sink)
{
    if (sink)
        m_remoteSinks.insert(identity, sink);
    else
        m_remoteSinks.remove(identity);
    draw();
}

void FakeMediaRoom::setLocalVideoSink(QVideoSink *sink)
{
    m_localSink = sink;
    draw();
}

// The participant is in the list before the signals go out, so a handler that asks for
// remoteParticipants() finds it. Its name equals its identity until setRemoteName(). Identities
// are not checked for duplicates: adding one twice gives two entries, which the other calls change
// or remove together.
void FakeMediaRoom::addRemote(const QString &identity, bool audio, bool video, QColor colour)
{
    mediaroom::Participant p{identity, identity, {}};
    if (audio)
        p.publications.append(
            TrackPublication{QStringLiteral("TR_a_") + identity, TrackKind::Audio, true, false, true});
    if (video)
        p.publications.append(
            TrackPublication{QStringLiteral("TR_v_") + identity, TrackKind::Video, true, false, true});
    m_colours.insert(identity, colour);
    m_remote.append(p);
    Q_EMIT participantConnected(identity);
    Q_EMIT changed();
}

void FakeMediaRoom::setRemoteMuted(const QString &identity, TrackKind kind, bool muted)
{
    for (auto &p : m_remote)
        if (p.identity == identity)
            for (auto &t : p.publications)
                if (t.kind == kind)
                    t.muted = muted;
    Q_EMIT changed();
}

void FakeMediaRoom::setRemoteName(const QString &identity, const QString &name)
{
    for (auto &p : m_remote)
        if (p.identity == identity)
            p.name = name;
    Q_EMIT changed();
}

void FakeMediaRoom::removeRemote(const QString &identity)
{
    m_remote.removeIf([&](const mediaroom::Participant &p) { return p.identity == identity; });
    Q_EMIT participantDisconnected(identity);
    Q_EMIT changed();
}

// The remote list is emptied in one go: listeners get disconnected() but no
// participantDisconnected() for each person.
void FakeMediaRoom::dropConnection()
{
    m_state = ConnectionState::Disconnected;
    m_remote.clear();
    Q_EMIT disconnected(QStringLiteral("signal closed"));
    Q_EMIT changed();
}

void FakeMediaRoom::draw()
{
    auto paint = [](QVideoSink *sink, QColor colour) {
        if (!sink)
            return;
        QVideoFrame frame(QVideoFrameFormat(QSize(320, 240), QVideoFrameFormat::Format_RGBA8888));
        if (!frame.map(QVideoFrame::WriteOnly))
            return;
        const QRgb rgba = qRgba(colour.red(), colour.green(), colour.blue(), 255);
        for (int y = 0; y < 240; ++y) {
            // Rows are found by bytesPerLine because a mapped frame may pad them beyond the 1280
            // bytes that 320 pixels take.
            uchar *line = frame.bits(0) + y * frame.bytesPerLine(0);
            for (int x = 0; x < 320; ++x) {
                line[x * 4] = uchar(qRed(rgba));
                line[x * 4 + 1] = uchar(qGreen(rgba));
                line[x * 4 + 2] = uchar(qBlue(rgba));
                line[x * 4 + 3] = 255;
            }
        }
        // Unmapped before it is handed over, so the sink can map the frame itself.
        frame.unmap();
        sink->setVideoFrame(frame);
    };
    for (const auto &p : m_remote)
        if (p.hasLive(TrackKind::Video))
            paint(m_remoteSinks.value(p.identity), m_colours.value(p.identity));
    if (m_camera)
        paint(m_localSink, QColor(0, 160, 0));
}

// The room gets a copy of the script, so later changes to the factory's script reach only rooms
// made afterwards; room->script() changes this one. The shared log is emptied first, so
// lastCalls() cannot show an earlier room's calls for it.
std::unique_ptr<mediaroom::MediaRoom> FakeMediaRoomFactory::createRoom()
{
    auto room = std::make_unique<FakeMediaRoom>(script);
    m_lastCalls->clear();
    room->setProperty("verta_fake_log", QVariant::fromValue<void *>(m_lastCalls.get()));
    m_rooms.append(room.get());
    return room;
}

QStringList FakeMediaRoomFactory::lastCalls() const
{
    if (FakeMediaRoom *room = last())
        return room->calls();
    return *m_lastCalls;
}

} // namespace verta::testing
