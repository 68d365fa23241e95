#include "platform/mediaroom/livekit_room.h"

namespace verta::mediaroom {

std::shared_ptr<MediaRoomFactory> makeLiveKitRoomFactory(QString *why)
{
    if (why)
        *why = QStringLiteral("the LiveKit core is not part of this build");
    return nullptr;
}

} // namespace verta::mediaroom
