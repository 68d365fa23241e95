/*
 * Takes a call into a media room and out of it again, using nothing but the MediaRoomFactory and
 * MediaRoom interfaces. Joining settles the devices first, then creates and connects a room, then
 * switches the devices on. A failure after the room exists goes through the same leaving routine
 * that ends an ordinary call, so both ways out release the devices and the connection. The room is
 * owned by a unique_ptr throughout, and a caller receives it only after a complete join.
 */
#include "platform/mediaroom/livekit_connect_helper.h"

#include "platform/errors/errors.h"
#include "platform/log/platform_logging.h"

namespace verta::mediaroom {

// Every task below is started in a statement of its own and then awaited: g++ 12 never destroys
// a temporary task inside a co_await expression (a condition above all), which leaked its frame.

QCoro::Task<MissingDevices> ensureCallPermissions(MediaRoomFactory &factory, bool video)
{
    MissingDevices missing;
    QCoro::Task<DeviceAccess> microphone = factory.requestMicrophone();
    const DeviceAccess microphoneAccess = co_await std::move(microphone);
    if (microphoneAccess == DeviceAccess::Refused)
        throw StateError(QStringLiteral("microphone_permission_denied"));
    missing.microphone = microphoneAccess == DeviceAccess::Missing;
    // An audio call ends here without asking for the camera, so missing.camera stays false: that
    // does not mean a camera is present.
    if (!video)
        co_return missing;
    QCoro::Task<DeviceAccess> camera = factory.requestCamera();
    const DeviceAccess cameraAccess = co_await std::move(camera);
    if (cameraAccess == DeviceAccess::Refused)
        throw StateError(QStringLiteral("camera_permission_denied"));
    missing.camera = cameraAccess == DeviceAccess::Missing;
    co_return missing;
}

QCoro::Task<JoinedRoom> joinLiveKitRoom(MediaRoomFactory &factory, QString url, QString token, bool video)
{
    QCoro::Task<MissingDevices> permissions = ensureCallPermissions(factory, video);
    const MissingDevices missing = co_await std::move(permissions);
    std::unique_ptr<MediaRoom> room = factory.createRoom();
    // A catch handler cannot contain co_await, so the exception is kept here and the room is left
    // after the block.
    std::exception_ptr failure;
    try {
        // url and token were taken by value, so they live in this coroutine's frame for as long as
        // the connection is awaited.
        QCoro::Task<void> connecting = room->connect(url, token);
        co_await std::move(connecting);
        if (room->hasLocalParticipant()) {
            QCoro::Task<void> camera = room->setCameraEnabled(video && !missing.camera);
            co_await std::move(camera);
            if (!missing.microphone) {
                QCoro::Task<void> microphone = room->setMicrophoneEnabled(true);
                co_await std::move(microphone);
            }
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
    co_return JoinedRoom{std::move(room), missing};
}

QCoro::Task<std::unique_ptr<MediaRoom>> connectLiveKitRoom(MediaRoomFactory &factory, QString url, QString token,
                                                           bool video)
{
    QCoro::Task<JoinedRoom> joining = joinLiveKitRoom(factory, std::move(url), std::move(token), video);
    JoinedRoom joined = co_await std::move(joining);
    // The list of missing devices is dropped here; a caller that has to report them needs
    // joinLiveKitRoom().
    co_return std::move(joined.room);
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
        qCWarning(lcVoiceCall).noquote() << QStringLiteral("media devices not released cleanly: ") + errorText(e);
    }
    // A try of its own: the room is left even when a device could not be turned off above.
    try {
        QCoro::Task<void> leaving = room->disconnect();
        co_await std::move(leaving);
    } catch (const std::exception &e) {
        qCWarning(lcVoiceCall).noquote() << QStringLiteral("media room not left cleanly: ") + errorText(e);
    }
    room.reset();
}

} // namespace verta::mediaroom
