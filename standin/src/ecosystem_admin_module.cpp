/*
 * Answers the portal administrators' requests: changing roles, editing news and events, and
 * replying to feedback. Both handlers put adminCaller before any read or change of data; it needs
 * a verified token and an administrator's role in the `profiles` table. installAdminPolicies
 * carries the same role test over to table access through RestModule. The data belongs to the
 * REST, Directus and feedback modules, and this code changes it through their calls; what it keeps
 * itself is the list of mails noted when news is deleted.
 */
#include "ecosystem_admin_module.h"

#include "directus_module.h"
#include "feedback_module.h"
#include "rest_module.h"
#include "stand_in_tokens.h"
#include "standin_server.h"

namespace standin {

namespace {

Answer errorAnswer(int status, const QString &code)
{
    return Answer::json(QJsonObject{{QStringLiteral("error"), code}}, status);
}

// Ids are compared as texts, so a stored number 7 is found by the path segment "7".
QString idText(const QJsonValue &value)
{
    return value.toVariant().toString();
}

// Gives the first row with this id, or -1.
qsizetype indexOf(const QJsonArray &rows, const QString &id)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (idText(rows.at(i).toObject().value(QStringLiteral("id"))) == id)
            return i;
    }
    return -1;
}

// Without a REST module, a `profiles` table or a matching row the result is an empty object.
// Callers then read an empty role or e-mail, so an unknown user is simply no administrator.
QJsonObject profileOf(StandinServer *server, const QString &userId)
{
    RestModule *rest = RestModule::of(server);
    if (!rest || !rest->hasTable(QStringLiteral("profiles")))
        return {};
    for (const QJsonValue &v : rest->rows(QStringLiteral("profiles"))) {
        if (v.toObject().value(QStringLiteral("id")).toString() == userId)
            return v.toObject();
    }
    return {};
}

// The caller when it is a portal administrator; otherwise the refusal in `refusal`.
std::optional<QString> adminCaller(StandinServer *server, const IncomingRequest &request, Answer *refusal)
{
    // `refusal` is written just when no caller is returned: 401 when the token does not verify,
    // 403 when it does but the user is no administrator. The role is looked up at each request
    // rather than taken from the token, so a changed role counts from the next request on.
    const auto claims = verifyAccessToken(request.bearerToken());
    if (!claims) {
        *refusal = errorAnswer(401, QStringLiteral("unauthorized"));
        return std::nullopt;
    }
    if (!isPortalAdmin(server, claims->sub)) {
        *refusal = errorAnswer(403, QStringLiteral("forbidden"));
        return std::nullopt;
    }
    return claims->sub;
}

} // namespace

// The other roles that profileRole can assign, `subadmin` among them, do not count as
// administrator.
bool isPortalAdmin(StandinServer *server, const QString &userId)
{
    const QString role = profileOf(server, userId).value(QStringLiteral("role")).toString();
    return role == QLatin1String("admin") || role == QLatin1String("super_admin");
}

void installAdminPolicies(RestModule &rest)
{
    // The policies hold this pointer and read the tables when they are asked, not now, so the
    // module must live as long as they do. The role test of isPortalAdmin is repeated on the
    // tables because no server is at hand here.
    RestModule *tables = &rest;
    auto adminByTables = [tables](const QString &userId) {
        // Without this test a caller without an id would match a profile row that has no id, as
        // both read as empty text.
        if (userId.isEmpty() || !tables->hasTable(QStringLiteral("profiles")))
            return false;
        for (const QJsonValue &v : tables->rows(QStringLiteral("profiles"))) {
            const QJsonObject row = v.toObject();
            if (row.value(QStringLiteral("id")).toString() == userId) {
                const QString role = row.value(QStringLiteral("role")).toString();
                return role == QLatin1String("admin") || role == QLatin1String("super_admin");
            }
        }
        return false;
    };
    // Builds the check for one table; the name is kept for the refusal. A row with status
    // `pending` passes for any caller, while one with another status, such as `approved`, passes
    // for administrators alone. No result means the row is accepted.
    auto decisionsByAdmins = [adminByTables](const QString &table) {
        return [adminByTables, table](const QJsonObject &row, const QString &caller) -> std::optional<Answer> {
            if (row.value(QStringLiteral("status")).toString() == QLatin1String("pending") || adminByTables(caller))
                return std::nullopt;
            return RestModule::rowSecurityRefusal(table);
        };
    };
    RowPolicy requests;
    // Administrators see every request and users their own. A caller without an id sees none, not
    // even rows that lack a `user_id`.
    requests.visible = [adminByTables](const QJsonObject &row, const QString &caller) {
        return adminByTables(caller)
               || (!caller.isEmpty() && row.value(QStringLiteral("user_id")).toString() == caller);
    };
    requests.check = decisionsByAdmins(QStringLiteral("author_requests"));
    rest.setRowPolicy(QStringLiteral("author_requests"), requests);
    RowPolicy registrations;
    registrations.check = decisionsByAdmins(QStringLiteral("portal_registrations"));
    rest.setRowPolicy(QStringLiteral("portal_registrations"), registrations);
}

// Null when the module at this path is of another type.
EcosystemAdminModule *EcosystemAdminModule::of(const StandinServer &server)
{
    return dynamic_cast<EcosystemAdminModule *>(server.moduleAt(QStringLiteral("/ecosystem")));
}

std::optional<Answer> EcosystemAdminModule::handle(const IncomingRequest &request, const QStringList &segments)
{
    Answer refusal;
    // The caller is checked before the path, so a request to an unknown path is also refused with
    // 401 or 403. After that, no answer is returned for paths that are not handled here.
    const std::optional<QString> caller = adminCaller(server(), request, &refusal);
    if (!caller)
        return refusal;
    if (segments.size() == 1 && segments.first() == QLatin1String("profile-role"))
        return request.method == "POST" ? profileRole(request, *caller)
                                        : errorAnswer(405, QStringLiteral("method_not_allowed"));
    if (segments.isEmpty() || segments.size() > 2)
        return std::nullopt;
    const QString kind = segments.first();
    if (kind != QLatin1String("news") && kind != QLatin1String("events"))
        return std::nullopt;
    return content(request, kind, segments.size() == 2 ? segments.at(1) : QString());
}

Answer EcosystemAdminModule::content(const IncomingRequest &request, const QString &collection, const QString &id)
{
    DirectusModule *directus = server()->directus();
    // `rows` is a local copy: a change takes effect when the whole array goes back through
    // setCollection.
    QJsonArray rows = directus->collection(collection);
    // The list is answered under the collection's name, a single row under this key: `events` for
    // the list, `event` for one.
    const QString key = collection == QLatin1String("news") ? QStringLiteral("news") : QStringLiteral("event");
    if (id.isEmpty()) {
        if (request.method != "GET")
            return errorAnswer(405, QStringLiteral("method_not_allowed"));
        return Answer::json(QJsonObject{{collection, rows}});
    }
    const qsizetype at = indexOf(rows, id);
    if (at < 0)
        return errorAnswer(404, QStringLiteral("not_found"));
    QJsonObject row = rows.at(at).toObject();
    if (request.method == "GET")
        return Answer::json(QJsonObject{{key, row}});
    if (request.method == "PUT") {
        const QJsonValue body = request.json();
        if (!body.isObject())
            return errorAnswer(400, QStringLiteral("invalid_body"));
        const QJsonObject changes = body.toObject();
        // PUT merges: fields not named in the body keep their values. The id is skipped so that
        // the row stays reachable under its path: {"id": 9, "title": "x"} sent to row 7 changes
        // just the title.
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.key() != QLatin1String("id"))
                row.insert(it.key(), it.value());
        }
        rows[at] = row;
        directus->setCollection(collection, rows);
        return Answer::json(QJsonObject{{key, row}});
    }
    if (request.method != "DELETE")
        return errorAnswer(405, QStringLiteral("method_not_allowed"));
    // `row` was copied out earlier, so its author can still be read after the removal.
    rows.removeAt(at);
    directus->setCollection(collection, rows);
    // Deleting an event ends here with an empty answer; for news the answer tells whether the
    // author gets a mail.
    if (collection != QLatin1String("news"))
        return Answer::empty(204);
    const QString email =
        profileOf(server(), row.value(QStringLiteral("author")).toString()).value(QStringLiteral("email")).toString();
    // The news is already deleted at this point, so a missing address changes the answer but not
    // the deletion.
    if (email.isEmpty()) {
        return Answer::json(QJsonObject{{QStringLiteral("emailSent"), false},
                                        {QStringLiteral("emailError"), QStringLiteral("no author e-mail")}});
    }
    // The mail is noted in this list and nothing is sent from here, though the answer says
    // `emailSent`.
    m_mails.append(QJsonObject{{QStringLiteral("to"), email},
                               {QStringLiteral("news_id"), id},
                               {QStringLiteral("reason"), request.queryValue(QStringLiteral("reason"))}});
    return Answer::json(QJsonObject{{QStringLiteral("emailSent"), true}});
}

Answer EcosystemAdminModule::profileRole(const IncomingRequest &request, const QString &callerId)
{
    static const QStringList roles{QStringLiteral("user"), QStringLiteral("author"), QStringLiteral("admin"),
                                   QStringLiteral("super_admin"), QStringLiteral("subadmin")};
    const QJsonObject body = request.json().toObject();
    const QString target = body.value(QStringLiteral("target_user_id")).toString().trimmed();
    const QString role = body.value(QStringLiteral("role")).toString();
    // `is_author` must be a real JSON boolean; the text "true" is refused, as is a missing value.
    if (target.isEmpty() || !body.value(QStringLiteral("is_author")).isBool())
        return errorAnswer(400, QStringLiteral("invalid_body"));
    if (!roles.contains(role))
        return errorAnswer(400, QStringLiteral("invalid_role"));
    // An administrator cannot give up or change their own role through this call.
    if (target == callerId)
        return errorAnswer(400, QStringLiteral("cannot_change_own_role"));
    // No null test is needed: the caller passed adminCaller, which found the role in this very
    // module's `profiles`.
    RestModule *rest = RestModule::of(server());
    // Role and author flag are set in one update. A count of 0 means that no profile has this id.
    const int changed = rest->updateRows(
        QStringLiteral("profiles"),
        [&](const QJsonObject &row) { return row.value(QStringLiteral("id")).toString() == target; },
        QJsonObject{{QStringLiteral("role"), role},
                    {QStringLiteral("is_author"), body.value(QStringLiteral("is_author"))}});
    if (changed == 0)
        return errorAnswer(404, QStringLiteral("no_profile"));
    return Answer::json(QJsonObject{{QStringLiteral("ok"), true}});
}

// Serves just the module's own path; anything below it is left unanswered, before the caller is
// even checked.
std::optional<Answer> AdminFeedbackModule::handle(const IncomingRequest &request, const QStringList &segments)
{
    if (!segments.isEmpty())
        return std::nullopt;
    Answer refusal;
    if (!adminCaller(server(), request, &refusal))
        return refusal;
    FeedbackModule *feedback = FeedbackModule::of(*server());
    if (!feedback)
        return errorAnswer(500, QStringLiteral("no_feedback"));
    if (request.method == "GET") {
        QJsonArray items;
        const QJsonArray all = feedback->items();
        // Goes through the items backwards, so the one stored last is listed first.
        for (qsizetype i = all.size() - 1; i >= 0; --i)
            items.append(all.at(i));
        return Answer::json(QJsonObject{{QStringLiteral("items"), items}});
    }
    if (request.method != "PATCH")
        return errorAnswer(405, QStringLiteral("method_not_allowed"));
    const QJsonValue body = request.json();
    // The reply must be present as a text, but an empty text is accepted.
    if (!body.isObject() || !body.toObject().value(QStringLiteral("admin_reply")).isString())
        return errorAnswer(400, QStringLiteral("invalid_body"));
    const QJsonObject patch = body.toObject();
    const QString id = idText(patch.value(QStringLiteral("id")));
    // A status that is absent or not a text becomes "answered".
    const QString status = patch.value(QStringLiteral("status")).toString(QStringLiteral("answered"));
    if (!feedback->reply(id, patch.value(QStringLiteral("admin_reply")).toString(), status))
        return errorAnswer(404, QStringLiteral("not_found"));
    // The items are read again after the reply so that the answer carries the changed one. The
    // lookup relies on reply() having just accepted this id.
    const QJsonArray all = feedback->items();
    return Answer::json(QJsonObject{{QStringLiteral("item"), all.at(indexOf(all, id))}});
}

} // namespace standin
