#include "platform/mediaroom/livekit_connect_helper.h"

#include "platform/errors/errors.h"
#include "platform/log/log.h"

namespace verta::mediaroom {

QCoro::Task<void> ensureCallPermissions(MediaRoomFactory &factory, bool video)
{
    if (!co_await factory.requestMicrophone())
        throw StateError(QStringLiteral("microphone_permission_denied"));
    if (video && !co_await factory.requestCamera())
        throw StateError(QStringLiteral("camera_permission_denied"));
}

QCoro::Task<std::unique_ptr<MediaRoom>> connectLiveKitRoom(MediaRoomFactory &factory, QString url, QString token,
                                                           bool video)
{
    co_await ensureCallPermissions(factory, video);
    std::unique_ptr<MediaRoom> room = factory.createRoom();
    std::exception_ptr failure;
    try {
        co_await room->connect(url, token);
        if (room->hasLocalParticipant()) {
            co_await room->setCameraEnabled(video);
            co_await room->setMicrophoneEnabled(true);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A room that came up only in part still holds the devices and the connection.
        co_await disconnectLiveKitRoom(std::move(room));
        std::rethrow_exception(failure);
    }
    co_return room;
}

QCoro::Task<void> disconnectLiveKitRoom(std::unique_ptr<MediaRoom> room)
{
    if (!room)
        co_return;
    try {
        if (room->hasLocalParticipant()) {
            co_await room->setMicrophoneEnabled(false);
            co_await room->setCameraEnabled(false);
        }
    } catch (const std::exception &e) {
        log::line(QStringLiteral("[voice_call] media devices not released cleanly: ") + errorText(e));
    }
    try {
        co_await room->disconnect();
    } catch (const std::exception &e) {
        log::line(QStringLiteral("[voice_call] media room not left cleanly: ") + errorText(e));
    }
    room.reset();
}

} // namespace verta::mediaroom
