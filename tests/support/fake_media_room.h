#pragma once

#include "platform/mediaroom/media_room.h"

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <memory>

namespace verta::testing {

// A media room that joins nobody: the test decides whether connect() succeeds, which remote
// participants are in the room with which tracks, and when they leave. Every operation is logged
// in order (calls()), so a test can see that the devices were released and the room left. Video
// of a remote participant with a live video track is a frame of its colour in its sink.
class FakeMediaRoom : public mediaroom::MediaRoom {
    Q_OBJECT
public:
    struct Script {
        QString connectError;    // connect() fails with StateError(connectError) when not empty
        QString cameraError;     // setCameraEnabled(true) fails with it when not empty
        QString microphoneError; // setMicrophoneEnabled(true) fails with it when not empty
        bool connectHangs = false;
        int connectDelayMs = 0; // connect() succeeds (or fails) only after this long
    };
    explicit FakeMediaRoom(Script script);
    ~FakeMediaRoom() override;

    ConnectionState connectionState() const override { return m_state; }
    QCoro::Task<void> connect(QString url, QString token) override;
    QCoro::Task<void> disconnect() override;
    bool hasLocalParticipant() const override { return m_joined; }
    QList<mediaroom::TrackPublication> localPublications() const override;
    QList<mediaroom::Participant> remoteParticipants() const override { return m_remote; }
    QCoro::Task<void> setCameraEnabled(bool enabled) override;
    QCoro::Task<void> setMicrophoneEnabled(bool enabled) override;
    bool isCameraEnabled() const override { return m_camera; }
    bool isMicrophoneEnabled() const override { return m_microphone; }
    void setRemoteVideoSink(const QString &identity, QVideoSink *sink) override;
    void setLocalVideoSink(QVideoSink *sink) override;

    // The test's side of the room.
    void addRemote(const QString &identity, bool audio, bool video, QColor colour = Qt::red);
    void setRemoteMuted(const QString &identity, mediaroom::TrackKind kind, bool muted);
    void setRemoteName(const QString &identity, const QString &name);
    void removeRemote(const QString &identity);
    void dropConnection();

    // The script of the operations still to come.
    Script &script() { return m_script; }
    QStringList calls() const { return m_calls; }
    QString url() const { return m_url; }
    QString token() const { return m_token; }

private:
    void draw();

    Script m_script;
    ConnectionState m_state = ConnectionState::Disconnected;
    bool m_joined = false;
    bool m_camera = false;
    bool m_microphone = false;
    QList<mediaroom::Participant> m_remote;
    QHash<QString, QColor> m_colours;
    QString m_url, m_token;
    QStringList m_calls;
    QHash<QString, QPointer<QVideoSink>> m_remoteSinks;
    QPointer<QVideoSink> m_localSink;
};

// Makes FakeMediaRooms by the current script and keeps a pointer to each one made (until it is
// deleted). Permissions answer as set: a device that is not present is missing, one not granted
// is refused.
class FakeMediaRoomFactory : public mediaroom::MediaRoomFactory {
public:
    std::unique_ptr<mediaroom::MediaRoom> createRoom() override;
    QCoro::Task<mediaroom::DeviceAccess> requestMicrophone() override
    {
        co_return access(microphonePresent, microphoneGranted);
    }
    QCoro::Task<mediaroom::DeviceAccess> requestCamera() override { co_return access(cameraPresent, cameraGranted); }

    FakeMediaRoom *last() const { return m_rooms.isEmpty() ? nullptr : m_rooms.last().data(); }
    int created() const { return int(m_rooms.size()); }
    // The calls logged by the last room, kept after it was deleted.
    QStringList lastCalls() const;

    FakeMediaRoom::Script script;
    bool microphoneGranted = true;
    bool cameraGranted = true;
    bool microphonePresent = true;
    bool cameraPresent = true;

private:
    static mediaroom::DeviceAccess access(bool present, bool granted)
    {
        if (!present)
            return mediaroom::DeviceAccess::Missing;
        return granted ? mediaroom::DeviceAccess::Granted : mediaroom::DeviceAccess::Refused;
    }

    QList<QPointer<FakeMediaRoom>> m_rooms;
    std::shared_ptr<QStringList> m_lastCalls = std::make_shared<QStringList>();
    friend class FakeMediaRoom;
};

} // namespace verta::testing
