#pragma once

#include <QString>

namespace verta::app {

// Builders of the parameterised locations of the route table (the table itself is the router's,
// in app/); features navigate with them. Every id (and kind or entity) is put into the path
// percent-encoded as one segment, so an id holding "/", "?", "#" or "%" stays one path parameter
// and reaches its screen unchanged.
struct AppRoutes {
    static QString eventDetailPath(const QString &eventId);
    static QString eventApplicationPath(const QString &eventId);
    static QString newsDetailPath(const QString &newsId);
    // "/shop/<catalogue>/<item id>"; `catalogue` is "rental" or "offers".
    static QString shopItemPath(const QString &catalogue, const QString &itemId);
    static QString chatChannelPath(const QString &channelId);
    // The topic branches of a direct chat: "/chat/direct/<id>", with "?title=" and the encoded
    // title when `title` is not empty.
    static QString directChatPath(const QString &channelId, const QString &title = {});
    static QString meetingBookingPath(const QString &bookingId);
    static QString publishingComposePath(const QString &kind);
    // The compose path with the query parameter "id" (encoded) when `id` is not empty.
    static QString publishingComposeUri(const QString &kind, const QString &id);
    static QString adminContentEditPath(const QString &entity, const QString &id);
};

} // namespace verta::app
