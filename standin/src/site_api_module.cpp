/*
 * Answers four routes of the site API: public statistics, analytics events, a member's favourites
 * and requests to become an author. handle() matches the whole path and passes the work to one
 * method per route. Statistics, events and favourites live in this object and are rebuilt by
 * reset(), while author requests are kept as rows in the table of the RestModule on the same
 * server. The routes touch in one place: a recorded "news_view" event raises the counter that the
 * statistics route reports.
 */
#include "site_api_module.h"

#include "demo_data.h"
#include "rest_module.h"
#include "stand_in_tokens.h"
#include "standin_logging.h"

#include <QDateTime>
#include <QFileInfo>

namespace standin {

namespace {

// Gives refusals one body shape, for example {"error": "not_found", "message": "..."}, with the
// HTTP status passed separately.
Answer errorAnswer(int status, const QString &code, const QString &message)
{
    return Answer::json(QJsonObject{{QStringLiteral("error"), code}, {QStringLiteral("message"), message}}, status);
}

} // namespace

SiteApiModule::SiteApiModule(QString dataDir) : m_dir(std::move(dataDir))
{
    reset();
}

// Brings the module back to its seeded state. The constructor calls it too, after m_dir is set.
// Recorded events are dropped, and favourites changed by requests are replaced by those in the
// file.
void SiteApiModule::reset()
{
    m_events = {};
    // These zeros stand when the file can't be used. A readable file replaces the whole object and
    // is not merged into it, so a key the file leaves out is missing from the answer as well.
    m_stats = QJsonObject{{QStringLiteral("registered_users"), 0},
                          {QStringLiteral("event_applications"), 0},
                          {QStringLiteral("news_views"), 0}};
    const QString path = m_dir + QStringLiteral("/public_stats.json");
    QString error;
    const auto json = readDemoJson(path, &error);
    if (json && json->isObject())
        m_stats = json->toObject();
    else
        qCWarning(lcStandin).noquote() << QStringLiteral("site API statistics from defaults: ")
                                              + (error.isEmpty() ? QStringLiteral("not a JSON object") : error);

    m_favorites.clear();
    const QString favoritesPath = m_dir + QStringLiteral("/favorites.json");
    // The favourites file is optional: when it is absent the lists start empty without a warning,
    // and a warning is logged only for a file that exists but can't be used.
    if (QFileInfo::exists(favoritesPath)) {
        const auto favorites = readDemoJson(favoritesPath, &error);
        if (favorites && favorites->isObject()) {
            const QJsonObject byMember = favorites->toObject();
            // The keys of the object are member ids and must equal the sub of the access token,
            // since favoritesRequest() looks the list up by that.
            for (auto it = byMember.begin(); it != byMember.end(); ++it) {
                QJsonArray rows;
                for (const QJsonValue &v : it.value().toArray()) {
                    QJsonObject row = v.toObject();
                    // Seeded rows may leave the time out and then get the time of loading; a time
                    // given in the file is kept.
                    if (!row.contains(QStringLiteral("created_at")))
                        row.insert(QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
                    rows.append(row);
                }
                m_favorites.insert(it.key(), rows);
            }
        } else {
            qCWarning(lcStandin).noquote() << QStringLiteral("favourites not read: ")
                                                  + (error.isEmpty() ? QStringLiteral("not a JSON object") : error);
        }
    }
}

// Compares complete segment lists, so a longer path such as public/stats/today matches nothing and
// ends in nullopt. Methods are checked here for the routes that have a single purpose;
// favoritesRequest() sorts out its own three.
std::optional<Answer> SiteApiModule::handle(const IncomingRequest &request, const QStringList &segments)
{
    if (segments == QStringList{QStringLiteral("public"), QStringLiteral("stats")}) {
        if (request.method != "GET" && request.method != "HEAD")
            return errorAnswer(405, QStringLiteral("method_not_allowed"), QStringLiteral("Use GET."));
        return Answer::json(m_stats);
    }
    if (segments == QStringList{QStringLiteral("analytics"), QStringLiteral("v1"), QStringLiteral("events")}) {
        if (request.method != "POST")
            return errorAnswer(405, QStringLiteral("method_not_allowed"), QStringLiteral("Use POST."));
        return analyticsEvent(request);
    }
    if (segments == QStringList{QStringLiteral("me"), QStringLiteral("favorites")})
        return favoritesRequest(request);
    if (segments == QStringList{QStringLiteral("author-requests")}) {
        if (request.method != "POST")
            return errorAnswer(405, QStringLiteral("method_not_allowed"), QStringLiteral("Use POST."));
        return authorRequest(request);
    }
    return std::nullopt;
}

// Stores a request to become an author for the signed-in member. The checks run from token to body
// to table to pending request, and the row is inserted only after all of them, so a refusal leaves
// the table unchanged.
Answer SiteApiModule::authorRequest(const IncomingRequest &request)
{
    const auto claims = verifyAccessToken(request.bearerToken());
    if (!claims)
        return errorAnswer(401, QStringLiteral("unauthorized"), QStringLiteral("Sign in to send a request."));
    const QJsonValue body = request.json();
    if (!body.isObject())
        return errorAnswer(400, QStringLiteral("invalid_request"), QStringLiteral("The body must be a JSON object."));
    const QJsonObject fields = body.toObject();
    // Trimming comes before the empty check, so a name of blanks is refused, and " Ann " is stored
    // as "Ann". A value that is no text turns into an empty string and is refused in the same way.
    const QString firstName = fields.value(QStringLiteral("first_name")).toString().trimmed();
    const QString lastName = fields.value(QStringLiteral("last_name")).toString().trimmed();
    const QJsonValue pseudonym = fields.value(QStringLiteral("pseudonym"));
    if (firstName.isEmpty() || lastName.isEmpty())
        return errorAnswer(400, QStringLiteral("invalid_request"),
                           QStringLiteral("first_name and last_name are required."));
    if (!pseudonym.isUndefined() && !pseudonym.isNull() && !pseudonym.isString())
        return errorAnswer(400, QStringLiteral("invalid_request"), QStringLiteral("pseudonym must be a text or null."));

    RestModule *rest = RestModule::of(server());
    const QString table = QStringLiteral("author_requests");
    // Answered with 500 because the table belongs to the server's set-up and the client can't mend
    // it by sending something else.
    if (!rest || !rest->hasTable(table))
        return errorAnswer(500, QStringLiteral("no_table"), QStringLiteral("author_requests is missing."));
    // Only a row that is still "pending" blocks a new one. A member whose earlier request has
    // another status by now can send the next.
    const QJsonArray existing = rest->rows(table);
    for (const QJsonValue &row : existing) {
        const QJsonObject r = row.toObject();
        if (r.value(QStringLiteral("user_id")).toString() == claims->sub
            && r.value(QStringLiteral("status")).toString() == QLatin1String("pending"))
            return errorAnswer(409, QStringLiteral("already_pending"), QStringLiteral("A request is pending already."));
    }
    // The member id and the status are set here and not read from the body. A missing pseudonym is
    // stored as null, and writes_about_offroad counts as true only for a JSON true, so the text
    // "true" gives false. The client is sent the row that insertRow() returns.
    const QJsonObject row = rest->insertRow(
        table,
        QJsonObject{
            {QStringLiteral("user_id"), claims->sub},
            {QStringLiteral("first_name"), firstName},
            {QStringLiteral("last_name"), lastName},
            {QStringLiteral("pseudonym"), pseudonym.isString() ? pseudonym : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("writes_about_offroad"), fields.value(QStringLiteral("writes_about_offroad")).toBool()},
            {QStringLiteral("status"), QStringLiteral("pending")},
            {QStringLiteral("admin_comment"), QJsonValue::Null},
            {QStringLiteral("reviewed_at"), QJsonValue::Null}});
    return Answer::json(row, 201);
}

// Reads, adds to or removes from the signed-in member's own list. The token is checked before the
// method, so an unsupported method without a valid token gets 401 and not 405.
Answer SiteApiModule::favoritesRequest(const IncomingRequest &request)
{
    const auto claims = verifyAccessToken(request.bearerToken());
    if (!claims)
        return errorAnswer(401, QStringLiteral("unauthorized"), QStringLiteral("Sign in to use favourites."));
    // This must stay a reference, because the append and removeAt below are meant to change the
    // stored list. The operator also creates an empty list for a member who has none yet, so no
    // branch has to handle a missing entry.
    QJsonArray &mine = m_favorites[claims->sub];
    // A favourite is identified by type and id together, compared exactly: the same id under two
    // types makes two favourites.
    const auto matches = [](const QJsonObject &row, const QString &type, const QString &id) {
        return row.value(QStringLiteral("entity_type")).toString() == type
               && row.value(QStringLiteral("entity_id")).toString() == id;
    };
    if (request.method == "GET") {
        const QString type = request.queryValue(QStringLiteral("entity_type"));
        QJsonArray shown;
        for (const QJsonValue &v : mine) {
            // An empty filter lets all rows through; otherwise the type must match exactly.
            if (type.isEmpty() || v.toObject().value(QStringLiteral("entity_type")).toString() == type)
                shown.append(v);
        }
        return Answer::json(QJsonObject{{QStringLiteral("favorites"), shown}});
    }
    if (request.method == "POST") {
        const QJsonValue body = request.json();
        const QJsonObject fields = body.toObject();
        const QJsonValue type = fields.value(QStringLiteral("entity_type"));
        const QJsonValue id = fields.value(QStringLiteral("entity_id"));
        // The trimmed text is used only to refuse blanks. The values are compared and stored as
        // they were sent.
        if (!body.isObject() || !type.isString() || !id.isString() || type.toString().trimmed().isEmpty()
            || id.toString().trimmed().isEmpty())
            return errorAnswer(400, QStringLiteral("invalid_request"),
                               QStringLiteral("entity_type and entity_id must be texts."));
        // Adding the same favourite twice is harmless: the second call gets 200 with the stored
        // row and its first created_at, and the list doesn't grow. A status of 201 therefore means
        // that a row was added.
        for (const QJsonValue &v : mine) {
            if (matches(v.toObject(), type.toString(), id.toString()))
                return Answer::json(v.toObject(), 200);
        }
        const QJsonObject row{{QStringLiteral("entity_type"), type},
                              {QStringLiteral("entity_id"), id},
                              {QStringLiteral("created_at"), request.receivedAt.toString(Qt::ISODateWithMs)}};
        mine.append(row);
        return Answer::json(row, 201);
    }
    if (request.method == "DELETE") {
        const QString type = request.queryValue(QStringLiteral("entity_type"));
        const QString id = request.queryValue(QStringLiteral("entity_id"));
        if (type.isEmpty() || id.isEmpty())
            return errorAnswer(400, QStringLiteral("invalid_request"),
                               QStringLiteral("entity_type and entity_id are required."));
        // Runs backwards because removeAt() moves later rows down. With matches at 1 and 2, a
        // forward loop would remove 1, find the other match moved to 1 and step past it. Going on
        // after the first hit also clears duplicates that came from the file.
        for (qsizetype i = mine.size() - 1; i >= 0; --i) {
            if (matches(mine.at(i).toObject(), type, id))
                mine.removeAt(i);
        }
        // The answer is the same when nothing matched, so a repeated DELETE succeeds too.
        return Answer::empty(204);
    }
    return errorAnswer(405, QStringLiteral("method_not_allowed"), QStringLiteral("Use GET, POST or DELETE."));
}

// Records one event, with or without a signed-in member. Nothing is stored or counted until token
// and body have passed every check.
Answer SiteApiModule::analyticsEvent(const IncomingRequest &request)
{
    QJsonValue user = QJsonValue::Null;
    const QString token = request.bearerToken();
    // The test is on the header and not on the token, so a client that tries to sign in and fails
    // gets 401 instead of being recorded as anonymous. Without the header, user stays null.
    if (!request.header("authorization").isEmpty()) {
        const auto claims = verifyAccessToken(token);
        if (!claims)
            return errorAnswer(401, QStringLiteral("invalid_token"), QStringLiteral("The access token is not valid."));
        user = claims->sub;
    }

    const QJsonValue body = request.json();
    if (!body.isObject())
        return errorAnswer(400, QStringLiteral("invalid_event"), QStringLiteral("The body must be a JSON object."));
    const QJsonObject event = body.toObject();
    const QJsonValue name = event.value(QStringLiteral("event_name"));
    const QJsonValue properties = event.value(QStringLiteral("properties"));
    const QJsonValue source = event.value(QStringLiteral("source"));
    // The length is taken before trimming and counts UTF-16 units: 100 pass, 101 are refused.
    if (!name.isString() || name.toString().trimmed().isEmpty() || name.toString().size() > 100)
        return errorAnswer(400, QStringLiteral("invalid_event"), QStringLiteral("event_name must be a short text."));
    // Leaving properties out is fine, but an explicit null is refused, because null is neither
    // undefined nor an object. The same goes for source below.
    if (!properties.isUndefined() && !properties.isObject())
        return errorAnswer(400, QStringLiteral("invalid_event"), QStringLiteral("properties must be an object."));
    if (!source.isUndefined() && !source.isString())
        return errorAnswer(400, QStringLiteral("invalid_event"), QStringLiteral("source must be a text."));

    // The event is kept with all the fields the client sent. The two inserts come afterwards so
    // that they overwrite any user_id or received_at in the body with the server's own values.
    QJsonObject recorded = event;
    recorded.insert(QStringLiteral("user_id"), user);
    recorded.insert(QStringLiteral("received_at"), request.receivedAt.toString(Qt::ISODateWithMs));
    m_events.append(recorded);

    if (name.toString() == QLatin1String("news_view")) {
        const QJsonValue views = m_stats.value(QStringLiteral("news_views"));
        // Counts on from the loaded figure, so 41 becomes 42. When the statistics hold no number
        // under this key, the event is still recorded but no counter is created.
        if (views.isDouble())
            m_stats.insert(QStringLiteral("news_views"), views.toInteger() + 1);
    }
    return Answer::json(QJsonObject{{QStringLiteral("ok"), true}}, 202);
}

} // namespace standin
