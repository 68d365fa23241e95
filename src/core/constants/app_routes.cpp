/*
 * Builds location strings by joining fixed path text with encoded ids. Path parts go through
 * encodeSegment and query values through encodeQueryComponent. The two are not interchangeable: a
 * slash in an id must not split the path, and an ampersand in a title must not begin a second
 * query parameter. The builders hold no state.
 */
#include "core/constants/app_routes.h"

#include "platform/router/route_location.h"

namespace verta::app {

using router::encodeQueryComponent;
using router::encodeSegment;

QString AppRoutes::eventDetailPath(const QString &eventId)
{
    return QStringLiteral("/events/") + encodeSegment(eventId);
}

QString AppRoutes::eventApplicationPath(const QString &eventId)
{
    return QStringLiteral("/events/") + encodeSegment(eventId) + QStringLiteral("/application");
}

QString AppRoutes::newsDetailPath(const QString &newsId)
{
    return QStringLiteral("/news/") + encodeSegment(newsId);
}

QString AppRoutes::shopItemPath(const QString &catalogue, const QString &itemId)
{
    return QStringLiteral("/shop/") + encodeSegment(catalogue) + QLatin1Char('/') + encodeSegment(itemId);
}

QString AppRoutes::chatChannelPath(const QString &channelId)
{
    return QStringLiteral("/chat/channel/") + encodeSegment(channelId);
}

QString AppRoutes::directChatPath(const QString &channelId, const QString &title)
{
    QString path = QStringLiteral("/chat/direct/") + encodeSegment(channelId);
    // Channel "7" without a title gives "/chat/direct/7"; with the title "Team" it gives
    // "/chat/direct/7?title=Team".
    if (!title.isEmpty())
        path += QStringLiteral("?title=") + router::encodeQueryComponent(title);
    return path;
}

QString AppRoutes::meetingBookingPath(const QString &bookingId)
{
    return QStringLiteral("/meetings/booking/") + encodeSegment(bookingId);
}

QString AppRoutes::publishingComposePath(const QString &kind)
{
    return QStringLiteral("/publishing/compose/") + encodeSegment(kind);
}

QString AppRoutes::publishingComposeUri(const QString &kind, const QString &id)
{
    // The "?" can be appended directly because publishingComposePath adds no query and encodes a
    // "?" inside the kind.
    QString uri = publishingComposePath(kind);
    if (!id.isEmpty())
        uri += QStringLiteral("?id=") + encodeQueryComponent(id);
    return uri;
}

QString AppRoutes::adminContentEditPath(const QString &entity, const QString &id)
{
    return QStringLiteral("/admin/content/") + encodeSegment(entity) + QStringLiteral("/edit/") + encodeSegment(id);
}

} // namespace verta::app
