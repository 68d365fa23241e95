/*
 * Implements a media room on top of the LiveKit core, which is driven by request messages and
 * answers at once, through a callback awaited by its id, or through events that are filtered by
 * handle. Local sound and pictures run from the device inputs through capture() and captureVideo()
 * into sources of the core; remote ones come as stream events and go to the audio output or a
 * video sink. Tracks are published one at a time and watched until the core sends them. The room
 * can be left or deleted while a coroutine waits, which is what the QPointer and handle tests
 * after the awaits are for.
 */
#include "platform/mediaroom/livekit_room.h"

#include "livekit_core.h"
#include "platform/log/platform_logging.h"
#include "platform/mediaroom/room_video.h"
#include "platform/errors/errors.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QCoro/QCoroTimer>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <set>

namespace verta::mediaroom {

namespace {

// Bounds the wait for the answers to connecting, publishing, unpublishing and statistics requests;
// leaving the room waits 5000 ms instead.
constexpr int kAnswerTimeoutMs = 15000;
// The kind, source, buffer, reconnecting and DTLS numbers are sent in the core's messages or
// compared with them, so they have to match the core's numbering.
constexpr int kKindAudio = 1;
constexpr int kKindVideo = 2;
constexpr int kSourceMicrophone = 2;
constexpr int kSourceCamera = 1;
constexpr int kBufferRgba = 0;
// The size the video source is created with. captureVideo() sends each picture with its own width
// and height and does not scale it to this.
constexpr int kCameraWidth = 640;
constexpr int kCameraHeight = 480;
constexpr int kCoreReconnecting = 2;
constexpr int kDtlsConnected = 2;
// A published track is offered by the core within kOfferWaitMs, and sent (the offer answered, its
// packets leaving) within kSendWaitMs of its publication, on a busy machine too; a track whose
// source is fed nothing cannot show more than being offered, which kUnfedWaitMs gives it. The core
// is asked how far a track came every kStatsPoll.
constexpr qint64 kOfferWaitMs = 5000;
constexpr qint64 kSendWaitMs = 10000;
constexpr qint64 kUnfedWaitMs = 1000;
constexpr std::chrono::milliseconds kStatsPoll{100};
// Counts repeats, not publications: 2 allows attempts 0, 1 and 2, so three publications before
// publishUntilSent() gives up.
constexpr int kRepublishes = 2;

// How far a local track has come: no offer of the core carries it, an offer does, or its packets
// leave (the offer was answered).
enum class Sending { NotOffered, Offered, Sent };

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

// A room of the core. Handles the core gives us are dropped once unused; the room's own handle
// and the local participant's are kept until the room is left. The handles of subscribed tracks
// are the room's as well: leaving the room drops them in the core (and leaves a stand-in behind
// for each), so they are dropped after it has been left, once, never while it is open. Rooms are made by the factory
// below and connect once.
class LiveKitRoom : public MediaRoom {
public:
    LiveKitRoom(std::shared_ptr<LiveKitCore> core, RoomDevices audio)
        : m_core(std::move(core)), m_audio(std::move(audio))
    {
        // The core is shared by all rooms of a factory, so events of other rooms arrive here too;
        // onEvent() sorts them out.
        QObject::connect(m_core.get(), &LiveKitCore::event, this, &LiveKitRoom::onEvent);
    }
    // Covers a room deleted without disconnect(): its handle is still set, so a leave request is
    // sent, but not waited for, as a destructor cannot co_await. After disconnect(), or after the
    // core ended the session, the handle is 0 and this part is skipped.
    ~LiveKitRoom() override
    {
        if (m_roomHandle) {
            lkcore::FfiRequest request;
            request.mutable_disconnect()->set_room_handle(m_roomHandle);
            // A plain id instead of expectCallback(), because nobody will await this answer.
            request.mutable_disconnect()->set_request_async_id(m_core->nextAsyncId());
            try {
                m_core->request(request);
            } catch (const std::exception &) {
            }
            // Not waited for: the core's leaving drops the subscribed tracks itself.
            m_remoteTracks.clear();
        }
        // This also runs after an earlier release(); by then the containers are empty and the
        // handles are 0.
        release();
    }

    ConnectionState connectionState() const override { return m_state; }

    QCoro::Task<void> connect(QString url, QString token) override
    {
        // m_left is never cleared, so a room on which disconnect() was called refuses to connect,
        // even if it had never been connected.
        if (m_state != ConnectionState::Disconnected || m_left)
            throw StateError(QStringLiteral("media_room_in_use"));
        setState(ConnectionState::Connecting);
        // The room may be deleted during the await below. The pointer then turns null, and no
        // member may be touched.
        QPointer<LiveKitRoom> self(this);
        lkcore::FfiEvent answer;
        try {
            lkcore::FfiRequest request;
            auto *connect = request.mutable_connect();
            connect->set_url(url.toStdString());
            connect->set_token(token.toStdString());
            connect->mutable_options()->set_auto_subscribe(true);
            connect->mutable_options()->set_join_retries(1);
            // The core's own connect timeout lies below the 15000 ms waited for on this side,
            // which leaves the core time to answer with its own error text.
            connect->mutable_options()->set_connect_timeout_ms(5000);
            // The id is taken first because the request has to carry it; awaitCallback() then
            // waits for the answer with that same id.
            const auto id = m_core->expectCallback();
            connect->set_request_async_id(id);
            m_core->request(request);
            answer = co_await m_core->awaitCallback(id, kAnswerTimeoutMs);
        } catch (...) {
            // A room deleted meanwhile has no state left to set, but the error goes to the caller
            // either way.
            if (self)
                setState(ConnectionState::Disconnected);
            throw;
        }
        if (!self)
            co_return;
        const auto &result = answer.connect();
        if (result.message_case() != lkcore::ConnectCallback::kResult) {
            setState(ConnectionState::Disconnected);
            // The server not reached is a connection failure; a server that would not let us in
            // (a refused token, a closed signal connection) is not.
            const QString why = text(result.error());
            // The core reports only a text, so the kind of error is read from it: one containing
            // "(os error 111)" gives ConnectionError, while one with neither phrase gives Unknown.
            const bool unreached = why.contains(QStringLiteral("transport connection error"))
                                   || why.contains(QStringLiteral("os error"), Qt::CaseInsensitive);
            throw TransportError(unreached ? TransportError::Kind::ConnectionError : TransportError::Kind::Unknown,
                                 QStringLiteral("the media room refused the connection: ") + why);
        }
        // From here on the room owns these two handles. The first lets onEvent() accept room
        // events, the second opens the publishing methods.
        m_roomHandle = result.result().room().handle().id();
        m_localHandle = result.result().local_participant().handle().id();
        // Those already in the room are listed in the answer. Their data is copied into m_remote
        // and their handles are dropped at once, since nothing later refers to them by handle.
        for (const auto &entry : result.result().participants()) {
            Participant participant;
            participant.identity = text(entry.participant().info().identity());
            participant.name = text(entry.participant().info().name());
            m_core->dropHandle(entry.participant().handle().id());
            for (const auto &publication : entry.publications()) {
                participant.publications.append(fromInfo(publication.info()));
                m_core->dropHandle(publication.handle().id());
            }
            m_remote.append(participant);
        }
        // Sent only after m_roomHandle and m_remote are filled: onEvent() ignores room events
        // while the handle is 0, and track events look up their participant in the list.
        lkcore::FfiRequest ready;
        ready.mutable_ready_for_room_event()->set_room_handle(m_roomHandle);
        m_core->request(ready);
        setState(ConnectionState::Connected);
    }

    // Stops the microphone, sends the leave request, waits up to 5000 ms for the answer and then
    // releases everything else. A failed request is only logged, so that the release still
    // follows.
    QCoro::Task<void> disconnect() override
    {
        // Set before the test below, so that a room that never connected is used up as well.
        m_left = true;
        if (!m_roomHandle) {
            setState(ConnectionState::Disconnected);
            co_return;
        }
        stopInput();
        // Zeroed before the wait: whatever the core still reports about this room, the end of the
        // session included, no longer matches in onEvent(), so the disconnected signal is not
        // emitted for a leave we asked for. The destructor then sends no second leave request
        // either.
        const std::uint64_t roomHandle = std::exchange(m_roomHandle, 0);
        QPointer<LiveKitRoom> self(this);
        try {
            lkcore::FfiRequest request;
            const auto id = m_core->expectCallback();
            request.mutable_disconnect()->set_room_handle(roomHandle);
            request.mutable_disconnect()->set_request_async_id(id);
            m_core->request(request);
            co_await m_core->awaitCallback(id, 5000);
        } catch (const std::exception &e) {
            qCWarning(lcMediaRoom).noquote() << QStringLiteral("leaving: ") + errorText(e);
        }
        m_core->dropHandle(roomHandle);
        if (self) {
            release();
            setState(ConnectionState::Disconnected);
        }
    }

    // The handle is set by connect() and zeroed by release(), so this is false both before joining
    // and after leaving.
    bool hasLocalParticipant() const override { return m_localHandle != 0; }

    // A local track counts as published once the core has given it a sid. Muting keeps it in the
    // list.
    QList<TrackPublication> localPublications() const override
    {
        QList<TrackPublication> list;
        if (!m_micSid.isEmpty())
            list.append({m_micSid, TrackKind::Audio, true, m_muted, true});
        if (!m_camSid.isEmpty())
            list.append({m_camSid, TrackKind::Video, true, m_camMuted, true});
        return list;
    }

    QList<Participant> remoteParticipants() const override { return m_remote; }

    // The first switching on publishes the camera. After that, on and off only unmute and mute the
    // same track, so its sid stays. Switching off a camera that was never published does nothing.
    QCoro::Task<void> setCameraEnabled(bool enabled) override
    {
        if (!m_localHandle)
            co_return;
        if (enabled && m_camSid.isEmpty()) {
            co_await publishCamera();
            co_return;
        }
        // The flag is the opposite of the argument: enabled true with m_camMuted false is already
        // the wanted state, and so is false with true.
        if (m_camSid.isEmpty() || m_camMuted == !enabled)
            co_return;
        // Started before the track is unmuted, so a camera that does not start leaves the track
        // muted and the state as it was.
        if (enabled && !startCamera())
            throw StateError(QStringLiteral("camera_permission_denied"));
        lkcore::FfiRequest request;
        request.mutable_local_track_mute()->set_track_handle(m_camTrack);
        request.mutable_local_track_mute()->set_mute(!enabled);
        m_core->request(request);
        m_camMuted = !enabled;
        // Muting alone would leave the camera device running.
        if (!enabled)
            stopCamera();
        Q_EMIT changed();
    }

    // Works as for the camera, except that a microphone that does not start is no error: the track
    // is unmuted all the same and stays silent.
    QCoro::Task<void> setMicrophoneEnabled(bool enabled) override
    {
        if (!m_localHandle)
            co_return;
        if (enabled && m_micSid.isEmpty()) {
            co_await publishMicrophone();
            co_return;
        }
        if (m_micSid.isEmpty() || m_muted == !enabled)
            co_return;
        lkcore::FfiRequest request;
        request.mutable_local_track_mute()->set_track_handle(m_micTrack);
        request.mutable_local_track_mute()->set_mute(!enabled);
        m_core->request(request);
        m_muted = !enabled;
        if (enabled)
            startInput();
        else
            stopInput();
        Q_EMIT changed();
    }

    // Both answers speak of the published track, not of the device: a microphone that did not
    // start still reads as enabled here.
    bool isCameraEnabled() const override { return !m_camSid.isEmpty() && !m_camMuted; }
    bool isMicrophoneEnabled() const override { return !m_micSid.isEmpty() && !m_muted; }
    // Keyed by identity rather than by track, so a sink can be set before its participant joins or
    // sends video; onVideo() looks it up for each picture. The map holds a QPointer, so a sink
    // deleted elsewhere turns null and is passed over.
    void setRemoteVideoSink(const QString &identity, QVideoSink *sink) override
    {
        if (sink)
            m_remoteSinks[identity] = sink;
        else
            m_remoteSinks.erase(identity);
    }
    void setLocalVideoSink(QVideoSink *sink) override { m_localSink = sink; }

private:
    // Whatever is not video counts as audio. The subscription flags keep their defaults here;
    // onSubscribed() sets them once the track arrives.
    static TrackPublication fromInfo(const lkcore::TrackPublicationInfo &info)
    {
        TrackPublication publication;
        publication.sid = text(info.sid());
        publication.kind = info.kind() == kKindVideo ? TrackKind::Video : TrackKind::Audio;
        publication.muted = info.muted();
        return publication;
    }

    // One publication at a time, each awaited until the core sends its track. The core drops a
    // request to offer the publisher connection that comes while it makes an offer (a track
    // published then is never offered), and it must not be asked for one while its last offer is
    // unanswered. Answers whether the turn is this caller's (false: the room went meanwhile); the
    // turn ends with the PublishTurn holding it.
    QCoro::Task<bool> takePublishTurn()
    {
        QPointer<LiveKitRoom> self(this);
        // Waiters are not woken but look again every kStatsPoll, in no guaranteed order.
        while (m_publishing) {
            QCoro::Task<> pause = QCoro::sleepFor(kStatsPoll);
            co_await std::move(pause);
            if (!self)
                co_return false;
        }
        // No await lies between finding the flag false and setting it, so two waiters on the
        // room's thread cannot both get the turn.
        m_publishing = true;
        co_return true;
    }

    // Ends the turn in its destructor, so each way out of the publishing coroutine, an exception
    // included, lets the next one in. The pointer is a QPointer because the coroutine's frame can
    // outlive the room.
    struct PublishTurn {
        QPointer<LiveKitRoom> room;
        ~PublishTurn()
        {
            if (room)
                room->m_publishing = false;
        }
    };

    QCoro::Task<void> publishMicrophone()
    {
        QPointer<LiveKitRoom> self(this);
        QCoro::Task<bool> turn = takePublishTurn();
        if (!co_await std::move(turn))
            co_return;
        const PublishTurn held{this};
        // Tested only once the turn is ours: during the wait another caller may have published the
        // microphone, or the room may have been left.
        if (!m_micSid.isEmpty() || !m_localHandle)
            co_return;
        // The input has to exist before the source does, because the source's voice processing
        // depends on what the input wants.
        ensureInput();
        if (!m_micSource) {
            // Without an input there is nobody to ask, and the core's echo, noise and gain
            // processing is switched on.
            const bool processed = !m_input || m_input->wantsVoiceProcessing();
            lkcore::FfiRequest source;
            auto *newSource = source.mutable_new_audio_source();
            newSource->set_type(0);
            newSource->mutable_options()->set_echo_cancellation(processed);
            newSource->mutable_options()->set_noise_suppression(processed);
            newSource->mutable_options()->set_auto_gain_control(processed);
            newSource->set_sample_rate(RoomAudioInput::kSampleRate);
            newSource->set_num_channels(1);
            newSource->set_queue_size_ms(200);
            // The source is made once and kept until release(); each republished track is built on
            // this same one.
            m_micSource = m_core->request(source).new_audio_source().source().handle().id();
        }
        // While this is true capture() discards samples and makeTrack() mutes the new track.
        m_muted = false;
        QCoro::Task<void> publishing = publishUntilSent(false);
        co_await std::move(publishing);
    }

    // A new track of the camera's or the microphone's source, muted when that is.
    void makeTrack(bool camera)
    {
        lkcore::FfiRequest track;
        if (camera) {
            track.mutable_create_video_track()->set_name("camera");
            track.mutable_create_video_track()->set_source_handle(m_camSource);
            m_camTrack = m_core->request(track).create_video_track().track().handle().id();
        } else {
            track.mutable_create_audio_track()->set_name("microphone");
            track.mutable_create_audio_track()->set_source_handle(m_micSource);
            m_micTrack = m_core->request(track).create_audio_track().track().handle().id();
        }
        // A republication can follow a mute. That mute was set on the old track's handle, so it
        // has to be repeated on the new one.
        if (camera ? m_camMuted : m_muted) {
            lkcore::FfiRequest mute;
            mute.mutable_local_track_mute()->set_track_handle(camera ? m_camTrack : m_micTrack);
            mute.mutable_local_track_mute()->set_mute(true);
            m_core->request(mute);
        }
    }

    // Publishes the camera's or the microphone's track and waits until the core sends it. A track
    // the core has not offered within kOfferWaitMs is unpublished and a new one of the same source
    // published, up to kRepublishes times; one offered but not yet sent after kSendWaitMs is left
    // to come. Before the room's first publication, the offer the core may have made of its own on
    // joining is answered. A failed publication throws verta::TransportError.
    QCoro::Task<void> publishUntilSent(bool camera)
    {
        QPointer<LiveKitRoom> self(this);
        const QString what = camera ? QStringLiteral("camera") : QStringLiteral("microphone");
        // Marked before the wait, so the joining offer is waited for once per room, even if this
        // first publication fails.
        if (!m_publishedOnce) {
            m_publishedOnce = true;
            QCoro::Task<void> idle = awaitPublisherIdle();
            co_await std::move(idle);
            // The same test follows each await in this method: a null self means the room was
            // deleted, a zero local handle that release() has run and the track handles are gone.
            if (!self || !m_localHandle)
                co_return;
        }
        // A core that never offers the track is given about 15 s: attempts 0 and 1 each wait 5000
        // ms and are unpublished, and attempt 2 waits as long, then only warns and leaves its
        // track published.
        for (int attempt = 0;; ++attempt) {
            makeTrack(camera);
            QCoro::Task<QString> publishing = publishTrack(camera);
            const QString sid = co_await std::move(publishing);
            if (!self || !m_localHandle)
                co_return;
            (camera ? m_camSid : m_micSid) = sid;
            // The microphone starts only when there is a publication to feed; the camera was
            // started earlier, by publishCamera(). On a republication the user may have muted in
            // the meantime, and then the device stays off.
            if (!camera && !m_muted)
                startInput();
            // Emitted on every attempt, because a republication brings a new sid.
            Q_EMIT changed();
            QElapsedTimer waited;
            waited.start();
            QCoro::Task<Sending> sending = awaitSent(camera);
            const Sending sent = co_await std::move(sending);
            if (!self || !m_localHandle)
                co_return;
            if (sent == Sending::Sent) {
                qCDebug(lcMediaRoom).noquote()
                    << QStringLiteral("the %1 is sent %2 ms after its publication").arg(what).arg(waited.elapsed());
                co_return;
            }
            if (sent == Sending::Offered) {
                qCInfo(lcMediaRoom).noquote()
                    << QStringLiteral("the %1 is offered but not yet sent after %2 ms").arg(what).arg(waited.elapsed());
                co_return;
            }
            if (attempt == kRepublishes) {
                qCWarning(lcMediaRoom).noquote()
                    << QStringLiteral("the media core never offered the %1 (published %2 times)")
                           .arg(what)
                           .arg(attempt + 1);
                co_return;
            }
            qCWarning(lcMediaRoom).noquote()
                << QStringLiteral("the media core has not offered the %1 after %2 ms: publishing it again")
                       .arg(what)
                       .arg(waited.elapsed());
            // The old sid stays in its member until the next publication replaces it. The device
            // therefore reads as enabled throughout, and another call to enable it does not start
            // a publication of its own.
            QCoro::Task<void> unpublishing = unpublishTrack(sid);
            co_await std::move(unpublishing);
            if (!self || !m_localHandle)
                co_return;
            // Zeroed together with the drop, so that leaving the room before the next track is
            // made cannot drop this handle twice.
            m_core->dropHandle(std::exchange(camera ? m_camTrack : m_micTrack, 0));
        }
    }

    // Publishes the camera's or the microphone's current track: the publication's sid.
    QCoro::Task<QString> publishTrack(bool camera)
    {
        lkcore::FfiRequest publish;
        const auto id = m_core->expectCallback();
        auto *request = publish.mutable_publish_track();
        request->set_local_participant_handle(m_localHandle);
        request->set_track_handle(camera ? m_camTrack : m_micTrack);
        request->mutable_options()->set_source(camera ? kSourceCamera : kSourceMicrophone);
        // Without simulcast the camera goes out in one encoding instead of several sizes at once.
        if (camera)
            request->mutable_options()->set_simulcast(false);
        request->set_request_async_id(id);
        m_core->request(publish);
        QPointer<LiveKitRoom> self(this);
        QCoro::Task<lkcore::FfiEvent> answering = m_core->awaitCallback(id, kAnswerTimeoutMs);
        const lkcore::FfiEvent answer = co_await std::move(answering);
        // The empty sid appears only when the room is gone; the caller tests its own pointer
        // before it stores the value.
        if (!self)
            co_return QString();
        const auto &published = answer.publish_track();
        if (published.message_case() != lkcore::PublishTrackCallback::kPublication)
            throw TransportError(TransportError::Kind::Unknown,
                                 QStringLiteral("the %1 could not be published: ")
                                         .arg(camera ? QStringLiteral("camera") : QStringLiteral("microphone"))
                                     + text(published.error()));
        // Only the sid is needed from the publication: muting works through the track's handle and
        // unpublishing through the sid.
        m_core->dropHandle(published.publication().handle().id());
        co_return text(published.publication().info().sid());
    }

    // Takes the local publication `sid` back (its track stopped); a failure is only logged.
    QCoro::Task<void> unpublishTrack(QString sid)
    {
        // Failures stay in here because the caller publishes a new track whatever became of the
        // old one.
        try {
            lkcore::FfiRequest request;
            const auto id = m_core->expectCallback();
            request.mutable_unpublish_track()->set_local_participant_handle(m_localHandle);
            request.mutable_unpublish_track()->set_track_sid(sid.toStdString());
            request.mutable_unpublish_track()->set_stop_on_unpublish(true);
            request.mutable_unpublish_track()->set_request_async_id(id);
            m_core->request(request);
            QCoro::Task<lkcore::FfiEvent> answering = m_core->awaitCallback(id, kAnswerTimeoutMs);
            const lkcore::FfiEvent answer = co_await std::move(answering);
            if (!answer.unpublish_track().error().empty())
                qCWarning(lcMediaRoom).noquote()
                    << QStringLiteral("unpublishing %1: %2").arg(sid, text(answer.unpublish_track().error()));
        } catch (const std::exception &e) {
            qCWarning(lcMediaRoom).noquote() << QStringLiteral("unpublishing %1: %2").arg(sid, errorText(e));
        }
    }

    // How far the local track `track` has come; none when the core cannot say.
    QCoro::Task<std::optional<Sending>> sendingOf(std::uint64_t track)
    {
        lkcore::FfiRequest request;
        const auto id = m_core->expectCallback();
        request.mutable_get_stats()->set_track_handle(track);
        request.mutable_get_stats()->set_request_async_id(id);
        m_core->request(request);
        QCoro::Task<lkcore::FfiEvent> answering = m_core->awaitCallback(id, kAnswerTimeoutMs);
        const lkcore::FfiEvent answer = co_await std::move(answering);
        const auto &stats = answer.get_stats();
        if (!stats.error().empty()) {
            qCInfo(lcMediaRoom).noquote() << QStringLiteral("no statistics of a local track: ") + text(stats.error());
            co_return std::nullopt;
        }
        // The largest value wins, which relies on the enumerators standing in order of progress.
        // Without an outbound entry the track is not offered; entries with 0 and 37 packets make
        // it Sent.
        Sending sending = Sending::NotOffered;
        for (const auto &entry : stats.stats())
            if (entry.has_outbound_rtp())
                sending = std::max(sending,
                                   entry.outbound_rtp().sent().packets_sent() > 0 ? Sending::Sent : Sending::Offered);
        co_return sending;
    }

    // Waits until the camera's or the microphone's track is sent, for kOfferWaitMs while no offer
    // carries it and for kSendWaitMs in all. A core that cannot say counts as sending (nothing is
    // published again on a guess); so does a track released meanwhile (the room was left). A
    // source fed nothing for kUnfedWaitMs (a microphone that would not start) sends nothing: being
    // offered is all its track can show.
    QCoro::Task<Sending> awaitSent(bool camera)
    {
        QPointer<LiveKitRoom> self(this);
        // The handle stands for this one track. release() zeroes the member, so a difference found
        // later means the track is gone and its progress no longer matters.
        const std::uint64_t track = camera ? m_camTrack : m_micTrack;
        // The count at the start; only frames fed after this moment show that the source is alive.
        const std::uint64_t fedBefore = camera ? m_camFramesFed : m_micFramesFed;
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            // Stays empty when asking throws, and is then treated like a core that has no
            // statistics.
            std::optional<Sending> seen;
            try {
                QCoro::Task<std::optional<Sending>> asking = sendingOf(track);
                seen = co_await std::move(asking);
            } catch (const std::exception &e) {
                qCInfo(lcMediaRoom).noquote() << QStringLiteral("no statistics of a local track: ") + errorText(e);
            }
            if (!self || !seen || track != (camera ? m_camTrack : m_micTrack))
                co_return Sending::Sent;
            // One frame fed at any point of the wait makes the source count as fed for the rest of
            // it. A microphone muted all the while counts as unfed, since capture() feeds nothing
            // then.
            const bool unfed = fedBefore == (camera ? m_camFramesFed : m_micFramesFed);
            if (*seen == Sending::Sent || (*seen == Sending::Offered && unfed && waited.elapsed() >= kUnfedWaitMs))
                co_return *seen;
            // Both limits run from the start of the wait, not from the last progress: a track
            // first seen as offered after 3 s has 7 s left of the 10 s in which to be sent.
            if (waited.elapsed() >= (*seen == Sending::NotOffered ? kOfferWaitMs : kSendWaitMs))
                co_return *seen;
            QCoro::Task<> pause = QCoro::sleepFor(kStatsPoll);
            co_await std::move(pause);
            // The pause is another await, so the room and the track are tested again before the
            // next request uses the handle.
            if (!self || track != (camera ? m_camTrack : m_micTrack))
                co_return Sending::Sent;
        }
    }

    // Some servers have the core offer the publisher connection on joining, before anything is
    // published. Waits until that offer is answered (the publisher's transport connected), or
    // there is none (no publisher transport while the subscriber's is connected), for kSendWaitMs
    // at most.
    QCoro::Task<void> awaitPublisherIdle()
    {
        QPointer<LiveKitRoom> self(this);
        QElapsedTimer waited;
        waited.start();
        // Leaving the room zeroes the handle, which ends the wait early.
        while (m_roomHandle && waited.elapsed() < kSendWaitMs) {
            lkcore::FfiEvent answer;
            try {
                lkcore::FfiRequest request;
                const auto id = m_core->expectCallback();
                request.mutable_get_session_stats()->set_room_handle(m_roomHandle);
                request.mutable_get_session_stats()->set_request_async_id(id);
                m_core->request(request);
                QCoro::Task<lkcore::FfiEvent> answering = m_core->awaitCallback(id, kAnswerTimeoutMs);
                answer = co_await std::move(answering);
            } catch (const std::exception &e) {
                qCInfo(lcMediaRoom).noquote() << QStringLiteral("no statistics of the room: ") + errorText(e);
                // Without statistics the publication goes ahead at once; if the core then fails to
                // offer the track, awaitSent() notices and it is published again.
                co_return;
            }
            if (!self)
                co_return;
            const auto &session = answer.get_session_stats();
            if (session.message_case() != lkcore::GetSessionStatsCallback::kResult) {
                qCInfo(lcMediaRoom).noquote() << QStringLiteral("no statistics of the room: ") + text(session.error());
                co_return;
            }
            // Whether a connection has a transport, and whether one is connected.
            auto transports = [](const auto &stats, bool *connected) {
                // The flag behind `connected` is only ever raised, so one connected entry among
                // several is enough. The return value says whether there is a transport at all.
                bool any = false;
                for (const auto &entry : stats)
                    if (entry.has_transport()) {
                        any = true;
                        *connected = *connected || entry.transport().transport().dtls_state() == kDtlsConnected;
                    }
                return any;
            };
            bool publisherUp = false, subscriberUp = false;
            const bool publisherOffered = transports(session.result().publisher_stats(), &publisherUp);
            transports(session.result().subscriber_stats(), &subscriberUp);
            // Three cases: a connected publisher means its offer was answered; no publisher
            // transport beside a connected subscriber means there was no offer; with neither
            // connected the joining is still under way, so the core is asked again after a pause.
            if (publisherUp || (!publisherOffered && subscriberUp))
                co_return;
            QCoro::Task<> pause = QCoro::sleepFor(kStatsPoll);
            co_await std::move(pause);
            if (!self)
                co_return;
        }
    }

    // Makes the input on first need and keeps it until release(), so repeated calls connect its
    // signal only once. Without a makeInput function there is no input and the microphone's track
    // stays silent.
    void ensureInput()
    {
        if (!m_input && m_audio.makeInput) {
            m_input = m_audio.makeInput();
            QObject::connect(m_input.get(), &RoomAudioInput::frame, this, &LiveKitRoom::capture);
        }
    }

    void startInput()
    {
        ensureInput();
        // Logged only when an input exists and fails to start; having none at all passes without a
        // word.
        if (m_input && !m_input->start())
            qCInfo(lcMediaRoom).noquote() << QStringLiteral("no microphone: the published track stays silent");
    }

    void stopInput()
    {
        if (m_input)
            m_input->stop();
    }

    // Cuts the input's chunks, which may have any length, into frames of exactly 10 ms for the
    // core, and keeps the remainder in m_pending for the next call.
    void capture(const QByteArray &pcm)
    {
        // Samples that come before the source exists or while muted are discarded, not saved up.
        if (!m_micSource || m_muted)
            return;
        m_pending.append(pcm);
        // Two bytes a sample: a rate of 48000 would give 480 samples and 960 bytes, so a chunk of
        // 2000 bytes would become two frames with 80 bytes left over.
        constexpr qsizetype kFrameBytes = RoomAudioInput::kSampleRate / 100 * 2; // 10 ms
        while (m_pending.size() >= kFrameBytes) {
            // The core copies the samples before the request returns.
            lkcore::FfiRequest request;
            auto *capture = request.mutable_capture_audio_frame();
            capture->set_source_handle(m_micSource);
            // Nobody waits for the answers to single frames, of which there are a hundred a
            // second, so no callback is expected.
            capture->set_request_async_id(m_core->nextAsyncId());
            auto *buffer = capture->mutable_buffer();
            // A bare address into m_pending, so the buffer may not change until the request has
            // returned.
            buffer->set_data_ptr(reinterpret_cast<std::uintptr_t>(m_pending.constData()));
            buffer->set_num_channels(1);
            buffer->set_sample_rate(RoomAudioInput::kSampleRate);
            buffer->set_samples_per_channel(std::uint32_t(kFrameBytes / 2));
            try {
                m_core->request(request);
            } catch (const std::exception &e) {
                qCWarning(lcMediaRoom).noquote() << QStringLiteral("microphone frame lost: ") + errorText(e);
            }
            // Removed after a failed request too: the frame is given up, as keeping it would make
            // the loop offer it forever.
            m_pending.remove(0, kFrameBytes);
            ++m_micFramesFed;
        }
    }

    // The pointer leads into m_remote and holds only until that list changes, so callers use it at
    // once and do not keep it. It is null for an identity that is not listed.
    Participant *participant(const QString &identity)
    {
        for (auto &entry : m_remote)
            if (entry.identity == identity)
                return &entry;
        return nullptr;
    }

    // The same holds for this pointer, which leads into the participant's own list of
    // publications.
    TrackPublication *publication(const QString &identity, const QString &sid)
    {
        if (Participant *found = participant(identity))
            for (auto &entry : found->publications)
                if (entry.sid == sid)
                    return &entry;
        return nullptr;
    }

    // Receives everything the core reports. Stream events carry no room handle, so they go
    // straight to onAudio() and onVideo(), which match them by stream; room events pass only with
    // this room's handle. Cases that break have touched the participants or tracks and end in
    // changed(). Those that return have either left the signal to setState() or changed nothing.
    void onEvent(const lkcore::FfiEvent &event)
    {
        if (event.has_audio_stream_event()) {
            onAudio(event.audio_stream_event());
            return;
        }
        if (event.has_video_stream_event()) {
            onVideo(event.video_stream_event());
            return;
        }
        if (!event.has_room_event() || !m_roomHandle || event.room_event().room_handle() != m_roomHandle)
            return;
        const auto &room = event.room_event();
        // Static, so the environment is read once in the process and not for each event.
        static const bool traced = qEnvironmentVariableIsSet("VERTA_MEDIA_CORE_LOG");
        if (traced)
            qCInfo(lcMediaRoom).noquote()
                << QStringLiteral("room %1 event %2").arg(m_roomHandle).arg(int(room.message_case()));
        switch (room.message_case()) {
        case lkcore::RoomEvent::kParticipantConnected: {
            const auto &owned = room.participant_connected().info();
            m_core->dropHandle(owned.handle().id());
            const QString identity = text(owned.info().identity());
            // The participant may be listed already, from the answer to connect() for instance; a
            // second entry is avoided, but the signal is emitted all the same.
            if (!participant(identity))
                m_remote.append({identity, text(owned.info().name()), {}});
            Q_EMIT participantConnected(identity);
            break;
        }
        case lkcore::RoomEvent::kParticipantDisconnected: {
            const QString identity = text(room.participant_disconnected().participant_identity());
            // The empty sid closes all streams of this participant, sound and pictures alike.
            closeStreamsOf(identity, {});
            m_remote.removeIf([&](const Participant &entry) { return entry.identity == identity; });
            Q_EMIT participantDisconnected(identity);
            break;
        }
        case lkcore::RoomEvent::kTrackPublished: {
            const auto &published = room.track_published();
            m_core->dropHandle(published.publication().handle().id());
            // A track of someone not in the list is passed over; the handle that came with it has
            // been dropped already.
            if (Participant *found = participant(text(published.participant_identity())))
                found->publications.append(fromInfo(published.publication().info()));
            break;
        }
        case lkcore::RoomEvent::kTrackUnpublished: {
            const QString identity = text(room.track_unpublished().participant_identity());
            const QString sid = text(room.track_unpublished().sid());
            closeStreamsOf(identity, sid);
            if (Participant *found = participant(identity))
                found->publications.removeIf([&](const TrackPublication &entry) { return entry.sid == sid; });
            break;
        }
        case lkcore::RoomEvent::kTrackSubscribed: onSubscribed(room.track_subscribed()); break;
        case lkcore::RoomEvent::kTrackUnsubscribed: {
            const QString identity = text(room.track_unsubscribed().participant_identity());
            const QString sid = text(room.track_unsubscribed().sid());
            closeStreamsOf(identity, sid);
            // The publication stays in the list, as it still exists and can be subscribed again;
            // only unpublishing removes it.
            if (TrackPublication *found = publication(identity, sid)) {
                found->subscribed = false;
                found->hasTrack = false;
            }
            break;
        }
        case lkcore::RoomEvent::kTrackMuted:
        case lkcore::RoomEvent::kTrackUnmuted: {
            // Both events carry the same kind of message, so one branch serves them and only the
            // flag differs.
            const bool muted = room.has_track_muted();
            const auto &which = muted ? room.track_muted() : room.track_unmuted();
            if (TrackPublication *found = publication(text(which.participant_identity()), text(which.sid())))
                found->muted = muted;
            break;
        }
        case lkcore::RoomEvent::kConnectionStateChanged:
            // A late report must not bring a room that has ended back to Connected. Every state
            // other than reconnecting counts as Connected here, since the end of a session is
            // taken from the kDisconnected event.
            if (m_state != ConnectionState::Disconnected)
                setState(room.connection_state_changed().state() == kCoreReconnecting ? ConnectionState::Reconnecting
                                                                                      : ConnectionState::Connected);
            return;
        case lkcore::RoomEvent::kReconnecting: setState(ConnectionState::Reconnecting); return;
        case lkcore::RoomEvent::kReconnected: setState(ConnectionState::Connected); return;
        case lkcore::RoomEvent::kDisconnected: {
            // The session ended without our asking. The room's handle is dropped here because
            // release() leaves it out, and once it is 0 neither disconnect() nor the destructor
            // sends a leave request.
            m_core->dropHandle(std::exchange(m_roomHandle, 0));
            release();
            // Set before the signal, so that its receivers already find the room disconnected.
            setState(ConnectionState::Disconnected);
            Q_EMIT disconnected(
                QStringLiteral("the media room ended the session (reason %1)").arg(room.disconnected().reason()));
            return;
        }
        default: return;
        }
        Q_EMIT changed();
    }

    void onSubscribed(const lkcore::TrackSubscribed &subscribed)
    {
        const QString identity = text(subscribed.participant_identity());
        const auto &track = subscribed.track();
        const QString sid = text(track.info().sid());
        // Kept until the room is left, even if the track is unsubscribed or its stream cannot be
        // opened.
        m_remoteTracks.insert(track.handle().id());
        if (TrackPublication *found = publication(identity, sid)) {
            found->subscribed = true;
            found->hasTrack = true;
        }
        if (track.info().kind() == kKindVideo) {
            lkcore::FfiRequest request;
            request.mutable_new_video_stream()->set_track_handle(track.handle().id());
            request.mutable_new_video_stream()->set_type(0);
            request.mutable_new_video_stream()->set_format(kBufferRgba);
            request.mutable_new_video_stream()->set_normalize_stride(true);
            try {
                const auto stream = m_core->request(request).new_video_stream().stream().handle().id();
                // Frame events name only the stream, so this entry is what leads a picture back to
                // its participant.
                m_videoStreams[stream] = {identity, sid, track.handle().id()};
            } catch (const std::exception &e) {
                // A stream that cannot be opened costs only this one track; the room carries on.
                qCWarning(lcMediaRoom).noquote()
                    << QStringLiteral("cannot receive the video of %1: %2").arg(identity, errorText(e));
            }
            return;
        }
        if (track.info().kind() != kKindAudio)
            return;
        lkcore::FfiRequest request;
        request.mutable_new_audio_stream()->set_track_handle(track.handle().id());
        request.mutable_new_audio_stream()->set_type(0);
        // One channel at 48000 is asked for, but onAudio() passes on the rate and channel count
        // that each frame states.
        request.mutable_new_audio_stream()->set_sample_rate(48000);
        request.mutable_new_audio_stream()->set_num_channels(1);
        try {
            const auto stream = m_core->request(request).new_audio_stream().stream().handle().id();
            m_streams[stream] = {identity, sid, track.handle().id()};
        } catch (const std::exception &e) {
            qCWarning(lcMediaRoom).noquote()
                << QStringLiteral("cannot receive the sound of %1: %2").arg(identity, errorText(e));
        }
    }

    void onAudio(const lkcore::AudioStreamEvent &event)
    {
        // Every room of the process sees every stream's events: only this room's are read and
        // released here.
        const auto found = m_streams.find(event.stream_handle());
        if (found == m_streams.end())
            return;
        if (event.has_frame_received()) {
            const auto &frame = event.frame_received().frame();
            if (m_audio.output) {
                const auto &info = frame.info();
                // The constructor copies the samples, so the frame can be dropped right
                // afterwards. The length is samples per channel times channels times two bytes:
                // 480 samples of one channel make 960.
                const QByteArray pcm(reinterpret_cast<const char *>(std::uintptr_t(info.data_ptr())),
                                     qsizetype(info.samples_per_channel()) * info.num_channels() * 2);
                m_audio.output->play(found->second.identity, pcm, int(info.sample_rate()), int(info.num_channels()));
            }
            // Dropped with or without an output; otherwise each received frame would stay held in
            // the core.
            m_core->dropHandle(frame.handle().id());
        }
    }

    void onVideo(const lkcore::VideoStreamEvent &event)
    {
        // As with sound, only this room's streams are read and released here.
        const auto found = m_videoStreams.find(event.stream_handle());
        if (found == m_videoStreams.end() || !event.has_frame_received())
            return;
        const auto &buffer = event.frame_received().buffer();
        const auto &info = buffer.info();
        const auto sink = m_remoteSinks.find(found->second.identity);
        // Without a living sink, or with an empty picture or another pixel layout, the copying is
        // skipped, yet the buffer is still dropped at the end.
        if (sink != m_remoteSinks.end() && sink->second && info.type() == kBufferRgba && info.width() > 0
            && info.height() > 0) {
            const QSize size(int(info.width()), int(info.height()));
            // A stride of 0 is read as rows without padding, four bytes a pixel: a width of 640
            // gives 2560.
            const int stride = info.stride() ? int(info.stride()) : size.width() * 4;
            QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_RGBA8888));
            if (frame.map(QVideoFrame::WriteOnly)) {
                const auto *from = reinterpret_cast<const uchar *>(std::uintptr_t(info.data_ptr()));
                // Either side may pad its rows, so the shorter length is copied and each side
                // advances by its own stride. Rows of 2560 bytes going into rows of 2816 copy 2560
                // and leave the padding alone.
                const int row = std::min(stride, frame.bytesPerLine(0));
                for (int y = 0; y < size.height(); ++y)
                    std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), from + y * stride, std::size_t(row));
                frame.unmap();
                sink->second->setVideoFrame(frame);
            }
        }
        m_core->dropHandle(buffer.handle().id());
    }

    // Publishes the camera for the first time. Unlike the microphone, the camera has to start
    // before anything is created or published, and one that does not start is an error.
    QCoro::Task<void> publishCamera()
    {
        QPointer<LiveKitRoom> self(this);
        QCoro::Task<bool> turn = takePublishTurn();
        if (!co_await std::move(turn))
            co_return;
        const PublishTurn held{this};
        // As with the microphone, the wait for the turn may have seen the camera published or the
        // room left.
        if (!m_camSid.isEmpty() || !m_localHandle)
            co_return;
        if (!startCamera())
            throw StateError(QStringLiteral("camera_permission_denied"));
        if (!m_camSource) {
            lkcore::FfiRequest source;
            source.mutable_new_video_source()->set_type(0);
            source.mutable_new_video_source()->mutable_resolution()->set_width(kCameraWidth);
            source.mutable_new_video_source()->mutable_resolution()->set_height(kCameraHeight);
            m_camSource = m_core->request(source).new_video_source().source().handle().id();
        }
        m_camMuted = false;
        std::exception_ptr failure;
        try {
            QCoro::Task<void> publishing = publishUntilSent(true);
            co_await std::move(publishing);
        } catch (...) {
            failure = std::current_exception();
        }
        // The camera was started for this publication and would otherwise keep running with no
        // track to feed. If the room is gone, its release() has stopped it already.
        if (failure) {
            if (self)
                stopCamera();
            std::rethrow_exception(failure);
        }
    }

    bool startCamera()
    {
        // makeCamera may give nothing. m_camera then stays null, this answers false, and the next
        // call tries again. A camera once made is kept and only started and stopped until
        // release().
        if (!m_camera && m_audio.makeCamera) {
            m_camera = m_audio.makeCamera();
            if (m_camera)
                QObject::connect(m_camera.get(), &RoomVideoInput::frame, this, &LiveKitRoom::captureVideo);
        }
        return m_camera && m_camera->start();
    }

    void stopCamera()
    {
        if (m_camera)
            m_camera->stop();
        // An empty frame clears the preview, which would otherwise keep showing the last picture.
        if (m_localSink)
            m_localSink->setVideoFrame({});
    }

    void captureVideo(const QVideoFrame &frame)
    {
        // The preview comes before the tests below, so it already shows the camera while the track
        // is still being published.
        if (m_localSink)
            m_localSink->setVideoFrame(frame);
        if (!m_camSource || m_camMuted)
            return;
        // The core converts the picture before the request returns. Packed RGB pictures and the
        // usual camera formats (NV12, I420) are handed over as they are mapped; any other goes
        // through QImage, which needs the GUI application.
        QVideoFrame mapped(frame);
        if (!mapped.map(QVideoFrame::ReadOnly))
            return;
        lkcore::FfiRequest request;
        auto *capture = request.mutable_capture_video_frame();
        capture->set_source_handle(m_camSource);
        // The clock counts milliseconds and the core is given microseconds, so the stamps advance
        // in steps of 1000.
        capture->set_timestamp_us(QDateTime::currentMSecsSinceEpoch() * 1000);
        capture->set_rotation(0);
        auto *buffer = capture->mutable_buffer();
        buffer->set_width(std::uint32_t(mapped.width()));
        buffer->set_height(std::uint32_t(mapped.height()));
        // Adds one plane to the message, its size being stride times rows. An NV12 picture of 640
        // by 480 with a stride of 640 gives 307200 bytes of brightness and, with 240 rows, 153600
        // of colour.
        auto plane = [&](int index, int rows) {
            auto *component = buffer->add_components();
            component->set_data_ptr(reinterpret_cast<std::uintptr_t>(mapped.bits(index)));
            component->set_stride(std::uint32_t(mapped.bytesPerLine(index)));
            component->set_size(std::uint32_t(mapped.bytesPerLine(index) * rows));
        };
        // Rounded up, so an odd height keeps its last row of colour: 481 rows give 241.
        const int chromaRows = (mapped.height() + 1) / 2;
        // Declared outside the switch because the request carries only an address: the converted
        // pixels have to live until the core has read them.
        QImage converted;
        // Formats that differ only in whether the fourth byte is alpha or unused share a type, as
        // their bytes lie in the same order.
        switch (mapped.pixelFormat()) {
        case QVideoFrameFormat::Format_RGBA8888:
        case QVideoFrameFormat::Format_RGBX8888: buffer->set_type(kBufferRgba); break;
        case QVideoFrameFormat::Format_ABGR8888: buffer->set_type(1); break;
        case QVideoFrameFormat::Format_ARGB8888:
        case QVideoFrameFormat::Format_XRGB8888: buffer->set_type(2); break;
        case QVideoFrameFormat::Format_BGRA8888:
        case QVideoFrameFormat::Format_BGRX8888: buffer->set_type(3); break;
        case QVideoFrameFormat::Format_NV12:
            buffer->set_type(10);
            plane(0, mapped.height());
            plane(1, chromaRows);
            break;
        case QVideoFrameFormat::Format_YUV420P:
            buffer->set_type(5);
            plane(0, mapped.height());
            plane(1, chromaRows);
            plane(2, chromaRows);
            break;
        default:
            // In a process without a GUI application a picture in any other format is not sent;
            // the preview has had it already.
            if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
                return;
            // Both objects share one picture, so this mapping is given up before toImage() reads
            // it.
            mapped.unmap();
            converted = frame.toImage().convertToFormat(QImage::Format_RGBA8888);
            if (converted.isNull())
                return;
            buffer->set_type(kBufferRgba);
            // The size is taken from the image again, so that it describes the pixels actually
            // handed over.
            buffer->set_width(std::uint32_t(converted.width()));
            buffer->set_height(std::uint32_t(converted.height()));
            break;
        }
        // Only the default branch fills the image, so a null one means that the mapped picture
        // itself is sent. For the planar formats this address is that of the first plane.
        if (converted.isNull()) {
            buffer->set_data_ptr(reinterpret_cast<std::uintptr_t>(mapped.bits(0)));
            buffer->set_stride(std::uint32_t(mapped.bytesPerLine(0)));
        } else {
            buffer->set_data_ptr(reinterpret_cast<std::uintptr_t>(converted.constBits()));
            buffer->set_stride(std::uint32_t(converted.bytesPerLine()));
        }
        try {
            m_core->request(request);
            // Counted only once the core has taken the picture; awaitSent() compares this number
            // to tell whether the camera delivers anything.
            ++m_camFramesFed;
        } catch (const std::exception &e) {
            qCWarning(lcMediaRoom).noquote() << QStringLiteral("camera frame lost: ") + errorText(e);
        }
    }

    // Ends the audio and video streams of `identity` (only that track when `sid` is given).
    void closeStreamsOf(const QString &identity, const QString &sid)
    {
        // Dropping a stream's handle is what ends it. erase() returns the next entry, which lets
        // the map shrink while it is walked.
        for (auto it = m_videoStreams.begin(); it != m_videoStreams.end();) {
            if (it->second.identity == identity && (sid.isEmpty() || it->second.sid == sid)) {
                m_core->dropHandle(it->first);
                it = m_videoStreams.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = m_streams.begin(); it != m_streams.end();) {
            if (it->second.identity == identity && (sid.isEmpty() || it->second.sid == sid)) {
                m_core->dropHandle(it->first);
                it = m_streams.erase(it);
            } else {
                ++it;
            }
        }
        // Losing the camera or one of several sounds must not silence a participant who is still
        // heard, so the output lets go only when no audio stream of theirs is left.
        bool stillHeard = false;
        for (const auto &entry : m_streams)
            stillHeard = stillHeard || entry.second.identity == identity;
        if (!stillHeard && m_audio.output)
            m_audio.output->release(identity);
    }

    // Drops everything but the room's own handle.
    void release()
    {
        // Devices come to a stop before their sources are dropped, so no frame arrives for a
        // source that is gone. Streams are dropped before the tracks they read from.
        stopInput();
        m_input.reset();
        for (const auto &entry : m_streams) {
            m_core->dropHandle(entry.first);
            if (m_audio.output)
                m_audio.output->release(entry.second.identity);
        }
        m_streams.clear();
        for (const auto &entry : m_videoStreams)
            m_core->dropHandle(entry.first);
        m_videoStreams.clear();
        for (const std::uint64_t track : m_remoteTracks)
            m_core->dropHandle(track);
        m_remoteTracks.clear();
        stopCamera();
        m_camera.reset();
        // Exchanging each handle for 0 keeps a second release() from dropping it again, and shows
        // coroutines that are still waiting that their track no longer exists.
        m_core->dropHandle(std::exchange(m_camTrack, 0));
        m_core->dropHandle(std::exchange(m_camSource, 0));
        m_camSid.clear();
        m_core->dropHandle(std::exchange(m_micTrack, 0));
        m_core->dropHandle(std::exchange(m_micSource, 0));
        m_core->dropHandle(std::exchange(m_localHandle, 0));
        m_micSid.clear();
        m_remote.clear();
    }

    // Emits only on a real change: reconnecting, for example, can be reported by two different
    // events, and the second passes silently.
    void setState(ConnectionState state)
    {
        if (m_state == state)
            return;
        m_state = state;
        Q_EMIT changed();
    }

    // Tells whose sound or picture a stream carries: the identity picks the output or sink, and
    // the sid lets a single track be closed.
    struct Stream {
        QString identity;
        QString sid;
        std::uint64_t track = 0;
    };

    // Shared with the factory and its other rooms, so the core lives as long as the last of them.
    std::shared_ptr<LiveKitCore> m_core;
    RoomDevices m_audio;
    ConnectionState m_state = ConnectionState::Disconnected;
    bool m_left = false;
    bool m_publishing = false;        // a publication is under way (one at a time)
    bool m_publishedOnce = false;     // the first publication has begun
    std::uint64_t m_micFramesFed = 0; // frames handed to the core's sources
    std::uint64_t m_camFramesFed = 0;
    std::uint64_t m_roomHandle = 0;
    // 0 before joining and after release(); waiting coroutines read it to learn whether the room
    // is still joined.
    std::uint64_t m_localHandle = 0;
    QList<Participant> m_remote;
    std::map<std::uint64_t, Stream> m_streams; // by audio stream handle
    std::uint64_t m_micSource = 0;
    std::uint64_t m_micTrack = 0;
    // Empty until the core has accepted the publication, which is what "published" means
    // throughout this class.
    QString m_micSid;
    bool m_muted = false;
    std::unique_ptr<RoomAudioInput> m_input;
    // Samples short of a full 10 ms frame, waiting for the next chunk.
    QByteArray m_pending;
    std::map<std::uint64_t, Stream> m_videoStreams; // by video stream handle
    std::set<std::uint64_t> m_remoteTracks;         // subscribed tracks, dropped once the room is left
    // By participant identity. The sinks belong to others and may be deleted at any time.
    std::map<QString, QPointer<QVideoSink>> m_remoteSinks;
    QPointer<QVideoSink> m_localSink;
    std::unique_ptr<RoomVideoInput> m_camera;
    std::uint64_t m_camSource = 0;
    std::uint64_t m_camTrack = 0;
    QString m_camSid;
    bool m_camMuted = false;
};

// Makes rooms that all use one core. Each gets its own copy of the device functions and so makes
// its own microphone input and camera.
class LiveKitRoomFactory : public MediaRoomFactory {
public:
    LiveKitRoomFactory(std::shared_ptr<LiveKitCore> core, RoomDevices audio)
        : m_core(std::move(core)), m_audio(std::move(audio))
    {
    }
    std::unique_ptr<MediaRoom> createRoom() override { return std::make_unique<LiveKitRoom>(m_core, m_audio); }
    // Answers only Granted or Missing, so ensureCallPermissions() does not fail with a refusal for
    // rooms of this factory. Without a function that checks for the device, being able to make an
    // input counts as having one.
    QCoro::Task<DeviceAccess> requestMicrophone() override
    {
        const bool present = m_audio.microphonePresent ? m_audio.microphonePresent() : bool(m_audio.makeInput);
        co_return present ? DeviceAccess::Granted : DeviceAccess::Missing;
    }
    QCoro::Task<DeviceAccess> requestCamera() override
    {
        // The same rule for the camera: the check decides where there is one, otherwise the
        // presence of makeCamera.
        const bool present = m_audio.cameraPresent ? m_audio.cameraPresent() : bool(m_audio.makeCamera);
        co_return present ? DeviceAccess::Granted : DeviceAccess::Missing;
    }

private:
    std::shared_ptr<LiveKitCore> m_core;
    RoomDevices m_audio;
};

} // namespace

// Gives null when the core cannot be loaded, so callers have to test the result before they ask
// for a room.
std::shared_ptr<MediaRoomFactory> makeLiveKitRoomFactory(QString *why, RoomDevices audio)
{
    auto core = LiveKitCore::load(why);
    if (!core)
        return nullptr;
    return std::make_shared<LiveKitRoomFactory>(std::move(core), std::move(audio));
}

} // namespace verta::mediaroom
