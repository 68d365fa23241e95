#pragma once

#include "standin_module.h"

#include <QJsonArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

namespace standin {

// The portal's site API, mounted at "/api" (the site API's base URL is the portal's origin).
// Services of their own may mount deeper ("/api/calls/v1"); this module answers:
//   GET  /api/public/stats          {"registered_users", "event_applications", "news_views"}; public
//   POST /api/analytics/v1/events   {"event_name": text, "properties": object, "source": text}
//                                   202 {"ok": true}; 400 for a malformed event; 401 for a bearer
//                                   token that is not one of the stand-in's. Every accepted
//                                   "news_view" adds one to "news_views".
//   POST /api/author-requests       {"first_name", "last_name", "pseudonym": text or null,
//                                   "writes_about_offroad": bool} with a member's bearer token:
//                                   a "pending" row of the table `author_requests`, 201 with the
//                                   row; 401 without a valid token; 400 for blank names; 409 while
//                                   the member has a pending request already.
//   GET    /api/me/favorites?entity_type=<type>   200 {"favorites": [{"entity_type", "entity_id",
//                                   "created_at"}]} of the member's favourites (of that type when
//                                   given); 401 without a valid bearer token.
//   POST   /api/me/favorites        {"entity_type", "entity_id"} (texts, not blank): 201 with the
//                                   favourite, 200 when it was one already; 400 for a malformed
//                                   body; 401 without a valid token.
//   DELETE /api/me/favorites?entity_type=<type>&entity_id=<id>   204 (also when it was none);
//                                   400 without both parameters; 401 without a valid token.
// Seeded from <dir>/public_stats.json (an object of the three counters) and <dir>/favorites.json
// (an object: member id -> list of {"entity_type", "entity_id"}).
class SiteApiModule : public Module {
public:
    explicit SiteApiModule(QString dataDir);

    QString mountPath() const override { return QStringLiteral("/api"); }
    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;
    void reset() override;

    // The statistics answer as it will be sent (tests may put any JSON object here).
    QJsonObject publicStats() const { return m_stats; }
    void setPublicStats(const QJsonObject &stats) { m_stats = stats; }

    // The accepted usage events, oldest first: the event's own keys plus "user_id" (the signed-in
    // member's id, or null) and "received_at".
    QJsonArray analyticsEvents() const { return m_events; }

    // The favourites of a member, oldest first ({"entity_type", "entity_id", "created_at"}).
    QJsonArray favorites(const QString &memberId) const { return m_favorites.value(memberId); }
    void setFavorites(const QString &memberId, const QJsonArray &favorites) { m_favorites.insert(memberId, favorites); }

private:
    Answer analyticsEvent(const IncomingRequest &request);
    Answer authorRequest(const IncomingRequest &request);
    Answer favoritesRequest(const IncomingRequest &request);

    QString m_dir;
    QJsonObject m_stats;
    QJsonArray m_events;
    QHash<QString, QJsonArray> m_favorites;
};

} // namespace standin
