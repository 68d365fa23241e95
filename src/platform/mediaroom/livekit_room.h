#pragma once

#include "platform/mediaroom/media_room.h"
#include "platform/mediaroom/room_audio.h"

#include <QString>
#include <memory>

namespace verta::mediaroom {

// Rooms of the LiveKit client core, loaded at run time, with the given sound devices. None (with
// the reason in `why`) when the core cannot be loaded on this machine. Video is not carried yet:
// the camera stays off and remote video publications are listed but not drawn.
std::shared_ptr<MediaRoomFactory> makeLiveKitRoomFactory(QString *why,
                                                         RoomAudioDevices audio = RoomAudioDevices::system());

} // namespace verta::mediaroom
