#pragma once

#include "platform/mediaroom/media_room.h"
#include "platform/state/provider_container.h"

#include <memory>

namespace verta::mediaroom {

// A factory whose rooms never connect: connect() fails with "media_core_unavailable: <reason>".
// Used when the media core cannot be loaded on this machine, so calls report that the room
// cannot connect instead of failing to start.
std::shared_ptr<MediaRoomFactory> makeUnavailableMediaRoomFactory(QString reason);

// The media rooms of the application: the LiveKit core's when it loads, else the unavailable
// factory. Tests override it with a fake.
extern const state::Provider<std::shared_ptr<MediaRoomFactory>> mediaRoomFactoryProvider;

} // namespace verta::mediaroom
