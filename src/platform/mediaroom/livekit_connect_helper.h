#pragma once

#include "platform/mediaroom/media_room.h"

#include <QCoro/QCoroTask>
#include <memory>

namespace verta::mediaroom {

// The devices a call needs: the microphone, and for video the camera. Fails with StateError
// "microphone_permission_denied" or "camera_permission_denied".
QCoro::Task<void> ensureCallPermissions(MediaRoomFactory &factory, bool video);

// Joins a room: the permissions, a new room with the client's defaults connected to `url` with
// `token`, the camera set to `video`, then the microphone on. A room that failed to come up
// completely is released (camera and microphone off, left) before the failure reaches the caller.
QCoro::Task<std::unique_ptr<MediaRoom>> connectLiveKitRoom(MediaRoomFactory &factory, QString url, QString token,
                                                           bool video);

// Leaves and releases a room: microphone off, camera off, disconnect, then the room is deleted.
// Each step's failure is passed over so the next still runs. None: nothing.
QCoro::Task<void> disconnectLiveKitRoom(std::unique_ptr<MediaRoom> room);

} // namespace verta::mediaroom
