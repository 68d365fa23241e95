/*
 * Tells whether a participant has at least one live publication of the asked kind, audio or video.
 */
#include "platform/mediaroom/media_room.h"

namespace verta::mediaroom {

bool Participant::hasLive(TrackKind kind) const
{
    for (const TrackPublication &p : publications)
        if (p.kind == kind && p.isLive())
            return true;
    return false;
}

MediaRoom::~MediaRoom() = default;

} // namespace verta::mediaroom
