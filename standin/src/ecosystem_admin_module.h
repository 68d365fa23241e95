#pragma once

#include "standin_module.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace standin {

class StandinServer;

// The ecosystem administration API, mounted at "/ecosystem" (ECOSYSTEM_API_BASE_URL). Every
// request needs a member's bearer token (401 "unauthorized") whose `profiles` row is a portal
// administrator (`role` "admin" or "super_admin"); anyone else gets 403 "forbidden".
//   GET    /news, /events            {"news": [...]} / {"events": [...]}: the content server's rows
//   GET    /news/<id>, /events/<id>  {"news": row} / {"event": row}; 404 "not_found"
//   PUT    /news/<id>, /events/<id>  the body's keys written into the row (400 "invalid_body" for
//                                    a body that is no object); 200 {"news"|"event": row}; 404
//   DELETE /news/<id>?reason=        removes the row and "mails" the reason to the author (its
//                                    `author` profile's e-mail): 200 {"emailSent": true} or
//                                    {"emailSent": false, "emailError": text}; 404 when gone
//   DELETE /events/<id>              204; 404 when gone
//   POST   /profile-role             {"target_user_id", "role", "is_author"}: sets the member's
//                                    `role` and `is_author`; 400 "invalid_role" for a role outside
//                                    user, author, admin, super_admin, subadmin; 400
//                                    "cannot_change_own_role" for the caller's own id; 404 "no_profile"
// Ids are one path segment: an id holding "/" arrives percent-encoded and is matched decoded.
class EcosystemAdminModule : public Module {
public:
    static EcosystemAdminModule *of(const StandinServer &server);

    QString mountPath() const override { return QStringLiteral("/ecosystem"); }
    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;
    void reset() override { m_mails = {}; }

    // The deletion notices "sent", oldest first: {"to", "news_id", "reason"}.
    QJsonArray mails() const { return m_mails; }

private:
    Answer content(const IncomingRequest &request, const QString &collection, const QString &id);
    Answer profileRole(const IncomingRequest &request, const QString &callerId);

    QJsonArray m_mails;
};

// The organisers' side of the feedback, mounted at "/api/admin/feedback", for portal
// administrators (401 / 403 as above):
//   GET   {"items": [...]} every item, newest first, with its "user_id"
//   PATCH {"id", "admin_reply", "status"}: the reply and status written; 200 {"item": item};
//         404 "not_found" for an unknown id; 400 "invalid_body"
class AdminFeedbackModule : public Module {
public:
    QString mountPath() const override { return QStringLiteral("/api/admin/feedback"); }
    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;
};

// Whether `userId` has a `profiles` row with role "admin" or "super_admin".
bool isPortalAdmin(StandinServer *server, const QString &userId);

class RestModule;
// The hosted back end's policies for what administration decides: a member reads only its own
// `author_requests` (administrators all of them), and only administrators write an
// `author_requests` or `portal_registrations` row whose status is not "pending" (a decision).
void installAdminPolicies(RestModule &rest);

} // namespace standin
