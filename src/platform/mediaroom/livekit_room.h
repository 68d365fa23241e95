#pragma once

#include "platform/mediaroom/media_room.h"

#include <QString>
#include <memory>

namespace verta::mediaroom {

// Rooms of the LiveKit client core, loaded at run time. None (with the reason in `why`) when the
// core cannot be loaded on this machine.
std::shared_ptr<MediaRoomFactory> makeLiveKitRoomFactory(QString *why);

} // namespace verta::mediaroom
