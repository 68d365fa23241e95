/*
 * The server's direct children serve as the registry, so later calls find the same feed.
 */
#include "change_feed.h"

#include "standin_server.h"

namespace standin {

ChangeFeed *ChangeFeed::of(StandinServer *server)
{
    if (auto *feed = server->findChild<ChangeFeed *>(QString(), Qt::FindDirectChildrenOnly))
        return feed;
    return new ChangeFeed(server);
}

} // namespace standin
