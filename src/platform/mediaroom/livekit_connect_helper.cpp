#include "platform/mediaroom/livekit_connect_helper.h"

#include "platform/errors/errors.h"
#include "platform/log/log.h"
#include "platform/log/platform_logging.h"

namespace verta::mediaroom {

// Every task below is started in a statement of its own and then awaited: g++ 12 never destroys
// a temporary task inside a co_await expression (a condition above all), which leaked its frame.

QCoro::Task<void> ensureCallPermissions(MediaRoomFactory &factory, bool video)
{
    QCoro::Task<bool> microphone = factory.requestMicrophone();
    const bool microphoneAllowed = co_await std::move(microphone);
    if (!microphoneAllowed)
        throw StateError(QStringLiteral("microphone_permission_denied"));
    if (!video)
        co_return;
    QCoro::Task<bool> camera = factory.requestCamera();
    const bool cameraAllowed = co_await std::move(camera);
    if (!cameraAllowed)
        throw StateError(QStringLiteral("camera_permission_denied"));
}

QCoro::Task<std::unique_ptr<MediaRoom>> connectLiveKitRoom(MediaRoomFactory &factory, QString url, QString token,
                                                           bool video)
{
    QCoro::Task<void> permissions = ensureCallPermissions(factory, video);
    co_await std::move(permissions);
    std::unique_ptr<MediaRoom> room = factory.createRoom();
    std::exception_ptr failure;
    try {
        QCoro::Task<void> connecting = room->connect(url, token);
        co_await std::move(connecting);
        if (room->hasLocalParticipant()) {
            QCoro::Task<void> camera = room->setCameraEnabled(video);
            co_await std::move(camera);
            QCoro::Task<void> microphone = room->setMicrophoneEnabled(true);
            co_await std::move(microphone);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A room that came up only in part still holds the devices and the connection.
        QCoro::Task<void> leaving = disconnectLiveKitRoom(std::move(room));
        co_await std::move(leaving);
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
            QCoro::Task<void> microphone = room->setMicrophoneEnabled(false);
            co_await std::move(microphone);
            QCoro::Task<void> camera = room->setCameraEnabled(false);
            co_await std::move(camera);
        }
    } catch (const std::exception &e) {
        log::line(lcVoiceCall(), QStringLiteral("[voice_call] media devices not released cleanly: ") + errorText(e));
    }
    try {
        QCoro::Task<void> leaving = room->disconnect();
        co_await std::move(leaving);
    } catch (const std::exception &e) {
        log::line(lcVoiceCall(), QStringLiteral("[voice_call] media room not left cleanly: ") + errorText(e));
    }
    room.reset();
}

} // namespace verta::mediaroom
