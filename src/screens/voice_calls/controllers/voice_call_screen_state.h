#pragma once

#include "platform/state/provider_container.h"
#include "platform/mediaroom/livekit_connect_helper.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>

#include <QVideoSink>

namespace verta::mediaroom {
class MediaRoom;
class MediaRoomFactory;
} // namespace verta::mediaroom

namespace verta::l10n {
class AppLocalizations;
}
namespace verta::locale {
class AppLocaleController;
}

namespace verta::voice_calls {

class CallRowWatch;
class VoiceCallActiveSession;
class VoiceCallsApiClient;

// How long the in-call screen waits: for an answer after the caller joined the room, before a
// page whose call ended remotely closes, and between two ticks of the connected time.
struct VoiceCallTimings {
    std::chrono::milliseconds noAnswer{std::chrono::seconds(45)};
    std::chrono::milliseconds remoteEndClose{std::chrono::seconds(2)};
    std::chrono::milliseconds tick{std::chrono::seconds(1)};
};
extern const state::Provider<VoiceCallTimings> voiceCallTimingsProvider;

// "MM:SS" within the hour, "H:MM:SS" from one hour on.
QString formatCallDuration(std::chrono::seconds elapsed);

// The state of the in-call page of one voice or video call. The page sets the six call fields
// (callId, livekitUrl, token, isCaller, peerLabel, isVideo); one turn of the event loop later (or
// at start()) the member enters the call, the "voice-active:" feed of the call's row is opened and
// the media room is joined. The phase goes calling (caller) or connecting (called member) ->
// connected when the other side is first present in the room (its audio, or for video its audio
// or video) -> ended on hang-up or when the row turns ended, rejected or missed. A caller nobody
// answers within 45 s of joining sees "Абонент не ответил" and the call is ended on the server
// silently. The call is ended on the server at most once: on hang-up, on no answer, or when this
// object goes while the call was not ended. The room is released on every way out, also after a
// join that failed half-way. Join failures show mediaConnectErrorMessage of the error; a computer
// without a camera or a microphone joins without it (cameraMissing, microphoneMissing), its
// camera off and its switch doing nothing. Owns the room; reads its collaborators from the
// container at start.
class VoiceCallScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString callId READ callId WRITE setCallId NOTIFY callChanged)
    Q_PROPERTY(QString livekitUrl READ livekitUrl WRITE setLivekitUrl NOTIFY callChanged)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY callChanged)
    Q_PROPERTY(bool isCaller READ isCaller WRITE setIsCaller NOTIFY callChanged)
    Q_PROPERTY(QString peerLabel READ peerLabel WRITE setPeerLabel NOTIFY callChanged)
    Q_PROPERTY(bool isVideo READ isVideo WRITE setIsVideo NOTIFY callChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString title READ title NOTIFY callChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationChanged)
    Q_PROPERTY(bool videoLayout READ videoLayout NOTIFY phaseChanged)
    Q_PROPERTY(bool cameraOn READ cameraOn NOTIFY roomChanged)
    Q_PROPERTY(bool cameraMissing READ cameraMissing NOTIFY roomChanged)
    Q_PROPERTY(bool microphoneMissing READ microphoneMissing NOTIFY roomChanged)
    Q_PROPERTY(bool remoteVideoShown READ remoteVideoShown NOTIFY roomChanged)
    Q_PROPERTY(bool localVideoShown READ localVideoShown NOTIFY roomChanged)
    Q_PROPERTY(bool roomJoined READ roomJoined NOTIFY roomChanged)

public:
    enum class Phase { Calling, Connecting, Connected, Ended };
    Q_ENUM(Phase)

    explicit VoiceCallScreenState(QObject *parent = nullptr);
    explicit VoiceCallScreenState(state::ProviderContainer &container, QObject *parent = nullptr);
    ~VoiceCallScreenState() override;

    QString callId() const { return m_callId; }
    void setCallId(const QString &v);
    QString livekitUrl() const { return m_livekitUrl; }
    void setLivekitUrl(const QString &v);
    QString token() const { return m_token; }
    void setToken(const QString &v);
    bool isCaller() const { return m_isCaller; }
    void setIsCaller(bool v);
    QString peerLabel() const { return m_peerLabel; }
    void setPeerLabel(const QString &v);
    bool isVideo() const { return m_isVideo; }
    void setIsVideo(bool v);

    Phase phase() const { return m_phase; }
    QString title() const;
    QString statusText() const;
    QString durationText() const { return formatCallDuration(m_elapsed); }
    std::chrono::seconds elapsed() const { return m_elapsed; }
    bool videoLayout() const { return m_isVideo && m_phase != Phase::Ended; }
    bool cameraOn() const { return m_cameraOn; }
    bool cameraMissing() const { return m_missing.camera; }
    bool microphoneMissing() const { return m_missing.microphone; }
    bool remoteVideoShown() const;
    bool localVideoShown() const;
    bool roomJoined() const { return m_room != nullptr; }
    mediaroom::MediaRoom *room() const { return m_room.get(); }

    // Begins the call (once); runs by itself one turn of the event loop after construction.
    Q_INVOKABLE void start();
    Q_INVOKABLE void hangUp();
    Q_INVOKABLE void toggleCamera();
    // The back action: true when the page may simply close (the call has ended); otherwise it
    // hangs up and the page closes itself.
    Q_INVOKABLE bool backRequested();
    Q_INVOKABLE void setRemoteVideoSink(QVideoSink *sink);
    Q_INVOKABLE void setLocalVideoSink(QVideoSink *sink);

Q_SIGNALS:
    void callChanged();
    void phaseChanged();
    void statusChanged();
    void durationChanged();
    void roomChanged();
    // The page should close (at most once).
    void closeRequested();
    void snackBarRequested(const QString &text);

private:
    QCoro::Task<void> connectRoom();
    QCoro::Task<void> hangUpTask();
    QCoro::Task<void> endOnServer(bool silent);
    QCoro::Task<void> endSilently();
    QCoro::Task<void> onRemoteEnded();
    QCoro::Task<void> toggleCameraTask();
    void onRoomChanged();
    void noAnswerCheck();
    void setPhase(Phase phase);
    void setStatusOverride(const QString &text);
    void stopTicker();
    void requestClose();
    void routeVideo();
    const l10n::AppLocalizations &texts() const;

    state::ProviderContainer &m_container;
    std::shared_ptr<locale::AppLocaleController> m_locale;
    QString m_callId, m_livekitUrl, m_token, m_peerLabel;
    bool m_isCaller = false;
    bool m_isVideo = false;
    bool m_started = false;

    std::shared_ptr<const VoiceCallsApiClient> m_api;
    std::shared_ptr<VoiceCallActiveSession> m_session;
    std::shared_ptr<mediaroom::MediaRoomFactory> m_factory;
    VoiceCallTimings m_timings;

    std::unique_ptr<mediaroom::MediaRoom> m_room;
    std::unique_ptr<CallRowWatch> m_callChannel;
    QString m_statusOverride;
    Phase m_phase = Phase::Connecting;
    QTimer m_ticker;
    QTimer m_noAnswer;
    QTimer m_closeAfterRemoteEnd;
    std::chrono::seconds m_elapsed{0};
    bool m_endedOnServer = false;
    bool m_closed = false;
    bool m_remoteAudioSeen = false;
    bool m_remoteVideoSeen = false;
    bool m_cameraOn = true;
    mediaroom::MissingDevices m_missing;
    bool m_remoteVideoPresent = false;
    bool m_remoteAudioPresent = false;
    QPointer<QVideoSink> m_remoteSink;
    QPointer<QVideoSink> m_localSink;
};

} // namespace verta::voice_calls
