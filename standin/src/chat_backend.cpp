/*
 * Enforces who may see, join and delete chat channels, and serves chat file uploads over HTTP.
 * ChatRules answers the access questions by reading the channel, member and profile rows through
 * RestModule. installChatBackend wraps those answers in row policies and procedures, so table
 * requests and procedure calls decide by the same rules. ChatServiceModule keeps uploads and
 * notify records in memory until reset(), and each upload is counted against the earlier ones of
 * the same member. It reads the member table directly for its own membership test, so a caller
 * must have a member row before uploading, even where a pair key or the general slug already makes
 * the channel visible.
 */
#include "chat_backend.h"

#include "chat_message_backend.h"
#include "rest_module.h"
#include "stand_in_tokens.h"
#include "standin_server.h"

#include <QDateTime>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

namespace standin {

namespace {

const QString kChannels = QStringLiteral("chat_channels");
const QString kMembers = QStringLiteral("chat_channel_members");

// A missing, null or non-string value reads as an empty string. Two absent values therefore
// compare equal, which is why the rules below test for an empty user before comparing.
QString text(const QJsonObject &row, const char *key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Holds just a pointer, so each policy and procedure closure captures its own copy cheaply. The
// RestModule must outlive all of those closures.
struct ChatRules {
    RestModule *rest;

    std::optional<QJsonObject> channel(const QString &id) const
    {
        if (id.isEmpty())
            return std::nullopt;
        return rest->firstWhere(kChannels, QStringLiteral("id"), id);
    }

    bool isMember(const QString &channelId, const QString &user) const
    {
        for (const QJsonObject &r : rest->rowsWhere(kMembers, QStringLiteral("channel_id"), channelId))
            if (text(r, "user_id") == user)
                return true;
        return false;
    }

    // Compares whole parts of the key: "a1|b2" names "a1" and "b2", but not "a". The empty-user
    // test is needed because splitting an empty key gives one empty part, which an empty user
    // would match.
    static bool pairHas(const QJsonObject &row, const QString &user)
    {
        return !user.isEmpty() && text(row, "direct_pair_key").split(QLatin1Char('|')).contains(user);
    }

    // The direct chat whose pair a channel belongs to (itself, or a branch's parent).
    std::optional<QJsonObject> pairChannel(const QJsonObject &row) const
    {
        const QString type = text(row, "channel_type");
        if (type == u"direct")
            return row;
        // Goes up one level only. A branch whose parent is itself a branch, a group or unknown has
        // no pair and falls back to the ordinary rules.
        if (type == u"branch")
            if (auto parent = channel(text(row, "parent_channel_id"));
                parent && text(*parent, "channel_type") == u"direct")
                return parent;
        return std::nullopt;
    }

    // An empty user, meaning a caller without a member's token, sees nothing, not even the general
    // channel. The pair test comes last because a branch needs a further lookup of its parent
    // there.
    bool canSee(const QJsonObject &row, const QString &user) const
    {
        if (user.isEmpty())
            return false;
        if (text(row, "slug") == u"general" || text(row, "created_by") == user || isMember(text(row, "id"), user))
            return true;
        const auto pair = pairChannel(row);
        return pair && pairHas(*pair, user);
    }

    // Whether `caller` may add `user` to the channel.
    bool mayAdd(const QJsonObject &row, const QString &caller, const QString &user) const
    {
        if (caller.isEmpty())
            return false;
        // In a pair's channel the pair key alone decides, so even the creator cannot add a third
        // person: with the key "a|b", a may add b or a, but not c.
        if (const auto pair = pairChannel(row))
            return pairHas(*pair, caller) && pairHas(*pair, user);
        // Joining oneself follows the visibility rule for channels outside a pair; adding somebody
        // else is left to the creator, so an ordinary group member cannot bring in others.
        if (user == caller)
            return text(row, "slug") == u"general" || text(row, "created_by") == caller
                   || isMember(text(row, "id"), caller);
        return text(row, "created_by") == caller;
    }

    bool profileExists(const QString &user) const
    {
        return rest->firstWhere(QStringLiteral("profiles"), QStringLiteral("id"), user).has_value();
    }

    // Does nothing for an empty id, an existing member or an id without a profile, so the
    // procedures can call it repeatedly without making duplicate rows or failing halfway through a
    // list.
    void addMember(const QString &channelId, const QString &user) const
    {
        if (user.isEmpty() || isMember(channelId, user) || !profileExists(user))
            return;
        rest->insertRow(kMembers,
                        QJsonObject{{QStringLiteral("channel_id"), channelId}, {QStringLiteral("user_id"), user}});
    }
};

// 42501 is PostgreSQL's code for insufficient privilege.
Answer refusal(const QString &message)
{
    return RestModule::errorAnswer(403, QStringLiteral("42501"), message);
}

} // namespace

void installChatBackend(RestModule &rest)
{
    const ChatRules rules{&rest};

    RowPolicy channels;
    channels.visible = [rules](const QJsonObject &row, const QString &user) { return rules.canSee(row, user); };
    channels.check = [rules](const QJsonObject &row, const QString &user) -> std::optional<Answer> {
        // When the id is already in the table, the stored row decides and not the submitted one,
        // so a caller cannot gain access by sending a row that names them as creator. An unknown
        // id counts as a new channel, which must name the caller in created_by.
        const auto stored = rules.channel(text(row, "id"));
        if (stored ? rules.canSee(*stored, user) : (!user.isEmpty() && text(row, "created_by") == user))
            return std::nullopt;
        return RestModule::rowSecurityRefusal(kChannels);
    };
    channels.beforeDelete = [rules](const QJsonObject &row, const QString &user) -> std::optional<Answer> {
        const auto pair = rules.pairChannel(row);
        if (text(row, "created_by") != user && !(pair && ChatRules::pairHas(*pair, user)))
            return refusal(QStringLiteral("only the creator may delete the channel"));
        // Tested after the permission, so a caller who may not delete gets the 403 whether or not
        // branches exist. Branches are found through their parent_channel_id; deleting the parent
        // first would leave them without the pair that grants access to them.
        if (text(row, "channel_type") == u"direct"
            && !rules.rest->rowsWhere(kChannels, QStringLiteral("parent_channel_id"), text(row, "id")).isEmpty())
            return RestModule::errorAnswer(400, QStringLiteral("P0001"),
                                           QStringLiteral("cannot delete direct channel while branches exist"));
        return std::nullopt;
    };
    // The policy is handed over once all three of its functions are set.
    rest.setRowPolicy(kChannels, channels);

    RowPolicy members;
    members.visible = [rules](const QJsonObject &row, const QString &user) {
        if (user.isEmpty())
            return false;
        // A member's own row stays visible even when its channel can no longer be found.
        if (text(row, "user_id") == user)
            return true;
        const auto channel = rules.channel(text(row, "channel_id"));
        return channel && rules.canSee(*channel, user);
    };
    members.check = [rules](const QJsonObject &row, const QString &user) -> std::optional<Answer> {
        // The two references are tested before the permission, so an unknown channel or profile
        // gives 409 with 23503, PostgreSQL's foreign key violation, and only a row with valid
        // references can give the row-security refusal.
        const auto channel = rules.channel(text(row, "channel_id"));
        const QString member = text(row, "user_id");
        if (!channel)
            return RestModule::errorAnswer(
                409, QStringLiteral("23503"),
                QStringLiteral("insert or update on table \"chat_channel_members\" violates foreign key constraint "
                               "\"chat_channel_members_channel_id_fkey\""));
        if (!rules.profileExists(member))
            return RestModule::errorAnswer(
                409, QStringLiteral("23503"),
                QStringLiteral("insert or update on table \"chat_channel_members\" violates foreign key constraint "
                               "\"chat_channel_members_user_id_fkey\""),
                QStringLiteral("Key (user_id)=(%1) is not present in table \"profiles\".").arg(member));
        if (!rules.mayAdd(*channel, user, member))
            return RestModule::rowSecurityRefusal(kMembers);
        return std::nullopt;
    };
    rest.setRowPolicy(kMembers, members);

    rest.registerProcedure(QStringLiteral("chat_list_my_channels"), [rules](const QJsonObject &, const QString &user) {
        if (user.isEmpty())
            return refusal(QStringLiteral("permission denied for function chat_list_my_channels"));
        QJsonArray out;
        for (const QJsonValue &v : rules.rest->rows(kChannels)) {
            const QJsonObject row = v.toObject();
            if (!rules.canSee(row, user))
                continue;
            QJsonObject listed;
            // Only these columns are returned. One that the row lacks is left out of the result,
            // since inserting an undefined value into a QJsonObject adds no key.
            for (const char *key : {"id", "title", "slug", "channel_type", "is_public", "parent_channel_id",
                                    "branch_topic", "direct_pair_key", "created_at"})
                listed.insert(QLatin1String(key), row.value(QLatin1String(key)));
            out.append(listed);
        }
        return Answer::json(out);
    });
    rest.registerProcedure(
        QStringLiteral("chat_ensure_direct_pair_members"), [rules](const QJsonObject &args, const QString &user) {
            // A missing or non-string argument becomes an empty id, which finds no channel. That
            // case, an unknown id, a channel of another type and a stranger to the pair all get
            // the same refusal.
            const auto channel = rules.channel(args.value(QStringLiteral("p_direct_channel_id")).toString());
            if (!channel || text(*channel, "channel_type") != u"direct" || !ChatRules::pairHas(*channel, user))
                return refusal(QStringLiteral("not a member of this direct chat"));
            for (const QString &id : text(*channel, "direct_pair_key").split(QLatin1Char('|')))
                rules.addMember(text(*channel, "id"), id);
            return Answer::json(QJsonValue::Null);
        });
    rest.registerProcedure(QStringLiteral("chat_sync_branch_members_from_direct"), [rules](const QJsonObject &args,
                                                                                           const QString &user) {
        const auto branch = rules.channel(args.value(QStringLiteral("p_branch_channel_id")).toString());
        // pairChannel returns a direct channel itself, so the test below also needs the branch
        // type; without it a direct chat's id would pass and be synced with itself.
        const auto parent = branch ? rules.pairChannel(*branch) : std::nullopt;
        if (!branch || text(*branch, "channel_type") != u"branch" || !parent || !ChatRules::pairHas(*parent, user))
            return refusal(QStringLiteral("not a member of this branch's direct chat"));
        // Copies the parent's member rows, not the two names in its key, so someone without a row
        // there is not added; chat_ensure_direct_pair_members creates those rows. Members are only
        // added: a row the parent lacks stays in the branch.
        for (const QJsonObject &r : rules.rest->rowsWhere(kMembers, QStringLiteral("channel_id"), text(*parent, "id")))
            rules.addMember(text(*branch, "id"), text(r, "user_id"));
        return Answer::json(QJsonValue::Null);
    });
    installChatMessageBackend(rest);
}

// ---- the portal's chat service ---------------------------------------------------------------

namespace {

// The chat service reports errors as a bare code under "error", unlike the table interface, which
// answers through RestModule::errorAnswer.
Answer serviceError(int status, const QString &code)
{
    return Answer::json(QJsonObject{{QStringLiteral("error"), code}}, status);
}

struct FormPart {
    QString name;
    QString fileName;
    QByteArray body;
};

// A multipart/form-data body split into its parts, in order; none when it is not one.
std::optional<QList<FormPart>> parseForm(const IncomingRequest &request)
{
    const QString type = QString::fromLatin1(request.header("Content-Type"));
    static const QRegularExpression boundaryRe(QStringLiteral("boundary=\"?([^\";]+)\"?"));
    const auto m = boundaryRe.match(type);
    if (!type.startsWith(QLatin1String("multipart/form-data")) || !m.hasMatch())
        return std::nullopt;
    // Within the body each boundary is preceded by two dashes, and the closing one is also
    // followed by two.
    const QByteArray delimiter = "--" + m.captured(1).toLatin1();
    QList<FormPart> parts;
    // Each round starts with pos at a delimiter. A body without any delimiter gives an empty list,
    // which upload() answers as invalid_request, while one cut off before its closing delimiter
    // gives none and becomes invalid_form.
    qsizetype pos = request.body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        if (request.body.mid(pos, 2) == "--")
            break;
        pos += 2; // CRLF
        const qsizetype headEnd = request.body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            return std::nullopt;
        const QString head = QString::fromUtf8(request.body.mid(pos, headEnd - pos));
        // The line break before the delimiter belongs to the delimiter, not to the content. With
        // headEnd at 60 and next at 100, the body starts at 64 and has 36 bytes; an empty part has
        // next at 64 and gives 0 bytes.
        const qsizetype next = request.body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0)
            return std::nullopt;
        FormPart part;
        static const QRegularExpression nameRe(QStringLiteral("name=\"([^\"]*)\""));
        static const QRegularExpression fileRe(QStringLiteral("filename=\"([^\"]*)\""));
        part.name = nameRe.match(head).captured(1);
        part.fileName = fileRe.match(head).captured(1);
        part.body = request.body.mid(headEnd + 4, next - headEnd - 4);
        parts.append(part);
        // Skips the line break, so that pos is at the dashes of the next delimiter again.
        pos = next + 2;
    }
    return parts;
}

// Goes by the extension alone, in any case: "Photo.JPG" gives image/jpeg. The content type sent
// with the part is not consulted.
QString mimeTypeOf(const QString &fileName)
{
    const QString ext = fileName.section(QLatin1Char('.'), -1).toLower();
    if (ext == u"m4a" || ext == u"mp4")
        return QStringLiteral("audio/mp4");
    if (ext == u"jpg" || ext == u"jpeg")
        return QStringLiteral("image/jpeg");
    if (ext == u"png")
        return QStringLiteral("image/png");
    if (ext == u"pdf")
        return QStringLiteral("application/pdf");
    return QStringLiteral("application/octet-stream");
}

} // namespace

ChatServiceModule *ChatServiceModule::of(StandinServer *server)
{
    // The cast gives null when the path is unmounted or holds a module of another class, so
    // callers must test the result.
    return server ? dynamic_cast<ChatServiceModule *>(server->moduleAt(QStringLiteral("/api/chat/v1"))) : nullptr;
}

void ChatServiceModule::reset()
{
    m_uploads.clear();
    m_notifies = {};
    m_dailyQuota = kDailyQuotaBytes;
    m_hourlyUploads = kHourlyUploads;
}

std::optional<Answer> ChatServiceModule::handle(const IncomingRequest &request, const QStringList &segments)
{
    if (segments == QStringList{QStringLiteral("upload")} && request.method == "POST")
        return upload(request);
    if (segments == QStringList{QStringLiteral("notify-message")} && request.method == "POST")
        return notify(request);
    // No token is asked for here: knowing the storage key is enough to fetch the file.
    if (segments.size() == 2 && segments.first() == u"media" && request.method == "GET") {
        for (const Upload &u : std::as_const(m_uploads))
            if (u.storageKey == segments.at(1))
                return Answer::text(u.bytes, 200, u.mimeType.toLatin1());
        return serviceError(404, QStringLiteral("not_found"));
    }
    // None means that the path or the HTTP method is not one of this module's.
    return std::nullopt;
}

// The checks run in the order token, form, fields, membership, size, hourly count, daily quota,
// and the first failure decides the answer. An upload is stored only after all have passed, so
// refused ones use up no allowance.
Answer ChatServiceModule::upload(const IncomingRequest &request)
{
    const auto claims = verifyAccessToken(request.bearerToken());
    if (!claims)
        return serviceError(401, QStringLiteral("unauthorized"));
    const auto parts = parseForm(request);
    if (!parts)
        return serviceError(400, QStringLiteral("invalid_form"));
    Upload u;
    // The uploader comes from the verified token, never from a form field.
    u.userId = claims->sub;
    bool hasFile = false;
    for (const FormPart &p : *parts) {
        // Every name is recorded, including unknown and repeated ones; when a known field is
        // repeated, its last value wins.
        u.fieldOrder.append(p.name);
        if (p.name == u"channel_id")
            u.channelId = QString::fromUtf8(p.body);
        else if (p.name == u"kind")
            u.kind = QString::fromUtf8(p.body);
        else if (p.name == u"file") {
            u.fileName = p.fileName;
            u.bytes = p.body;
            // Tells an empty file, which is accepted, from a form without a file part.
            hasFile = true;
        }
    }
    // The keys double as the list of accepted kinds. Shifting by 20 turns MB into bytes, so voice
    // allows 10,485,760 bytes; a file of exactly that size passes.
    static const QHash<QString, qint64> limits{{QStringLiteral("voice"), 10ll << 20},
                                               {QStringLiteral("image"), 15ll << 20},
                                               {QStringLiteral("file"), 25ll << 20}};
    if (!limits.contains(u.kind) || u.channelId.isEmpty() || !hasFile)
        return serviceError(400, QStringLiteral("invalid_request"));
    RestModule *rest = RestModule::of(server());
    bool member = false;
    // Without a table module the list is empty, so the upload is refused as not_a_member.
    for (const QJsonObject &r :
         rest ? rest->rowsWhere(kMembers, QStringLiteral("channel_id"), u.channelId) : QList<QJsonObject>{})
        member = member || text(r, "user_id") == u.userId;
    if (!member)
        return serviceError(403, QStringLiteral("not_a_member"));
    if (u.bytes.size() > limits.value(u.kind))
        return serviceError(413, QStringLiteral("file_too_large"));
    u.at = QDateTime::currentDateTimeUtc();
    int lastHour = 0;
    qint64 today = 0;
    for (const Upload &earlier : std::as_const(m_uploads)) {
        if (earlier.userId != u.userId)
            continue;
        // The hour is a sliding window while the day is the UTC calendar date. At 00:10 an upload
        // from 23:50 still counts towards the hour, but no longer towards the day.
        if (earlier.at.secsTo(u.at) < 3600)
            ++lastHour;
        if (earlier.at.date() == u.at.date())
            today += earlier.bytes.size();
    }
    if (lastHour >= m_hourlyUploads)
        return serviceError(429, QStringLiteral("rate_limit_hourly"));
    // The new file is included, so with a quota of 100 MB and 90 MB already used, a 10 MB file
    // just fits and one more byte is refused.
    if (today + u.bytes.size() > m_dailyQuota)
        return serviceError(429, QStringLiteral("daily_quota_exceeded"));
    // The random part keeps keys apart when the same file name is sent twice. The three values are
    // filled in by a single arg() call, so a "%1" inside a file name is left as it is.
    u.storageKey = QStringLiteral("%1_%2_%3")
                       .arg(u.channelId, QUuid::createUuid().toString(QUuid::Id128),
                            u.fileName.isEmpty() ? QStringLiteral("upload.bin") : u.fileName);
    u.mimeType = mimeTypeOf(u.fileName);
    m_uploads.append(u);
    const QString base = server() ? server()->baseUrl() : QString();
    return Answer::json(
        QJsonObject{{QStringLiteral("storage_key"), u.storageKey},
                    {QStringLiteral("url"), base + QStringLiteral("/api/chat/v1/media/")
                                                + QString::fromLatin1(QUrl::toPercentEncoding(u.storageKey))},
                    {QStringLiteral("file_size_bytes"), qint64(u.bytes.size())},
                    {QStringLiteral("mime_type"), u.mimeType}});
}

Answer ChatServiceModule::notify(const IncomingRequest &request)
{
    const auto claims = verifyAccessToken(request.bearerToken());
    if (!claims)
        return serviceError(401, QStringLiteral("unauthorized"));
    // A body that is not a JSON object reads as an empty one: the record then holds only user_id,
    // and the answer is still ok.
    const QJsonObject body = request.json().toObject();
    m_notifies.append(QJsonObject{{QStringLiteral("channel_id"), body.value(QStringLiteral("channel_id"))},
                                  {QStringLiteral("message_id"), body.value(QStringLiteral("message_id"))},
                                  {QStringLiteral("user_id"), claims->sub}});
    return Answer::json(QJsonObject{{QStringLiteral("ok"), true}});
}

} // namespace standin
