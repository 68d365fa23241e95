/*
 * Serves the signed-in author's news, events, uploads and social jobs as JSON. handle() checks the
 * bearer token, then the member's `profiles` row, and only then picks a handler by path name. News
 * and events are not kept here: a write copies the whole collection from the content server,
 * changes the copy and hands it back with setCollection(), without which the change is lost. Jobs
 * are kept here in two lists, one read from the demo file and one filled by requests, and both
 * draw on one id counter. reset() puts both lists and the counters back to their starting state.
 */
#include "author_module.h"

#include "demo_data.h"
#include "directus_module.h"
#include "rest_module.h"
#include "stand_in_tokens.h"
#include "standin_logging.h"
#include "standin_server.h"

#include <QDateTime>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>

namespace standin {

namespace {

Answer errorAnswer(int status, const QString &code)
{
    return Answer::json(QJsonObject{{QStringLiteral("error"), code}}, status);
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Takes the highest id plus one rather than the row count, so gaps cause no duplicates: ids 3, 9
// and 4 give 10, and an empty list gives 1. Going through QVariant lets an id stored as the text
// "9" count like the number 9; text that is no number counts as 0.
qint64 nextId(const QJsonArray &rows)
{
    qint64 top = 0;
    for (const QJsonValue &row : rows)
        top = std::max(top, row.toObject().value(QStringLiteral("id")).toVariant().toLongLong());
    return top + 1;
}

// Compares ids as text, because they come from a query string as well as from JSON numbers: a
// stored 12 matches "12". The first match wins, and callers must check for -1 before they use the
// index.
qsizetype indexOfId(const QJsonArray &rows, const QString &id)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i).toObject().value(QStringLiteral("id")).toVariant().toString() == id)
            return i;
    }
    return -1;
}

// Who the member is to the author endpoints: may they publish, and may they see every item.
struct AuthorRights {
    bool publish = false;
    bool administrator = false;
};

// Reads the profile afresh on each request, so a changed role counts from the next one. With no
// table module, no `profiles` table or no row for the member, both rights stay false and handle()
// answers 403.
AuthorRights rightsOf(StandinServer *server, const QString &userId)
{
    RestModule *rest = RestModule::of(server);
    if (!rest || !rest->hasTable(QStringLiteral("profiles")))
        return {};
    const QJsonArray rows = rest->rows(QStringLiteral("profiles"));
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        if (row.value(QStringLiteral("id")).toString() != userId)
            continue;
        const QString role = row.value(QStringLiteral("role")).toString();
        const bool administrator = role == QLatin1String("admin") || role == QLatin1String("super_admin");
        // An administrator may publish even when `is_author` is false. Both fields are bool, so
        // the values must keep the order in which AuthorRights declares them.
        return {row.value(QStringLiteral("is_author")).toBool() || administrator, administrator};
    }
    return {};
}

// A list for the member: an administrator's holds every row, an author's the rows they made.
QJsonArray visibleTo(const QJsonArray &rows, const QString &userId, bool administrator)
{
    if (administrator)
        return rows;
    // Stored order is kept. A row without `user_created` reads as empty text, so it shows up only
    // in an administrator's list.
    QJsonArray out;
    for (const QJsonValue &row : rows)
        if (row.toObject().value(QStringLiteral("user_created")).toString() == userId)
            out.append(row);
    return out;
}

// The one file of a multipart body: its bytes and file name; none when there is no part "file".
struct FilePart {
    QByteArray data;
    QString fileName;
    QByteArray contentType;
};

// Walks the body from one delimiter to the next and returns the first part whose name is "file". A
// part counts only when another delimiter follows it, so a body cut off in the middle of the file
// yields none.
std::optional<FilePart> filePart(const IncomingRequest &request)
{
    const QByteArray type = request.header("content-type");
    const qsizetype at = type.indexOf("boundary=");
    if (at < 0)
        return std::nullopt;
    // 9 is the length of "boundary=".
    QByteArray boundary = type.mid(at + 9);
    // The boundary may come in quotes: for "abc" with its quotes, the closing one is at index 4,
    // so mid(1, 3) leaves abc.
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    // Within the body each boundary is preceded by two hyphens that the header value does not
    // include.
    const QByteArray delimiter = "--" + boundary;
    qsizetype from = request.body.indexOf(delimiter);
    while (from >= 0) {
        const qsizetype start = from + delimiter.size() + 2; // after CRLF
        const qsizetype next = request.body.indexOf(delimiter, start);
        // The closing delimiter has no other after it, which ends the walk.
        if (next < 0)
            break;
        const QByteArray part = request.body.mid(start, next - start - 2); // before CRLF
        // The first blank line parts the headers from the content. Later blank lines belong to the
        // file, so binary data stays whole.
        const qsizetype headerEnd = part.indexOf("\r\n\r\n");
        if (headerEnd >= 0) {
            const QByteArray headers = part.left(headerEnd);
            static const QRegularExpression nameRe(QStringLiteral("name=\"([^\"]*)\""));
            static const QRegularExpression fileRe(QStringLiteral("filename=\"([^\"]*)\""));
            static const QRegularExpression typeRe(QStringLiteral("(?i)content-type:\\s*([^\\r\\n]+)"));
            const QString h = QString::fromUtf8(headers);
            if (nameRe.match(h).captured(1) == QLatin1String("file")) {
                return FilePart{part.mid(headerEnd + 4), fileRe.match(h).captured(1),
                                typeRe.match(h).captured(1).trimmed().toUtf8()};
            }
        }
        // The delimiter that ends this part also opens the next one, so the search goes on from it
        // and not from behind it.
        from = next;
    }
    return std::nullopt;
}

} // namespace

// The path must stay equal to mountPath(), or the lookup misses the module. The cast gives null
// when a module of another type is mounted there.
AuthorModule *AuthorModule::of(StandinServer *server)
{
    return server ? dynamic_cast<AuthorModule *>(server->moduleAt(QStringLiteral("/api/author"))) : nullptr;
}

// Loading through reset() gives a new module the same state as one that has been reset.
AuthorModule::AuthorModule(QString dataDir) : m_dir(std::move(dataDir))
{
    reset();
}

void AuthorModule::reset()
{
    // Everything is cleared before the check for an empty folder, so a module without demo data
    // also loses its queued jobs.
    m_jobs = {};
    m_seededJobs = {};
    m_nextUpload = 1;
    m_nextJob = 1;
    if (m_dir.isEmpty())
        return;
    // A demo file that cannot be used is only logged, and the queue then starts empty. An error
    // text still empty at the warning means that the file was read but holds no list.
    QString error;
    const auto json = readDemoJson(m_dir + QStringLiteral("/social_queue.json"), &error);
    if (json && json->isArray())
        m_seededJobs = json->toArray();
    else
        qCWarning(lcStandin).noquote() << QStringLiteral("social queue without demo jobs: ")
                                              + (error.isEmpty() ? QStringLiteral("not a JSON list") : error);
    // Starts the counter above the demo ids, so that a new job never shares an id with one of
    // them: demo ids 1, 2 and 5 make the next job 6.
    for (const QJsonValue &job : std::as_const(m_seededJobs))
        m_nextJob = std::max(m_nextJob, job.toObject().value(QStringLiteral("id")).toInt() + 1);
}

std::optional<Answer> AuthorModule::handle(const IncomingRequest &request, const QStringList &segments)
{
    // Each endpoint is a single path segment, and an item's id travels in the query or the body.
    // An empty result means that the path is not one of this module's.
    if (segments.size() != 1)
        return std::nullopt;
    const auto claims = verifyAccessToken(request.bearerToken());
    if (!claims)
        return errorAnswer(401, QStringLiteral("unauthorized"));
    // The rights come from the profile row and not from the token, which supplies only the
    // member's id.
    const AuthorRights rights = rightsOf(server(), claims->sub);
    if (!rights.publish)
        return errorAnswer(403, QStringLiteral("forbidden"));
    const QString what = segments.first();
    if (what == QLatin1String("news"))
        return news(request, claims->sub, rights.administrator);
    if (what == QLatin1String("events"))
        return events(request, claims->sub, rights.administrator);
    // The method is checked here because upload() does not look at it; the other handlers check
    // their own.
    if (what == QLatin1String("upload")) {
        if (request.method != "POST")
            return errorAnswer(405, QStringLiteral("method_not_allowed"));
        return upload(request);
    }
    if (what == QLatin1String("social-queue"))
        return socialQueue(request, claims->sub);
    // An unknown name gets here only after the token and rights checks, so without a valid token
    // it is answered with 401.
    return std::nullopt;
}

Answer AuthorModule::news(const IncomingRequest &request, const QString &userId, bool administrator)
{
    DirectusModule *directus = server()->directus();
    QJsonArray rows = directus->collection(QStringLiteral("news"));
    if (request.method == "GET") {
        if (request.hasQueryItem(QStringLiteral("id"))) {
            const qsizetype at = indexOfId(rows, request.queryValue(QStringLiteral("id")).trimmed());
            if (at < 0)
                return errorAnswer(404, QStringLiteral("not_found"));
            return Answer::json(QJsonObject{{QStringLiteral("news"), rows.at(at)}});
        }
        QList<QJsonObject> list;
        for (const QJsonValue &row : visibleTo(rows, userId, administrator))
            list.append(row.toObject());
        // Ids count upwards, so the highest id stands for the newest row and no date has to be
        // compared.
        std::sort(list.begin(), list.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return a.value(QStringLiteral("id")).toInteger() > b.value(QStringLiteral("id")).toInteger();
        });
        QJsonArray out;
        for (const QJsonObject &row : list)
            out.append(row);
        return Answer::json(QJsonObject{{QStringLiteral("news"), out}});
    }
    // The body is read after the GET branch, since a GET carries none. It is also checked before
    // the method, so a DELETE with a JSON object gets 405 and one without gets 400.
    const QJsonValue bodyValue = request.json();
    if (!bodyValue.isObject())
        return errorAnswer(400, QStringLiteral("invalid_request"));
    const QJsonObject body = bodyValue.toObject();
    if (request.method == "POST") {
        // toString() gives empty text for a value that is not a string, so a title sent as a
        // number is refused just like a blank one.
        for (const char *key : {"title", "excerpt", "content"}) {
            if (body.value(QLatin1String(key)).toString().trimmed().isEmpty())
                return errorAnswer(400, QStringLiteral("invalid_request"));
        }
        // The row starts as the whole body, so extra keys are stored too. The server's own fields
        // go in afterwards, which makes them win over values of the same name in the body.
        QJsonObject row = body;
        row.remove(QStringLiteral("event"));
        row.insert(QStringLiteral("id"), nextId(rows));
        // The request says "event" and the row says `events`. A missing "event" is stored as null,
        // so the key is present in each row created here.
        row.insert(QStringLiteral("events"), body.value(QStringLiteral("event")).isUndefined()
                                                 ? QJsonValue(QJsonValue::Null)
                                                 : body.value(QStringLiteral("event")));
        row.insert(QStringLiteral("author"), userId);
        row.insert(QStringLiteral("user_created"), userId);
        row.insert(QStringLiteral("date"), nowText());
        row.insert(QStringLiteral("published_at"), nowText());
        row.insert(QStringLiteral("date_created"), nowText());
        row.insert(QStringLiteral("is_featured"), false);
        rows.append(row);
        directus->setCollection(QStringLiteral("news"), rows);
        return Answer::json(QJsonObject{{QStringLiteral("news"), row}}, 201);
    }
    if (request.method == "PUT") {
        const qsizetype at = indexOfId(rows, body.value(QStringLiteral("id")).toVariant().toString());
        if (at < 0)
            return errorAnswer(404, QStringLiteral("not_found"));
        QJsonObject row = rows.at(at).toObject();
        // Merges key by key: a body with only `id` and `status` leaves title and content as they
        // were.
        for (auto it = body.begin(); it != body.end(); ++it)
            row.insert(it.key(), it.value());
        // Set after the merge, so that a `date_updated` sent in the body cannot replace the
        // server's time.
        row.insert(QStringLiteral("date_updated"), nowText());
        rows.replace(at, row);
        directus->setCollection(QStringLiteral("news"), rows);
        return Answer::json(QJsonObject{{QStringLiteral("news"), row}});
    }
    return errorAnswer(405, QStringLiteral("method_not_allowed"));
}

Answer AuthorModule::events(const IncomingRequest &request, const QString &userId, bool administrator)
{
    DirectusModule *directus = server()->directus();
    QJsonArray rows = directus->collection(QStringLiteral("events"));
    if (request.method == "GET") {
        if (request.hasQueryItem(QStringLiteral("id"))) {
            const qsizetype at = indexOfId(rows, request.queryValue(QStringLiteral("id")).trimmed());
            if (at < 0)
                return errorAnswer(404, QStringLiteral("not_found"));
            return Answer::json(QJsonObject{{QStringLiteral("event"), rows.at(at)}});
        }
        // Unlike the news list, events keep the order in which they are stored.
        return Answer::json(QJsonObject{{QStringLiteral("events"), visibleTo(rows, userId, administrator)}});
    }
    const QJsonValue bodyValue = request.json();
    if (!bodyValue.isObject())
        return errorAnswer(400, QStringLiteral("invalid_request"));
    const QJsonObject body = bodyValue.toObject();
    if (request.method == "POST") {
        if (body.value(QStringLiteral("title")).toString().trimmed().isEmpty())
            return errorAnswer(400, QStringLiteral("invalid_request"));
        QJsonObject row = body;
        // This key is an instruction to the endpoint and not part of the event, so it is left out
        // of the row; the check further down reads it from the body.
        row.remove(QStringLiteral("skip_auto_news"));
        row.insert(QStringLiteral("id"), nextId(rows));
        row.insert(QStringLiteral("user_created"), userId);
        rows.append(row);
        directus->setCollection(QStringLiteral("events"), rows);
        QJsonObject answer{{QStringLiteral("event"), row}};
        // A missing or non-boolean value reads as false, so the draft is made unless the body says
        // true. The event is stored by then and has the id that the draft points to.
        if (!body.value(QStringLiteral("skip_auto_news")).toBool()) {
            QJsonArray news = directus->collection(QStringLiteral("news"));
            // The draft takes the event's location as its excerpt and the description as its
            // content. When the event lacks one of them, Qt leaves that key out of the item.
            const QJsonObject item{{QStringLiteral("id"), nextId(news)},
                                   {QStringLiteral("title"), row.value(QStringLiteral("title"))},
                                   {QStringLiteral("excerpt"), row.value(QStringLiteral("location"))},
                                   {QStringLiteral("content"), row.value(QStringLiteral("description"))},
                                   {QStringLiteral("status"), QStringLiteral("draft")},
                                   {QStringLiteral("events"), row.value(QStringLiteral("id"))},
                                   {QStringLiteral("user_created"), userId},
                                   {QStringLiteral("date_created"), nowText()}};
            news.append(item);
            directus->setCollection(QStringLiteral("news"), news);
            answer.insert(QStringLiteral("auto_news"),
                          QJsonObject{{QStringLiteral("id"), item.value(QStringLiteral("id"))}});
        }
        return Answer::json(answer, 201);
    }
    if (request.method == "PUT") {
        const qsizetype at = indexOfId(rows, body.value(QStringLiteral("id")).toVariant().toString());
        if (at < 0)
            return errorAnswer(404, QStringLiteral("not_found"));
        // The same merge as for news, but without an update time.
        QJsonObject row = rows.at(at).toObject();
        for (auto it = body.begin(); it != body.end(); ++it)
            row.insert(it.key(), it.value());
        rows.replace(at, row);
        directus->setCollection(QStringLiteral("events"), rows);
        return Answer::json(QJsonObject{{QStringLiteral("event"), row}});
    }
    return errorAnswer(405, QStringLiteral("method_not_allowed"));
}

Answer AuthorModule::upload(const IncomingRequest &request)
{
    const std::optional<FilePart> file = filePart(request);
    // A part with no bytes counts as no file, so an empty asset is never stored.
    if (!file || file->data.isEmpty())
        return errorAnswer(400, QStringLiteral("no_file"));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QByteArray type = file->contentType;
    // The generic type says nothing about the content, so the type is then worked out from name
    // and data: PNG data named photo.png becomes image/png. Any other type sent is taken as it is.
    if (type.isEmpty() || type == "application/octet-stream")
        type = QMimeDatabase().mimeTypeForFileNameAndData(file->fileName, file->data).name().toUtf8();
    // The asset's key must be the same id that ends `public_url`, or the address in the answer
    // would lead nowhere.
    server()->directus()->setAsset(id, file->data, type);
    ++m_nextUpload;
    return Answer::json(
        QJsonObject{{QStringLiteral("id"), id},
                    {QStringLiteral("public_url"), server()->directusUrl() + QStringLiteral("/assets/") + id}},
        201);
}

Answer AuthorModule::socialQueue(const IncomingRequest &request, const QString &userId)
{
    if (request.method == "GET") {
        QJsonArray mine;
        // Jobs are appended as they arrive, so walking backwards gives newest first. The demo jobs
        // follow in the order of their file.
        for (qsizetype i = m_jobs.size() - 1; i >= 0; --i) {
            const QJsonObject job = m_jobs.at(i).toObject();
            if (job.value(QStringLiteral("user_id")).toString() == userId)
                mine.append(job);
        }
        for (const QJsonValue &job : std::as_const(m_seededJobs)) {
            if (job.toObject().value(QStringLiteral("user_id")).toString() == userId)
                mine.append(job);
        }
        return Answer::json(QJsonObject{{QStringLiteral("jobs"), mine}});
    }
    if (request.method != "POST")
        return errorAnswer(405, QStringLiteral("method_not_allowed"));
    // A body that is not an object turns into an empty one here, so it fails the check for targets
    // and gets 400.
    const QJsonObject body = request.json().toObject();
    const QJsonArray targets = body.value(QStringLiteral("targets")).toArray();
    if (targets.isEmpty() || !body.value(QStringLiteral("payload")).isObject())
        return errorAnswer(400, QStringLiteral("invalid_request"));
    // The id is taken only after the checks, so a refused request uses up no number. A missing
    // `urgent` is stored as false.
    const QJsonObject job{{QStringLiteral("id"), m_nextJob++},
                          {QStringLiteral("user_id"), userId},
                          {QStringLiteral("targets"), targets},
                          {QStringLiteral("payload"), body.value(QStringLiteral("payload"))},
                          {QStringLiteral("urgent"), body.value(QStringLiteral("urgent")).toBool()},
                          {QStringLiteral("status"), QStringLiteral("queued")},
                          {QStringLiteral("created_at"), nowText()},
                          {QStringLiteral("last_error"), QJsonValue::Null}};
    m_jobs.append(job);
    return Answer::json(QJsonObject{{QStringLiteral("job"), job}}, 201);
}

} // namespace standin
