#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QVideoSink;

namespace verta::mediaroom {

enum class TrackKind { Audio, Video };

// One track publication as the screens read it.
struct TrackPublication {
    QString sid;
    TrackKind kind = TrackKind::Audio;
    bool subscribed = false; // the track is received (remote) or sent (local)
    bool muted = false;
    bool hasTrack = false; // a media track is attached
    // Subscribed, carrying a track and not muted.
    bool isLive() const { return subscribed && hasTrack && !muted; }
};

struct Participant {
    QString identity;
    QString name;
    QList<TrackPublication> publications;

    bool hasLive(TrackKind kind) const;
};

// A media room (audio and video between the members of one call or meeting). A room is a
// change-notifying object: changed() follows every change of participants, publications and the
// connection. connect() joins with the server's URL and a token; the camera and the microphone are
// the local participant's and are published or unpublished by setCameraEnabled() and
// setMicrophoneEnabled(). disconnect() leaves the room; after it, and after the server ends the
// session (disconnected()), the room stays readable but inert. Failures of the asynchronous
// operations reach the caller as verta::Error (the text names the cause). Video of a participant is
// drawn into a QVideoSink handed to the room; the sink is not owned and may go at any time.
// Everything runs on the thread that created the room.
class MediaRoom : public QObject {
    Q_OBJECT
public:
    enum class ConnectionState { Disconnected, Connecting, Connected, Reconnecting };
    Q_ENUM(ConnectionState)

    using QObject::QObject;
    ~MediaRoom() override;

    virtual ConnectionState connectionState() const = 0;
    virtual QCoro::Task<void> connect(QString url, QString token) = 0;
    virtual QCoro::Task<void> disconnect() = 0;

    // The local participant exists from a successful connect on.
    virtual bool hasLocalParticipant() const = 0;
    virtual QList<TrackPublication> localPublications() const = 0;
    virtual QList<Participant> remoteParticipants() const = 0;

    virtual QCoro::Task<void> setCameraEnabled(bool enabled) = 0;
    virtual QCoro::Task<void> setMicrophoneEnabled(bool enabled) = 0;
    virtual bool isCameraEnabled() const = 0;
    virtual bool isMicrophoneEnabled() const = 0;

    // Where the video of the remote participant `identity` (the first video publication) or of
    // the own camera is drawn; nullptr stops drawing.
    virtual void setRemoteVideoSink(const QString &identity, QVideoSink *sink) = 0;
    virtual void setLocalVideoSink(QVideoSink *sink) = 0;

Q_SIGNALS:
    void changed();
    void participantConnected(const QString &identity);
    void participantDisconnected(const QString &identity);
    // The server or the network ended the session; `reason` is a short English note.
    void disconnected(const QString &reason);
};

// What asking for a device gave: it may be used, the member refused it, or there is none.
enum class DeviceAccess { Granted, Refused, Missing };

// Makes rooms and asks for the devices a call needs. On the desktop there is no runtime prompt:
// the microphone is granted when an audio input exists, the camera when a camera exists, and a
// device that does not exist is missing (never refused).
class MediaRoomFactory {
public:
    virtual ~MediaRoomFactory() = default;
    virtual std::unique_ptr<MediaRoom> createRoom() = 0;
    // Whether the microphone and the camera may be used.
    virtual QCoro::Task<DeviceAccess> requestMicrophone() = 0;
    virtual QCoro::Task<DeviceAccess> requestCamera() = 0;
};

} // namespace verta::mediaroom
