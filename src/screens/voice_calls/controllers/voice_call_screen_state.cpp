/*
 * Runs one call page from its deferred start to its close signal. start() reads the collaborators,
 * enters the call in the session, opens the watch on the call's row and then joins the media room.
 * After that, room changes, row updates, the no-answer timer and the user's hang-up move m_phase.
 * These paths can overlap, so m_started, m_endedOnServer and m_closed each go from false to true
 * once and are never reset. The coroutines hold the page through a QPointer and test it after a
 * suspension before using members, because the page can be destroyed meanwhile.
 */
#include "screens/voice_calls/controllers/voice_call_screen_state.h"

#include "core/errors/error_texts.h"
#include "core/locale/app_locale_controller.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "features/voice_calls/data/voice_call_backend.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "l10n/app_localizations.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/log/log.h"
#include "platform/log/platform_logging.h"
#include "platform/mediaroom/livekit_connect_helper.h"
#include "platform/mediaroom/media_room_provider.h"
#include "platform/state/app_container.h"

#include <QVideoSink>

namespace verta::voice_calls {

using mediaroom::MediaRoom;
using mediaroom::TrackKind;

// Yields the defaults of the struct. start() copies the value, so a running page keeps the timings
// it began with.
const state::Provider<VoiceCallTimings> voiceCallTimingsProvider{QStringLiteral("voiceCallTimingsProvider"),
                                                                 [](state::Ref) { return VoiceCallTimings{}; }};

QString formatCallDuration(std::chrono::seconds elapsed)
{
    // A negative duration counts as zero and gives "00:00".
    const qint64 total = std::max<qint64>(0, elapsed.count());
    // 3725 s gives h = 1, m = 62 % 60 = 2 and s = 5, so "1:02:05"; 125 s has h = 0 and gives
    // "02:05". Hours are not padded.
    const qint64 h = total / 3600, m = (total / 60) % 60, s = total % 60;
    const QString ms = QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return h > 0 ? QString::number(h) + QLatin1Char(':') + ms : ms;
}

namespace {

// The end request and the local end of a page that has gone: nothing here touches the page.
QCoro::Task<void> endDetached(std::shared_ptr<const VoiceCallsApiClient> api,
                              std::shared_ptr<VoiceCallActiveSession> session, QString callId)
{
    // Without a backend or an access token the request is skipped. The session still gets its
    // local end below, as it does after a failed request, which is only logged.
    const QString token = session && session->backend() ? session->backend()->accessToken() : QString();
    if (api && !token.isEmpty()) {
        try {
            co_await api->endCall(token, callId);
        } catch (const std::exception &e) {
            qCWarning(lcVoiceCall).noquote()
                << QStringLiteral("end on leaving failed call=%1: %2").arg(callId, errorText(e));
        }
    }
    if (session)
        co_await session->handleVoiceCallEndedLocally(callId);
}

// Takes over the raw pointer: the caller must have released it from its unique_ptr and must not
// use it again.
QCoro::Task<void> releaseRoom(MediaRoom *room)
{
    co_await mediaroom::disconnectLiveKitRoom(std::unique_ptr<MediaRoom>(room));
}

} // namespace

VoiceCallScreenState::VoiceCallScreenState(QObject *parent) : VoiceCallScreenState(app::appContainer(), parent) {}

// The lookup runs on every call with the language code shown at that moment, so no text is cached
// across a language change.
const l10n::AppLocalizations &VoiceCallScreenState::texts() const
{
    return l10n::lookupAppLocalizations(m_locale->shownLanguageCode());
}

VoiceCallScreenState::VoiceCallScreenState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_locale(container.read(locale::appLocaleControllerProvider))
{
    m_ticker.setSingleShot(false);
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        // A tick adds one second whatever m_timings.tick is: with an interval of 100 ms the shown
        // time would run ten times too fast. The status text contains the duration, hence the
        // second signal.
        if (m_phase != Phase::Connected)
            return;
        m_elapsed += std::chrono::seconds(1);
        Q_EMIT durationChanged();
        Q_EMIT statusChanged();
    });
    m_noAnswer.setSingleShot(true);
    connect(&m_noAnswer, &QTimer::timeout, this, &VoiceCallScreenState::noAnswerCheck);
    m_closeAfterRemoteEnd.setSingleShot(true);
    connect(&m_closeAfterRemoteEnd, &QTimer::timeout, this, &VoiceCallScreenState::requestClose);
    // The zero timer fires once control is back in the event loop, which gives the page time to
    // set the call fields first. Calling start() directly here would use an empty call id, URL and
    // token.
    QTimer::singleShot(0, this, &VoiceCallScreenState::start);
}

VoiceCallScreenState::~VoiceCallScreenState()
{
    m_ticker.stop();
    m_noAnswer.stop();
    m_closeAfterRemoteEnd.stop();
    m_callChannel.reset();
    if (m_room) {
        // Cut the signal before letting the room go, so that a change reported during the
        // disconnect cannot reach an object under destruction. Ownership then passes to a
        // coroutine that outlives the page.
        QObject::disconnect(m_room.get(), nullptr, this, nullptr);
        async::fireAndForget([room = m_room.release()]() { return releaseRoom(room); });
    }
    // Only a call that was started and whose end was not yet begun elsewhere needs ending here.
    // The lambda captures copies, so the detached coroutine never reads this object.
    if (m_started && !m_endedOnServer) {
        m_endedOnServer = true;
        async::fireAndForget(
            [api = m_api, session = m_session, id = m_callId]() { return endDetached(api, session, id); });
    }
}

// Assigning an equal value emits nothing. The fields have to be in place before start(): the
// session, the row watch and the join take their values then, and a later change does not join
// again.
#define VERTA_CALL_SETTER(name, member, type)                                                                          \
    void VoiceCallScreenState::name(type v)                                                                            \
    {                                                                                                                  \
        if (member == v)                                                                                               \
            return;                                                                                                    \
        member = v;                                                                                                    \
        Q_EMIT callChanged();                                                                                          \
        Q_EMIT statusChanged();                                                                                        \
    }
VERTA_CALL_SETTER(setCallId, m_callId, const QString &)
VERTA_CALL_SETTER(setLivekitUrl, m_livekitUrl, const QString &)
VERTA_CALL_SETTER(setToken, m_token, const QString &)
VERTA_CALL_SETTER(setPeerLabel, m_peerLabel, const QString &)
VERTA_CALL_SETTER(setIsVideo, m_isVideo, bool)
#undef VERTA_CALL_SETTER

void VoiceCallScreenState::setIsCaller(bool v)
{
    if (m_isCaller == v)
        return;
    m_isCaller = v;
    // The role picks the phase only before the start; afterwards the phase follows the room and
    // the row and must not be thrown back by a property write.
    if (!m_started)
        m_phase = v ? Phase::Calling : Phase::Connecting;
    Q_EMIT callChanged();
    Q_EMIT phaseChanged();
    Q_EMIT statusChanged();
}

QString VoiceCallScreenState::title() const
{
    // A label of blanks only counts as missing, but a label that is used is returned untrimmed.
    if (!m_peerLabel.trimmed().isEmpty())
        return m_peerLabel;
    return m_isVideo ? texts().callVideo() : texts().callVoiceTitle();
}

QString VoiceCallScreenState::statusText() const
{
    // The override hides the text of every phase, and nothing in this class clears it. A join
    // error or the no-answer text therefore stays visible when the phase changes later.
    if (!m_statusOverride.isEmpty())
        return m_statusOverride;
    switch (m_phase) {
    case Phase::Calling: return texts().callStatusCalling();
    case Phase::Connecting: return texts().callConnecting();
    case Phase::Connected: return texts().callStatusConnectedPrefix() + durationText();
    case Phase::Ended: return texts().callStatusEnded();
    }
    return QString();
}

bool VoiceCallScreenState::remoteVideoShown() const
{
    return m_remoteVideoPresent;
}

bool VoiceCallScreenState::localVideoShown() const
{
    // m_cameraOn is true from construction, before anything is published, so the flag alone proves
    // nothing: a live local video publication is needed too.
    if (!m_room || !m_cameraOn)
        return false;
    for (const auto &p : m_room->localPublications())
        if (p.kind == TrackKind::Video && p.isLive())
            return true;
    return false;
}

void VoiceCallScreenState::start()
{
    if (m_started)
        return;
    // Set first, so that the deferred call from the constructor does nothing after an explicit
    // start(). The destructor also reads this flag to decide whether there is a call to end.
    m_started = true;
    m_api = m_container.read(voiceCallsApiClientProvider);
    m_session = m_container.read(voiceCallActiveSessionProvider);
    m_factory = m_container.read(mediaroom::mediaRoomFactoryProvider);
    m_timings = m_container.read(voiceCallTimingsProvider);
    m_phase = m_isCaller ? Phase::Calling : Phase::Connecting;
    Q_EMIT phaseChanged();
    Q_EMIT statusChanged();

    if (m_session) {
        // The task is not awaited. QCoro coroutines run eagerly, so entering has already begun
        // when enter() returns, and the join does not wait for it to finish.
        QCoro::Task<void> entering = m_session->enter(m_callId);
        Q_UNUSED(entering);
        if (m_session->backend()) {
            // The callback holds a QPointer because a row update could arrive when the page has
            // gone. States other than the three final ones are ignored.
            QPointer<VoiceCallScreenState> self(this);
            m_callChannel = m_session->backend()->watchCall(m_callId, [self](const QJsonObject &row) {
                const QString state = row.value(QStringLiteral("state")).toString();
                if (self
                    && (state == QLatin1String("ended") || state == QLatin1String("rejected")
                        || state == QLatin1String("missed")))
                    async::fireAndForgetOn(self.data(), &VoiceCallScreenState::onRemoteEnded);
            });
        }
    }
    // The join starts last, with the watch already open, so a call that ends while the room is
    // still being joined is noticed.
    async::fireAndForgetOn(this, &VoiceCallScreenState::connectRoom);
}

QCoro::Task<void> VoiceCallScreenState::connectRoom()
{
    QPointer<VoiceCallScreenState> self(this);
    try {
        // This lands in the catch below and is shown like any other join failure.
        if (!m_factory)
            throw StateError(QStringLiteral("media_core_unavailable"));
        mediaroom::JoinedRoom joined =
            co_await mediaroom::joinLiveKitRoom(*m_factory, m_livekitUrl, m_token, m_isVideo);
        // The page went or closed while the join was running. The new room has no owner yet, so it
        // has to be disconnected here.
        if (!self || m_closed) {
            co_await mediaroom::disconnectLiveKitRoom(std::move(joined.room));
            co_return;
        }
        m_room = std::move(joined.room);
        m_missing = joined.missing;
        if (m_missing.camera)
            m_cameraOn = false;
        connect(m_room.get(), &MediaRoom::changed, this, &VoiceCallScreenState::onRoomChanged);
        routeVideo();
        Q_EMIT roomChanged();
        // Run once by hand: participants who were in the room before the signal was connected may
        // cause no further change. A called member who finds the caller's live audio there becomes
        // Connected at once.
        onRoomChanged();
        // The wait counts from the join, not from the opening of the page. The timer need not be
        // stopped on an answer, since noAnswerCheck() tests for one itself.
        if (m_isCaller)
            m_noAnswer.start(m_timings.noAnswer);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self)
            co_return;
        qCWarning(lcVoiceCall).noquote() << QStringLiteral("media room join failed: ") + errorText(error);
        m_statusOverride = mediaConnectErrorMessage(error);
        setPhase(Phase::Connecting);
        // setPhase() stays silent when the phase is already Connecting, as it is for the called
        // member, so the new error text needs its own signal.
        Q_EMIT statusChanged();
    }
}

void VoiceCallScreenState::onRoomChanged()
{
    if (!m_room)
        return;
    bool audio = false, video = false;
    for (const auto &p : m_room->remoteParticipants()) {
        audio = audio || p.hasLive(TrackKind::Audio);
        video = video || p.hasLive(TrackKind::Video);
    }
    // Remote video counts as presence only in a video call: with m_isVideo false, a participant
    // with live video but no audio leaves the phase unchanged.
    const bool present = audio || (m_isVideo && video);
    // The seen flags are never cleared, unlike the present flags below, which follow the current
    // state of the room.
    if (video)
        m_remoteVideoSeen = true;
    if (audio)
        m_remoteAudioSeen = true;
    const bool videoChanged = video != m_remoteVideoPresent;
    m_remoteVideoPresent = video;
    m_remoteAudioPresent = audio;
    // Presence only leads into Connected. A participant who drops out later does not move the
    // phase back, and a room change cannot revive an ended call.
    if (present && m_phase != Phase::Connected && m_phase != Phase::Ended) {
        setPhase(Phase::Connected);
        if (!m_ticker.isActive())
            m_ticker.start(m_timings.tick);
    }
    if (videoChanged)
        routeVideo();
    Q_EMIT roomChanged();
}

void VoiceCallScreenState::noAnswerCheck()
{
    // This asks whether the other side was ever seen, not whether it is there now, so someone who
    // answered and dropped out before the timer fired still counts as an answer.
    const bool answered = m_remoteAudioSeen || (m_isVideo && m_remoteVideoSeen);
    if (answered || m_phase == Phase::Ended || m_closed)
        return;
    setStatusOverride(texts().callNoAnswer());
    setPhase(Phase::Calling);
    // The page stays open with the no-answer text. A later hang-up finds m_endedOnServer set,
    // sends no second request and goes on to close the page.
    async::fireAndForgetOn(this, &VoiceCallScreenState::endSilently);
}

void VoiceCallScreenState::hangUp()
{
    async::fireAndForgetOn(this, &VoiceCallScreenState::hangUpTask);
}

bool VoiceCallScreenState::backRequested()
{
    if (m_phase == Phase::Ended)
        return true;
    hangUp();
    return false;
}

QCoro::Task<void> VoiceCallScreenState::hangUpTask()
{
    if (m_closed)
        co_return;
    QPointer<VoiceCallScreenState> self(this);
    // Everything local comes before the first suspension, so the page shows the ended call without
    // waiting for the server. The room's signal is cut so that a late change cannot alter the
    // state.
    stopTicker();
    m_noAnswer.stop();
    if (m_room)
        QObject::disconnect(m_room.get(), nullptr, this, nullptr);
    setPhase(Phase::Ended);
    co_await endOnServer(false);
    if (!self)
        co_return;
    if (m_room) {
        co_await mediaroom::disconnectLiveKitRoom(std::move(m_room));
        if (!self)
            co_return;
        Q_EMIT roomChanged();
    }
    // Closing comes last because the page may destroy this object in response to the signal.
    requestClose();
}

QCoro::Task<void> VoiceCallScreenState::endSilently()
{
    co_await endOnServer(true);
}

QCoro::Task<void> VoiceCallScreenState::endOnServer(bool silent)
{
    if (m_endedOnServer)
        co_return;
    // Set before the request is sent, so a hang-up, a no-answer check or the destructor running
    // during the wait does not send another. A failed request does not reset it and is not
    // retried.
    m_endedOnServer = true;
    QPointer<VoiceCallScreenState> self(this);
    // The local copies keep the session and the id usable after the request even when the page was
    // destroyed in between.
    const std::shared_ptr<VoiceCallActiveSession> session = m_session;
    const QString id = m_callId;
    const QString token = session && session->backend() ? session->backend()->accessToken() : QString();
    if (m_api && !token.isEmpty()) {
        try {
            co_await m_api->endCall(token, id);
        } catch (const std::exception &e) {
            qCWarning(lcVoiceCall).noquote() << QStringLiteral("end failed call=%1: %2").arg(id, errorText(e));
            if (!silent && self)
                Q_EMIT snackBarRequested(texts().callEndFailed());
        }
    }
    // Reached also when the request failed or was skipped, so the local session does not depend on
    // the server's answer.
    if (session)
        co_await session->handleVoiceCallEndedLocally(id);
}

QCoro::Task<void> VoiceCallScreenState::onRemoteEnded()
{
    if (m_closed)
        co_return;
    QPointer<VoiceCallScreenState> self(this);
    // The call is over, so the no-answer text must not appear while the room is being released.
    m_noAnswer.stop();
    if (m_room) {
        QObject::disconnect(m_room.get(), nullptr, this, nullptr);
        co_await mediaroom::disconnectLiveKitRoom(std::move(m_room));
        if (!self)
            co_return;
        Q_EMIT roomChanged();
    }
    stopTicker();
    const std::shared_ptr<VoiceCallActiveSession> session = m_session;
    if (session)
        co_await session->handleVoiceCallEndedLocally(m_callId);
    if (!self)
        co_return;
    m_endedOnServer = true; // the server ended it: nothing to end when the page goes
    setPhase(Phase::Ended);
    // The page shows the ended call for a moment, then closes (unless it was closed meanwhile).
    m_closeAfterRemoteEnd.start(m_timings.remoteEndClose);
}

void VoiceCallScreenState::toggleCamera()
{
    async::fireAndForgetOn(this, &VoiceCallScreenState::toggleCameraTask);
}

QCoro::Task<void> VoiceCallScreenState::toggleCameraTask()
{
    // Without a room, in a voice call or without a camera there is nothing to switch.
    if (!m_room || !m_isVideo || m_missing.camera)
        co_return;
    QPointer<VoiceCallScreenState> self(this);
    // m_cameraOn changes only after the room has accepted the switch. When that throws, the flag
    // keeps its old value and the page shows no false state.
    const bool next = !m_cameraOn;
    try {
        co_await m_room->setCameraEnabled(next);
    } catch (const std::exception &e) {
        qCWarning(lcVoiceCall).noquote() << QStringLiteral("camera toggle failed: ") + errorText(e);
        co_return;
    }
    if (!self)
        co_return;
    m_cameraOn = next;
    routeVideo();
    Q_EMIT roomChanged();
}

void VoiceCallScreenState::setRemoteVideoSink(QVideoSink *sink)
{
    // A sink may be set before the room exists: routeVideo() then returns early, and connectRoom()
    // routes the stored sink after the join.
    m_remoteSink = sink;
    routeVideo();
}

void VoiceCallScreenState::setLocalVideoSink(QVideoSink *sink)
{
    m_localSink = sink;
    routeVideo();
}

void VoiceCallScreenState::routeVideo()
{
    if (!m_room)
        return;
    // The first remote participant with video fills the page.
    for (const auto &p : m_room->remoteParticipants()) {
        if (p.hasLive(TrackKind::Video)) {
            m_room->setRemoteVideoSink(p.identity, m_remoteSink);
            break;
        }
    }
    // With the camera off the local sink is detached, so the room gets no target for the local
    // picture.
    m_room->setLocalVideoSink(m_cameraOn ? m_localSink.data() : nullptr);
}

void VoiceCallScreenState::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
    Q_EMIT statusChanged();
}

void VoiceCallScreenState::setStatusOverride(const QString &text)
{
    m_statusOverride = text;
    Q_EMIT statusChanged();
}

void VoiceCallScreenState::stopTicker()
{
    m_ticker.stop();
}

void VoiceCallScreenState::requestClose()
{
    // A hang-up and the timer after a remote end can both get here; the first one closes. m_closed
    // also tells a join still under way to drop its room.
    if (m_closed)
        return;
    m_closed = true;
    Q_EMIT closeRequested();
}

} // namespace verta::voice_calls
