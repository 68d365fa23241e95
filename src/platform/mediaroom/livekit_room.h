#pragma once

#include "platform/mediaroom/media_room.h"
#include "platform/mediaroom/room_audio.h"

#include <QString>
#include <memory>

namespace verta::mediaroom {

// Rooms of the LiveKit client core, loaded at run time, with the given devices. None (with the
// reason in `why`) when the core cannot be loaded on this machine. The camera is sent as a single
// layer; remote video arrives in RGBA frames drawn into the sink set for its participant.
std::shared_ptr<MediaRoomFactory> makeLiveKitRoomFactory(QString *why, RoomDevices devices = RoomDevices::system());

} // namespace verta::mediaroom
