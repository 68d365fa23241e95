/*
 * Joins one media room, mirrors its participants into tiles and routes their video to the sinks
 * QML supplies. start() launches connectRoom(), and from then on each change the room reports
 * passes through onRoomUpdate(), which rebuilds the tiles and then calls routeVideo(). Sinks may
 * arrive before or after the join, so they are kept by identity and applied again on each update.
 * m_closed and a QPointer to this object are tested after the join, because hanging up or
 * destruction can happen while it is suspended. Leaving moves the room out of m_room first, so the
 * other methods at once behave as if not joined.
 */
#include "screens/meeting_call/controllers/meeting_call_screen_state.h"

#include "core/errors/error_texts.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/mediaroom/livekit_connect_helper.h"
#include "platform/mediaroom/media_room_provider.h"
#include "platform/state/app_container.h"

#include <QLoggingCategory>
#include <QTimer>

namespace verta::meetings {

namespace {
Q_LOGGING_CATEGORY(lcMeetingCall, "verta.meeting_call")
} // namespace

using mediaroom::MediaRoom;
using mediaroom::TrackKind;

namespace {

// Takes ownership of the raw pointer, so the destructor can hand over a room that outlives the
// screen state.
QCoro::Task<void> releaseRoom(MediaRoom *room)
{
    // The task is made before it is awaited: g++ 12 destroys a temporary of a co_await's operand
    // twice.
    auto leaving = mediaroom::disconnectLiveKitRoom(std::unique_ptr<MediaRoom>(room));
    co_await std::move(leaving);
}

// A name of blanks only counts as missing, so such a participant is labelled with the identity.
QString labelOf(const mediaroom::Participant &participant)
{
    const QString name = participant.name.trimmed();
    return name.isEmpty() ? participant.identity : name;
}

// The first publication of `kind` that is subscribed, not muted and carries a track.
bool showsVideo(const QList<mediaroom::TrackPublication> &publications)
{
    for (const auto &p : publications)
        if (p.kind == TrackKind::Video && p.isLive())
            return true;
    return false;
}

} // namespace

MeetingCallScreenState::MeetingCallScreenState(QObject *parent) : MeetingCallScreenState(app::appContainer(), parent) {}

MeetingCallScreenState::MeetingCallScreenState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{
    // The zero timer lets the creator set the url and token before they are read. With this object
    // as its context, it does not fire after destruction.
    QTimer::singleShot(0, this, &MeetingCallScreenState::start);
}

MeetingCallScreenState::~MeetingCallScreenState()
{
    m_closed = true;
    if (m_room) {
        // The room lives on while it is being left, so its signals must stop reaching this object
        // before the members go.
        QObject::disconnect(m_room.get(), nullptr, this, nullptr);
        async::fireAndForget([room = m_room.release()]() { return releaseRoom(room); });
    }
}

void MeetingCallScreenState::setLivekitUrl(const QString &v)
{
    if (m_livekitUrl == v)
        return;
    m_livekitUrl = v;
    Q_EMIT inputsChanged();
}

void MeetingCallScreenState::setToken(const QString &v)
{
    if (m_token == v)
        return;
    m_token = v;
    Q_EMIT inputsChanged();
}

void MeetingCallScreenState::setTitle(const QString &v)
{
    if (m_title == v)
        return;
    m_title = v;
    Q_EMIT inputsChanged();
}

// The self tile shrinks as the call fills: 120 by 160 with at most one remote participant, 110 by
// 150 with two, 100 by 140 from three on.
int MeetingCallScreenState::selfTileWidth() const
{
    return m_remoteCount <= 1 ? 120 : m_remoteCount == 2 ? 110 : 100;
}

int MeetingCallScreenState::selfTileHeight() const
{
    return m_remoteCount <= 1 ? 160 : m_remoteCount == 2 ? 150 : 140;
}

void MeetingCallScreenState::start()
{
    if (m_started)
        return;
    m_started = true;
    m_factory = m_container.read(mediaroom::mediaRoomFactoryProvider);
    async::fireAndForgetOn(this, &MeetingCallScreenState::connectRoom);
}

QCoro::Task<void> MeetingCallScreenState::connectRoom()
{
    QPointer<MeetingCallScreenState> self(this);
    // The local copy keeps the factory alive while the join is suspended, even if this object is
    // destroyed meanwhile.
    const std::shared_ptr<mediaroom::MediaRoomFactory> factory = m_factory;
    try {
        if (!factory)
            throw StateError(QStringLiteral("media_core_unavailable"));
        mediaroom::JoinedRoom joined = co_await mediaroom::joinLiveKitRoom(*factory, m_livekitUrl, m_token, true);
        // The page closed during the join, so nobody will own this room: it is left here and never
        // stored in m_room.
        if (!self || m_closed) {
            co_await mediaroom::disconnectLiveKitRoom(std::move(joined.room));
            co_return;
        }
        m_room = std::move(joined.room);
        m_connecting = false;
        m_cameraMissing = joined.missing.camera;
        m_microphoneMissing = joined.missing.microphone;
        m_camOn = !m_cameraMissing;
        m_micOn = !m_microphoneMissing;
        Q_EMIT controlsChanged();
        connect(m_room.get(), &MediaRoom::changed, this, &MeetingCallScreenState::onRoomUpdate);
        // Called by hand because the room may already hold participants, and because its
        // stageChanged also announces the new values of connecting and roomJoined.
        onRoomUpdate();
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self)
            co_return;
        qCWarning(lcMeetingCall).noquote() << QStringLiteral("media room join failed: ") + errorText(failure);
        m_error = mediaConnectErrorMessage(failure);
        m_connecting = false;
        Q_EMIT stageChanged();
        Q_EMIT controlsChanged();
    }
}

// With six remote participants, four get a tile while m_remoteCount becomes 6, so the self tile
// takes its smallest size. The tiles must be assigned before routeVideo(), which reads them back
// from the model.
void MeetingCallScreenState::onRoomUpdate()
{
    if (!m_room)
        return;
    const QList<mediaroom::Participant> remote = m_room->remoteParticipants();
    QList<MeetingTile> shown;
    for (const auto &p : remote) {
        if (shown.size() == kShownParticipants)
            break;
        shown.append({p.identity, labelOf(p), showsVideo(p.publications)});
    }
    m_remoteCount = int(remote.size());
    m_selfVideoShown = showsVideo(m_room->localPublications());
    m_tiles.assign(shown);
    routeVideo();
    Q_EMIT stageChanged();
}

void MeetingCallScreenState::routeVideo()
{
    if (!m_room)
        return;
    // A participant whose video is not live gets a null sink, as does one whose sink was never set
    // or has been destroyed, since the QPointer then reads null.
    for (const MeetingTile &tile : m_tiles.tiles())
        m_room->setRemoteVideoSink(tile.identity, tile.videoShown ? m_sinks.value(tile.identity).data() : nullptr);
    m_room->setLocalVideoSink(m_localSink);
}

void MeetingCallScreenState::setParticipantSink(const QString &identity, QVideoSink *sink)
{
    if (sink)
        m_sinks.insert(identity, sink);
    else
        m_sinks.remove(identity);
    if (m_room)
        routeVideo();
}

void MeetingCallScreenState::releaseParticipantSink(const QString &identity, QVideoSink *sink)
{
    const auto found = m_sinks.constFind(identity);
    // When a new delegate has registered sink B before the old one releases sink A, B stays. An
    // entry whose sink has already been destroyed is removed whichever sink is named.
    if (found == m_sinks.constEnd() || (found->data() != sink && *found))
        return;
    m_sinks.remove(identity);
    if (m_room)
        m_room->setRemoteVideoSink(identity, nullptr);
}

void MeetingCallScreenState::setLocalVideoSink(QVideoSink *sink)
{
    m_localSink = sink;
    if (m_room)
        m_room->setLocalVideoSink(sink);
}

void MeetingCallScreenState::toggleFullscreen()
{
    if (!m_room)
        return;
    m_fullscreen = !m_fullscreen;
    Q_EMIT controlsChanged();
}

void MeetingCallScreenState::toggleMic()
{
    async::fireAndForgetOn(this, &MeetingCallScreenState::toggleMicTask);
}

void MeetingCallScreenState::toggleCam()
{
    async::fireAndForgetOn(this, &MeetingCallScreenState::toggleCamTask);
}

// The flag follows the room: it is written only after the switch has succeeded, so a failure is
// logged and the button keeps its state.
QCoro::Task<void> MeetingCallScreenState::toggleMicTask()
{
    if (!m_room || m_microphoneMissing)
        co_return;
    QPointer<MeetingCallScreenState> self(this);
    const bool next = !m_micOn;
    try {
        co_await m_room->setMicrophoneEnabled(next);
    } catch (const std::exception &e) {
        qCWarning(lcMeetingCall).noquote() << QStringLiteral("microphone switch failed: ") + errorText(e);
        co_return;
    }
    if (!self)
        co_return;
    m_micOn = next;
    Q_EMIT controlsChanged();
}

QCoro::Task<void> MeetingCallScreenState::toggleCamTask()
{
    if (!m_room || m_cameraMissing)
        co_return;
    QPointer<MeetingCallScreenState> self(this);
    const bool next = !m_camOn;
    try {
        co_await m_room->setCameraEnabled(next);
    } catch (const std::exception &e) {
        qCWarning(lcMeetingCall).noquote() << QStringLiteral("camera switch failed: ") + errorText(e);
        co_return;
    }
    if (!self)
        co_return;
    m_camOn = next;
    Q_EMIT controlsChanged();
}

QCoro::Task<void> MeetingCallScreenState::leave()
{
    if (!m_room)
        co_return;
    // Disconnecting first keeps changes reported during the leave from filling the tiles again.
    // The room then belongs to this coroutine, so it is still left properly if the screen state is
    // destroyed meanwhile.
    QObject::disconnect(m_room.get(), nullptr, this, nullptr);
    QPointer<MeetingCallScreenState> self(this);
    std::unique_ptr<MediaRoom> room = std::move(m_room);
    m_tiles.assign({});
    m_remoteCount = 0;
    m_selfVideoShown = false;
    Q_EMIT stageChanged();
    Q_EMIT controlsChanged();
    co_await mediaroom::disconnectLiveKitRoom(std::move(room));
}

void MeetingCallScreenState::hangUp()
{
    async::fireAndForgetOn(this, &MeetingCallScreenState::hangUpTask);
}

QCoro::Task<void> MeetingCallScreenState::hangUpTask()
{
    if (m_closed)
        co_return;
    QPointer<MeetingCallScreenState> self(this);
    // Set before the wait, so a second hang-up does nothing and a join still under way is left
    // when it completes. Without a room, leave() returns at once and the page is asked to close
    // directly.
    m_closed = true;
    co_await leave();
    if (self)
        Q_EMIT closeRequested();
}

} // namespace verta::meetings
