/*
 * Chooses the factory that the application's media rooms come from. The provider first tries the
 * LiveKit factory and, when that yields none, wraps the reported reason in a stand-by factory.
 * That reason travels from the factory into each room it creates and surfaces as a StateError from
 * connect(), while the room's other operations finish quietly and its queries report an empty,
 * disconnected room.
 */
#include "platform/mediaroom/media_room_provider.h"

#include "platform/errors/errors.h"
#include "platform/mediaroom/livekit_room.h"

#include <QMediaDevices>

namespace verta::mediaroom {

namespace {

class UnavailableRoom : public MediaRoom {
public:
    explicit UnavailableRoom(QString reason) : m_reason(std::move(reason)) {}
    ConnectionState connectionState() const override { return ConnectionState::Disconnected; }
    QCoro::Task<void> connect(QString, QString) override
    {
        throw StateError(QStringLiteral("media_core_unavailable: ") + m_reason);
        // Never reached, but it makes the body a coroutine: the error is stored in the task and
        // rethrown at co_await, instead of leaving connect() directly.
        co_return;
    }
    QCoro::Task<void> disconnect() override { co_return; }
    bool hasLocalParticipant() const override { return false; }
    QList<TrackPublication> localPublications() const override { return {}; }
    QList<Participant> remoteParticipants() const override { return {}; }
    QCoro::Task<void> setCameraEnabled(bool) override { co_return; }
    QCoro::Task<void> setMicrophoneEnabled(bool) override { co_return; }
    bool isCameraEnabled() const override { return false; }
    bool isMicrophoneEnabled() const override { return false; }
    void setRemoteVideoSink(const QString &, QVideoSink *) override {}
    void setLocalVideoSink(QVideoSink *) override {}

private:
    QString m_reason;
};

class UnavailableFactory : public MediaRoomFactory {
public:
    explicit UnavailableFactory(QString reason) : m_reason(std::move(reason)) {}
    std::unique_ptr<MediaRoom> createRoom() override { return std::make_unique<UnavailableRoom>(m_reason); }
    // Granted, so that asking for a device reports neither a refusal nor a missing device; the
    // failure appears in connect(), with its reason.
    QCoro::Task<DeviceAccess> requestMicrophone() override { co_return DeviceAccess::Granted; }
    QCoro::Task<DeviceAccess> requestCamera() override { co_return DeviceAccess::Granted; }

private:
    QString m_reason;
};

} // namespace

std::shared_ptr<MediaRoomFactory> makeUnavailableMediaRoomFactory(QString reason)
{
    return std::make_shared<UnavailableFactory>(std::move(reason));
}

const state::Provider<std::shared_ptr<MediaRoomFactory>> mediaRoomFactoryProvider{
    QStringLiteral("mediaRoomFactoryProvider"), [](state::Ref) -> std::shared_ptr<MediaRoomFactory> {
        QString why;
        // `why` is read only after a null factory, the case in which it carries the reason.
        if (auto factory = makeLiveKitRoomFactory(&why))
            return factory;
        return makeUnavailableMediaRoomFactory(why);
    }};

} // namespace verta::mediaroom
