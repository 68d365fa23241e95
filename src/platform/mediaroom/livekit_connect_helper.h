#pragma once

#include "platform/mediaroom/media_room.h"

#include <QCoro/QCoroTask>
#include <memory>

namespace verta::mediaroom {

// Which devices of a call the computer lacks: a call goes on without them.
struct MissingDevices {
    bool microphone = false;
    bool camera = false;
};

// The devices a call needs: the microphone, and for video the camera. A refused one fails with
// StateError "microphone_permission_denied" or "camera_permission_denied"; one that does not
// exist is named in the result (the camera only when video was asked for).
QCoro::Task<MissingDevices> ensureCallPermissions(MediaRoomFactory &factory, bool video);

// A joined room and the devices it goes without.
struct JoinedRoom {
    std::unique_ptr<MediaRoom> room;
    MissingDevices missing;
};

// Joins a room: the permissions, a new room with the client's defaults connected to `url` with
// `token`, the camera set to `video`, then the microphone on; a missing camera stays off and a
// missing microphone is not published. A room that failed to come up completely is released
// (camera and microphone off, left) before the failure reaches the caller.
QCoro::Task<JoinedRoom> joinLiveKitRoom(MediaRoomFactory &factory, QString url, QString token, bool video);
// joinLiveKitRoom's room alone.
QCoro::Task<std::unique_ptr<MediaRoom>> connectLiveKitRoom(MediaRoomFactory &factory, QString url, QString token,
                                                           bool video);

// Leaves and releases a room: microphone off, camera off, disconnect, then the room is deleted.
// Each step's failure is passed over so the next still runs. None: nothing.
QCoro::Task<void> disconnectLiveKitRoom(std::unique_ptr<MediaRoom> room);

} // namespace verta::mediaroom
