#pragma once

#include "screens/meeting_call/controllers/meeting_tile_model.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace verta::mediaroom {
class MediaRoom;
class MediaRoomFactory;
} // namespace verta::mediaroom

namespace verta::meetings {

// The state of the video meeting of one booking. The page sets livekitUrl, token and title; one
// turn of the event loop later (or at start()) the room is joined with the camera and the
// microphone on. While joining, `connecting` is true; a failed join (permission refused, server
// not reached, token refused) sets `error` to mediaConnectErrorMessage of the failure, and a room
// that came up only in part has then already been left and its devices released. Once joined,
// `tiles` holds the first four remote participants in the room's order (the others are not
// shown), each with its label (name, else identity) and whether its video is drawn; the self tile
// shows the own camera while it is sent. A computer without a camera or a microphone joins
// without it: its flag stays off and cameraMissing or microphoneMissing is set (a refused
// permission fails the join). Microphone and camera switches change their flag only when the room
// did the switch; a missing device's switch does nothing. hangUp() leaves the room and then asks the page to close; when
// this object goes the room is left without waiting. A join that completes after the page was
// closed is left at once. Reads the media rooms from the container at start; owns the room.
class MeetingCallScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString livekitUrl READ livekitUrl WRITE setLivekitUrl NOTIFY inputsChanged)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY inputsChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY inputsChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY stageChanged)
    Q_PROPERTY(QString error READ error NOTIFY stageChanged)
    Q_PROPERTY(bool roomJoined READ roomJoined NOTIFY stageChanged)
    Q_PROPERTY(int remoteCount READ remoteCount NOTIFY stageChanged)
    Q_PROPERTY(bool selfVideoShown READ selfVideoShown NOTIFY stageChanged)
    Q_PROPERTY(int selfTileWidth READ selfTileWidth NOTIFY stageChanged)
    Q_PROPERTY(int selfTileHeight READ selfTileHeight NOTIFY stageChanged)
    Q_PROPERTY(verta::meetings::MeetingTileModel *tiles READ tiles CONSTANT)
    Q_PROPERTY(bool micOn READ micOn NOTIFY controlsChanged)
    Q_PROPERTY(bool camOn READ camOn NOTIFY controlsChanged)
    Q_PROPERTY(bool cameraMissing READ cameraMissing NOTIFY controlsChanged)
    Q_PROPERTY(bool microphoneMissing READ microphoneMissing NOTIFY controlsChanged)
    Q_PROPERTY(bool fullscreen READ fullscreen NOTIFY controlsChanged)

public:
    static constexpr int kShownParticipants = 4;

    explicit MeetingCallScreenState(QObject *parent = nullptr);
    explicit MeetingCallScreenState(state::ProviderContainer &container, QObject *parent = nullptr);
    ~MeetingCallScreenState() override;

    QString livekitUrl() const { return m_livekitUrl; }
    void setLivekitUrl(const QString &v);
    QString token() const { return m_token; }
    void setToken(const QString &v);
    QString title() const { return m_title; }
    void setTitle(const QString &v);

    bool connecting() const { return m_connecting; }
    QString error() const { return m_error; }
    bool roomJoined() const { return m_room != nullptr; }
    // Every remote participant of the room, also those not shown.
    int remoteCount() const { return m_remoteCount; }
    bool selfVideoShown() const { return m_selfVideoShown; }
    int selfTileWidth() const;
    int selfTileHeight() const;
    MeetingTileModel *tiles() { return &m_tiles; }
    bool micOn() const { return m_micOn; }
    bool camOn() const { return m_camOn; }
    bool cameraMissing() const { return m_cameraMissing; }
    bool microphoneMissing() const { return m_microphoneMissing; }
    bool fullscreen() const { return m_fullscreen; }
    mediaroom::MediaRoom *room() const { return m_room.get(); }

    // Joins the room (once); runs by itself one turn of the event loop after construction.
    Q_INVOKABLE void start();
    Q_INVOKABLE void toggleFullscreen();
    Q_INVOKABLE void toggleMic();
    Q_INVOKABLE void toggleCam();
    Q_INVOKABLE void hangUp();
    // Where the video of a shown participant, and the own camera, are drawn.
    Q_INVOKABLE void setParticipantSink(const QString &identity, QVideoSink *sink);
    // Forgets `sink` for `identity` unless another sink has taken its place.
    Q_INVOKABLE void releaseParticipantSink(const QString &identity, QVideoSink *sink);
    Q_INVOKABLE void setLocalVideoSink(QVideoSink *sink);

Q_SIGNALS:
    void inputsChanged();
    void stageChanged();
    void controlsChanged();
    // The page should close (at most once).
    void closeRequested();

private:
    QCoro::Task<void> connectRoom();
    QCoro::Task<void> leave();
    QCoro::Task<void> hangUpTask();
    QCoro::Task<void> toggleMicTask();
    QCoro::Task<void> toggleCamTask();
    void onRoomUpdate();
    void routeVideo();

    state::ProviderContainer &m_container;
    QString m_livekitUrl, m_token, m_title;
    bool m_started = false;
    bool m_closed = false;
    std::shared_ptr<mediaroom::MediaRoomFactory> m_factory;
    std::unique_ptr<mediaroom::MediaRoom> m_room;

    bool m_connecting = true;
    QString m_error;
    bool m_micOn = true;
    bool m_camOn = true;
    bool m_cameraMissing = false;
    bool m_microphoneMissing = false;
    bool m_fullscreen = false;
    int m_remoteCount = 0;
    bool m_selfVideoShown = false;
    MeetingTileModel m_tiles;
    QHash<QString, QPointer<QVideoSink>> m_sinks;
    QPointer<QVideoSink> m_localSink;
};

} // namespace verta::meetings
