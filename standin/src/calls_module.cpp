/*
 * Runs one-to-one calls as rows of the `voice_calls` table and gives each party a signed token for
 * the shared media room. CallsModule::handle() accepts only POST, takes the member from the bearer
 * token and picks the handler by path. A row begins as "ringing" and becomes accepted, rejected,
 * ended or missed; each handler checks party and state before it writes. The rows live in
 * RestModule, so each request looks them up there again. A read-only endpoint lists the members
 * and marks who may be called, by the same rule that start() applies.
 */
#include "calls_module.h"

#include "rest_module.h"
#include "stand_in_tokens.h"
#include "standin_server.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QUuid>

namespace standin {

namespace {

const QString kTable = QStringLiteral("voice_calls");

// The "message" key is left out altogether when there is no text for it.
Answer errorAnswer(int status, const QString &code, const QString &message = {})
{
    QJsonObject o{{QStringLiteral("error"), code}};
    if (!message.isEmpty())
        o.insert(QStringLiteral("message"), message);
    return Answer::json(o, status);
}

// JWT parts use the URL-safe alphabet without "=" padding; plain Base64 would not be accepted as a
// token.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// A missing key and a value that is not a string both read as empty text, which the checks for
// required fields rely on.
QString text(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

bool isParty(const QJsonObject &call, const QString &member)
{
    return text(call, "caller_id") == member || text(call, "callee_id") == member;
}

QDateTime createdAt(const QJsonObject &call)
{
    QDateTime t = QDateTime::fromString(text(call, "created_at"), Qt::ISODateWithMs);
    // A time without an offset is parsed as local time although the rows hold UTC. setTimeSpec()
    // keeps the clock reading and changes only the zone: 12:00 stays 12:00, now in UTC. Without
    // it, a server two hours ahead of UTC would take a new call for two hours old.
    if (t.isValid() && t.timeSpec() == Qt::LocalTime)
        t.setTimeSpec(Qt::UTC);
    return t;
}

// Whether `member` may call the owner of `profile`: never the owner, never a hidden or unavailable
// member, and a "selected" member only from their allow-list.
bool callableBy(const QJsonObject &profile, const QString &member)
{
    if (text(profile, "id") == member)
        return false;
    // Only a stored false blocks the call. A profile that lacks the key, or holds null, counts as
    // available.
    if (profile.value(QStringLiteral("call_available")) == QJsonValue(false))
        return false;
    const QString visibility = text(profile, "call_visibility");
    if (visibility == QLatin1String("hidden"))
        return false;
    // Any other visibility, an empty one included, lets everyone call. A "selected" member without
    // an allow-list can be called by nobody, since the missing list reads as empty.
    return visibility != QLatin1String("selected")
           || profile.value(QStringLiteral("call_allowlist")).toArray().contains(member);
}

} // namespace

// Builds a JWT by hand: header, claims and signature, each in Base64Url and joined by dots. The
// room and the rights in it are in the `video` claim, and `sub` says which member joins.
QString mintMediaRoomToken(const MediaRoomSettings &settings, const QString &room, const QString &identity,
                           const QString &name)
{
    // One reading of the clock serves both limits. At 1000 with a lifetime of 600 the token holds
    // from 990 to 1600; the ten seconds before now allow for a media server whose clock runs a
    // little behind.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("HS256")},
                             {QStringLiteral("typ"), QStringLiteral("JWT")}};
    const QJsonObject claims{{QStringLiteral("name"), name},
                             {QStringLiteral("video"), QJsonObject{{QStringLiteral("roomJoin"), true},
                                                                   {QStringLiteral("room"), room},
                                                                   {QStringLiteral("canPublish"), true},
                                                                   {QStringLiteral("canSubscribe"), true},
                                                                   {QStringLiteral("canPublishData"), true}}},
                             {QStringLiteral("iss"), settings.apiKey},
                             {QStringLiteral("sub"), identity},
                             {QStringLiteral("nbf"), now - 10},
                             {QStringLiteral("exp"), now + settings.tokenTtlSeconds}};
    // The signature covers exactly these encoded bytes, so the same text must go into the token;
    // writing the JSON out a second time could break the match.
    const QByteArray signingInput = base64Url(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.'
                                    + base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray signature =
        QMessageAuthenticationCode::hash(signingInput, settings.apiSecret, QCryptographicHash::Sha256);
    return QString::fromLatin1(signingInput + '.' + base64Url(signature));
}

// Returns settings only when both key and secret are there. Text that is not valid JSON gives an
// empty object, so it is reported as lacking the keys and not as unreadable.
std::optional<MediaRoomSettings> MediaRoomSettings::fromFile(const QString &path, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // `why` is optional, so it is tested before each use.
        if (why)
            *why = QStringLiteral("cannot read %1").arg(path);
        return std::nullopt;
    }
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    MediaRoomSettings settings;
    settings.url = text(o, "url");
    settings.apiKey = text(o, "api_key");
    settings.apiSecret = text(o, "api_secret").toUtf8();
    // The default already in `settings` stays when the file gives no lifetime.
    settings.tokenTtlSeconds = o.value(QStringLiteral("token_ttl_seconds")).toInteger(settings.tokenTtlSeconds);
    // An empty url is let through here; start() and accept() answer 503 for it when a room is
    // needed.
    if (settings.apiKey.isEmpty() || settings.apiSecret.isEmpty()) {
        if (why)
            *why = QStringLiteral("%1 lacks api_key or api_secret").arg(path);
        return std::nullopt;
    }
    return settings;
}

CallsModule::CallsModule(MediaRoomSettings settings) : m_settings(std::move(settings)) {}

// Gives null when there is no server or when the module at this path has another type.
CallsModule *CallsModule::of(StandinServer *server)
{
    return server ? dynamic_cast<CallsModule *>(server->moduleAt(QStringLiteral("/api/calls/v1"))) : nullptr;
}

// Returns an empty object both for an unknown id and when there is no table module, so callers
// test isEmpty(). The result is a copy and does not follow later changes of the row.
QJsonObject CallsModule::call(const QString &id) const
{
    RestModule *rest = RestModule::of(server());
    if (!rest)
        return {};
    for (const QJsonValue &row : rest->rows(kTable))
        if (text(row.toObject(), "id") == id)
            return row.toObject();
    return {};
}

// Writes the state without asking whether the step is allowed; that check belongs to the caller.
// False means that no row has this id or that there is no table module.
bool CallsModule::setCallState(const QString &id, const QString &state)
{
    RestModule *rest = RestModule::of(server());
    if (!rest)
        return false;
    return rest->updateRows(
               kTable, [id](const QJsonObject &r) { return text(r, "id") == id; },
               QJsonObject{{QStringLiteral("state"), state}})
           > 0;
}

QString CallsModule::displayName(const QString &member) const
{
    RestModule *rest = RestModule::of(server());
    if (rest) {
        for (const QJsonValue &row : rest->rows(QStringLiteral("profiles"))) {
            const QJsonObject p = row.toObject();
            // trimmed() removes the joining space when one of the two names is missing. The
            // member's id stands in only when no profile row is found.
            if (text(p, "id") == member)
                return (text(p, "first_name") + QLatin1Char(' ') + text(p, "last_name")).trimmed();
        }
    }
    return member;
}

// The room name comes from the call's id alone, so both parties land in the same room: call 42
// gives "call-42". Identity and name are the member's own, so each party needs a separate grant.
QJsonObject CallsModule::roomGrant(const QJsonObject &call, const QString &member) const
{
    const QString id = text(call, "id");
    return QJsonObject{{QStringLiteral("livekit_url"), m_settings.url},
                       {QStringLiteral("token"),
                        mintMediaRoomToken(m_settings, QStringLiteral("call-") + id, member, displayName(member))}};
}

std::optional<Answer> CallsModule::handle(const IncomingRequest &request, const QStringList &segments)
{
    // The method is checked before the token, so a GET is answered with 405 even without one.
    if (request.method != "POST")
        return errorAnswer(405, QStringLiteral("method_not_allowed"));
    const auto claims = verifyAccessToken(request.bearerToken());
    if (!claims)
        return errorAnswer(401, QStringLiteral("unauthorized"));
    const QString member = claims->sub;
    // The whole path is compared, so a longer one that begins with "start" does not match.
    if (segments == QStringList{QStringLiteral("start")})
        return start(member, request.json().toObject());
    if (segments == QStringList{QStringLiteral("cleanup")})
        return cleanup(member);
    if (segments == QStringList{QStringLiteral("fcm-token")}) {
        const QJsonObject body = request.json().toObject();
        // Checked before anything is stored, so an empty token cannot replace a registration that
        // is already there.
        if (text(body, "token").isEmpty())
            return errorAnswer(400, QStringLiteral("token_required"));
        m_fcmTokens.insert(member, body);
        // The portal keeps the registration in the member's profile row, where the device checks it.
        if (RestModule *rest = RestModule::of(server()))
            rest->updateRows(
                QStringLiteral("profiles"), [&](const QJsonObject &row) { return text(row, "id") == member; },
                QJsonObject{
                    {QStringLiteral("fcm_token"), text(body, "token")},
                    {QStringLiteral("fcm_platform"), text(body, "platform")},
                    {QStringLiteral("fcm_updated_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
        return Answer::json(QJsonObject{{QStringLiteral("ok"), true}});
    }
    // Here the call's id comes first and the action second, as in <id>/accept.
    if (segments.size() == 2) {
        const QString &action = segments.at(1);
        if (action == QLatin1String("accept"))
            return accept(member, segments.at(0));
        if (action == QLatin1String("reject"))
            return reject(member, segments.at(0));
        if (action == QLatin1String("end"))
            return end(member, segments.at(0));
    }
    return std::nullopt;
}

// Each check has its own error code, and the row is inserted only after the last of them, so a
// refused start leaves no ringing call behind.
Answer CallsModule::start(const QString &member, const QJsonObject &body)
{
    const QString callee = text(body, "callee_id").trimmed();
    if (callee.isEmpty())
        return errorAnswer(400, QStringLiteral("callee_required"));
    if (callee == member)
        return errorAnswer(400, QStringLiteral("cannot_call_self"));
    RestModule *rest = RestModule::of(server());
    if (!rest)
        return errorAnswer(500, QStringLiteral("no_tables"));
    QJsonObject profile;
    for (const QJsonValue &row : rest->rows(QStringLiteral("profiles")))
        if (text(row.toObject(), "id") == callee)
            profile = row.toObject();
    // An empty object stands for "no such profile", as a row that was found holds at least its id.
    if (profile.isEmpty())
        return errorAnswer(404, QStringLiteral("callee_not_found"));
    if (!callableBy(profile, member))
        return errorAnswer(403, QStringLiteral("callee_not_available"));
    // Without a media server address neither party could join, so this is refused before a row
    // exists.
    if (m_settings.url.trimmed().isEmpty())
        return errorAnswer(503, QStringLiteral("livekit_not_configured"));

    // The same moment is used for the age check and for the new row's `created_at`.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QJsonValue &row : rest->rows(kTable)) {
        const QJsonObject c = row.toObject();
        // Both directions count: when the callee is already ringing this member, the answer is 409
        // with the id of that call, and no second row is made.
        const bool between = (text(c, "caller_id") == member && text(c, "callee_id") == callee)
                             || (text(c, "caller_id") == callee && text(c, "callee_id") == member);
        // A ringing call blocks a new one for 90 seconds: at 60 s it still does, at 91 s it no
        // longer does, even if its row still says "ringing". cleanup() uses the opposite test on
        // the same limit, so the two must be changed together.
        if (between && text(c, "state") == QLatin1String("ringing") && createdAt(c).msecsTo(now) <= 90'000)
            return Answer::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("call_already_ringing")},
                                            {QStringLiteral("call_id"), text(c, "id")}},
                                409);
    }
    const bool video = body.value(QStringLiteral("video")).toBool();
    const QJsonObject row = rest->insertRow(
        kTable, QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                            {QStringLiteral("state"), QStringLiteral("ringing")},
                            {QStringLiteral("created_at"), now.toString(Qt::ISODateWithMs)},
                            {QStringLiteral("caller_id"), member},
                            {QStringLiteral("callee_id"), callee},
                            {QStringLiteral("call_kind"), video ? QStringLiteral("video") : QStringLiteral("voice")}});
    // This grant is for the caller; the callee gets one from accept().
    QJsonObject answer = roomGrant(row, member);
    answer.insert(QStringLiteral("call"), row);
    answer.insert(QStringLiteral("call_id"), text(row, "id"));
    answer.insert(QStringLiteral("is_caller"), true);
    answer.insert(QStringLiteral("joined_existing"), false);
    // start() sends no push message, so this part of the answer is fixed.
    answer.insert(
        QStringLiteral("callee_push"),
        QJsonObject{{QStringLiteral("sent"), false}, {QStringLiteral("reason"), QStringLiteral("no_push_token")}});
    return Answer::json(answer);
}

Answer CallsModule::accept(const QString &member, const QString &id)
{
    const QJsonObject c = call(id);
    if (c.isEmpty())
        return errorAnswer(404, QStringLiteral("call_not_found"));
    // Only the callee can accept. The caller is refused with the same 403 as a stranger, which is
    // why isParty() is not used here.
    if (text(c, "callee_id") != member)
        return errorAnswer(403, QStringLiteral("not_a_party"));
    const QString state = text(c, "state");
    // A second accept is still a 409, but it brings a new token, so the callee can join the
    // running call from this answer too.
    if (state == QLatin1String("accepted")) {
        QJsonObject answer = roomGrant(c, member);
        answer.insert(QStringLiteral("error"), QStringLiteral("not_ringing"));
        answer.insert(QStringLiteral("state"), state);
        answer.insert(QStringLiteral("call"), c);
        return Answer::json(answer, 409);
    }
    // A call that is rejected, ended or missed gives only its state, with no token for the room.
    if (state != QLatin1String("ringing"))
        return Answer::json(
            QJsonObject{{QStringLiteral("error"), QStringLiteral("not_ringing")}, {QStringLiteral("state"), state}},
            409);
    // Tested before the state is written, so the call goes on ringing when the answer is 503.
    if (m_settings.url.trimmed().isEmpty())
        return errorAnswer(503, QStringLiteral("livekit_not_configured"));
    setCallState(id, QStringLiteral("accepted"));
    // `c` was read before the change, which does no harm here because the grant uses only its id.
    // The call in the answer is read again, so that it shows "accepted".
    QJsonObject answer = roomGrant(c, member);
    answer.insert(QStringLiteral("call"), call(id));
    answer.insert(QStringLiteral("state"), QStringLiteral("accepted"));
    return Answer::json(answer);
}

// Either party may do this, so a caller can also withdraw a call that is still ringing.
Answer CallsModule::reject(const QString &member, const QString &id)
{
    const QJsonObject c = call(id);
    if (c.isEmpty())
        return errorAnswer(404, QStringLiteral("call_not_found"));
    if (!isParty(c, member))
        return errorAnswer(403, QStringLiteral("not_a_party"));
    // A call that was already accepted is not rejected any more; it has to go through end().
    if (text(c, "state") != QLatin1String("ringing"))
        return Answer::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("not_ringing")},
                                        {QStringLiteral("state"), text(c, "state")}},
                            409);
    setCallState(id, QStringLiteral("rejected"));
    return Answer::json(QJsonObject{{QStringLiteral("ok"), true}});
}

Answer CallsModule::end(const QString &member, const QString &id)
{
    const QJsonObject c = call(id);
    if (c.isEmpty())
        return errorAnswer(404, QStringLiteral("call_not_found"));
    if (!isParty(c, member))
        return errorAnswer(403, QStringLiteral("not_a_party"));
    const QString state = text(c, "state");
    // Only a ringing or accepted call changes. One that is already rejected, missed or ended keeps
    // its state and still gets "ok", so both devices can hang up one after the other.
    if (state == QLatin1String("ringing") || state == QLatin1String("accepted"))
        setCallState(id, QStringLiteral("ended"));
    // The state is read again after the write, so the answer shows what the row now holds.
    return Answer::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("state"), text(call(id), "state")}});
}

// Turns the member's own unanswered calls into missed ones, whether they were caller or callee,
// and reports how many rows changed.
Answer CallsModule::cleanup(const QString &member)
{
    RestModule *rest = RestModule::of(server());
    if (!rest)
        return errorAnswer(500, QStringLiteral("no_tables"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const int cleaned = rest->updateRows(
        kTable,
        [&](const QJsonObject &c) {
            // Only calls older than 90 seconds count: one of 91 s becomes "missed", one of exactly
            // 90 s is left alone and still blocks a new start().
            return isParty(c, member) && text(c, "state") == QLatin1String("ringing")
                   && createdAt(c).msecsTo(now) > 90'000;
        },
        QJsonObject{{QStringLiteral("state"), QStringLiteral("missed")}});
    return Answer::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("cleaned"), cleaned}});
}

// Path, method and token are checked in this order, so a path other than "users" is passed back
// before any error is given.
std::optional<Answer> MeetingsUsersModule::handle(const IncomingRequest &request, const QStringList &segments)
{
    if (segments != QStringList{QStringLiteral("users")})
        return std::nullopt;
    if (request.method != "GET")
        return errorAnswer(405, QStringLiteral("method_not_allowed"));
    const auto claims = verifyAccessToken(request.bearerToken());
    if (!claims)
        return errorAnswer(401, QStringLiteral("unauthorized"));
    RestModule *rest = RestModule::of(server());
    const QString q = request.queryValue(QStringLiteral("q")).trimmed();
    QJsonArray users;
    // Without a table module the answer is an empty list and not an error.
    if (rest) {
        for (const QJsonValue &row : rest->rows(QStringLiteral("profiles"))) {
            const QJsonObject p = row.toObject();
            // The names are joined by spaces so that a search can run across them: "an be" finds
            // first name Jan with last name Berg.
            const QString haystack = text(p, "first_name") + QLatin1Char(' ') + text(p, "last_name") + QLatin1Char(' ')
                                     + text(p, "nickname");
            // An empty search keeps every profile, the asking member's own included.
            if (!q.isEmpty() && !haystack.contains(q, Qt::CaseInsensitive))
                continue;
            QJsonObject u;
            // Only the keys named here leave the server, so other columns such as `fcm_token` stay
            // private. A new profile column has to be added to this list before clients can see
            // it.
            for (const char *key :
                 {"id", "first_name", "last_name", "nickname", "avatar_url", "call_visibility", "call_available"})
                u.insert(QLatin1String(key), p.value(QLatin1String(key)));
            // The same rule as in start(), so a member marked true here is not refused there with
            // "callee_not_available". The asking member's own entry is false.
            u.insert(QStringLiteral("callable"), callableBy(p, claims->sub));
            users.append(u);
        }
    }
    return Answer::json(QJsonObject{{QStringLiteral("users"), users}});
}

} // namespace standin
