/*
 * Keeps uploaded files in nested in-memory hashes, bucket name to bucket and path to object, and
 * answers the storage requests from them. A request is checked for shape and dot segments first; a
 * public read is then answered at once, while everything else has to get past callerOf() before a
 * bucket is looked up. Code holding the module works on the same hashes through the direct
 * methods, which skip the request checks.
 */
#include "storage_module.h"

#include "demo_data.h"
#include "rest_module.h"
#include "standin_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

namespace standin {

// Returns a pointer the server still owns, or null when no storage module sits at that path. The
// literal has to stay equal to mountPath().
StorageModule *StorageModule::of(StandinServer *server)
{
    return dynamic_cast<StorageModule *>(server->moduleAt(QStringLiteral("/supabase/storage/v1")));
}

// A `meant` of 404 goes out as HTTP 400 with statusCode "404", a string; a `meant` of 503 goes out
// as HTTP 500.
Answer StorageModule::errorAnswer(int meant, const QString &code, const QString &error, const QString &message)
{
    // The service answers every refusal but its own faults with HTTP 400; the body's statusCode
    // says which status it means.
    return Answer::json(QJsonObject{{QStringLiteral("statusCode"), QString::number(meant)},
                                    {QStringLiteral("code"), code},
                                    {QStringLiteral("error"), error},
                                    {QStringLiteral("message"), message}},
                        meant >= 500 ? 500 : 400);
}

namespace {

Answer bucketNotFound()
{
    return StorageModule::errorAnswer(404, QStringLiteral("NoSuchBucket"), QStringLiteral("Bucket not found"),
                                      QStringLiteral("Bucket not found"));
}

Answer objectNotFound()
{
    return StorageModule::errorAnswer(404, QStringLiteral("NoSuchKey"), QStringLiteral("not_found"),
                                      QStringLiteral("Object not found"));
}

Answer invalidKey(const QString &key)
{
    return StorageModule::errorAnswer(400, QStringLiteral("InvalidKey"), QStringLiteral("InvalidKey"),
                                      QStringLiteral("Invalid key: ") + key);
}

Answer accessDenied(const QString &message)
{
    return StorageModule::errorAnswer(403, QStringLiteral("AccessDenied"), QStringLiteral("Unauthorized"), message);
}

// The web framework's own answer to a route the service does not have.
Answer routeNotFound(const IncomingRequest &request)
{
    // Unlike errorAnswer(), this sends a real HTTP 404 and a numeric statusCode. The route shows
    // the path still percent-encoded, after the method and a colon.
    const QString route = QString::fromLatin1(request.method) + QLatin1Char(':') + request.path;
    return Answer::json(QJsonObject{{QStringLiteral("statusCode"), 404},
                                    {QStringLiteral("error"), QStringLiteral("Not Found")},
                                    {QStringLiteral("message"), QStringLiteral("Route %1 not found").arg(route)}},
                        404);
}

} // namespace

StorageModule::StorageModule()
{
    // Virtual dispatch in a constructor stops at this class, so an override of reset() in a
    // derived class would not run here.
    reset();
}

void StorageModule::reset()
{
    // Drops everything, including buckets and uploads added since the start, before the demo
    // content is put back.
    m_buckets.clear();
    // The members' avatars, with pictures for the first two demo members.
    createBucket(QStringLiteral("avatars"), true, true);
    putObject(QStringLiteral("avatars"), QStringLiteral("5e0c1a00-0000-4000-8000-000000000001/avatar.png"),
              makeDemoPicture(256, 256, QStringLiteral("#2f6f4f"), QStringLiteral("#d9b36c"), 1), "image/png");
    putObject(QStringLiteral("avatars"), QStringLiteral("5e0c1a00-0000-4000-8000-000000000002/avatar.png"),
              makeDemoPicture(256, 256, QStringLiteral("#5a3f8c"), QStringLiteral("#e48f5b"), 2), "image/png");
}

// Can be called again for an existing bucket: only the two flags change and its objects stay.
void StorageModule::createBucket(const QString &name, bool isPublic, bool ownFoldersOnly)
{
    m_buckets[name].isPublic = isPublic;
    m_buckets[name].ownFoldersOnly = ownFoldersOnly;
}

// Applies neither the folder rule nor the duplicate check. A missing bucket is created with the
// defaults of Bucket, public and without the folder rule. Replacing an object here gives it a new
// id and no owner, whereas an upload over HTTP keeps the id.
void StorageModule::putObject(const QString &bucket, const QString &path, const QByteArray &data,
                              const QByteArray &contentType)
{
    StoredObject o;
    o.data = data;
    o.contentType = contentType;
    o.cacheControl = "max-age=3600";
    o.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_buckets[bucket].objects.insert(path, o);
}

// Hands out a copy, so later uploads or a reset do not change what the caller holds.
std::optional<StorageModule::StoredObject> StorageModule::object(const QString &bucket, const QString &path) const
{
    const auto b = m_buckets.constFind(bucket);
    if (b == m_buckets.constEnd())
        return std::nullopt;
    const auto o = b->objects.constFind(path);
    if (o == b->objects.constEnd())
        return std::nullopt;
    return *o;
}

QStringList StorageModule::objectPaths(const QString &bucket) const
{
    // value() yields an empty bucket for an unknown name without creating it. QHash has no stable
    // key order, hence the sort.
    QStringList out = m_buckets.value(bucket).objects.keys();
    out.sort();
    return out;
}

std::optional<Answer> StorageModule::handle(const IncomingRequest &request, const QStringList &segments)
{
    // Three segments are the least that name an object: "object", the bucket and one path segment.
    // Every branch below returns an Answer, so this method never yields nullopt.
    if (segments.size() < 3 || segments.first() != QLatin1String("object"))
        return routeNotFound(request);
    // Runs ahead of both reads and writes, so no request can store or fetch a key with a "." or
    // ".." segment.
    for (const QString &s : segments)
        if (s == QLatin1String(".") || s == QLatin1String(".."))
            return invalidKey(segments.mid(2).join(QLatin1Char('/')));

    const QByteArray method = request.method;
    // Has to stay above callerOf(), since a public read needs no caller. The word "public" is
    // special for GET and HEAD only; in an upload or a delete the same segment is taken as a
    // bucket name.
    if ((method == "GET" || method == "HEAD") && segments.at(1) == QLatin1String("public")) {
        if (segments.size() < 4)
            return invalidKey(QString());
        const QString bucket = segments.at(2);
        const QString path = segments.mid(3).join(QLatin1Char('/'));
        const auto b = m_buckets.constFind(bucket);
        if (b == m_buckets.constEnd() || !b->isPublic)
            return bucketNotFound();
        if (!b->objects.contains(path))
            return objectNotFound();
        // operator[] on a const QHash returns by value; binding it to a const reference keeps that
        // copy alive until the answer is built.
        const StoredObject &o = b->objects[path];
        Answer a = Answer::text(o.data, 200, o.contentType);
        a.headers.append({"Cache-Control", o.cacheControl});
        return a;
    }

    Answer refusal;
    TokenRefusal tokenFault = TokenRefusal::None;
    // Three outcomes: a caller; no caller but a token fault, reworded below in the storage's own
    // shape; or no caller and no token fault, where `refusal` is passed on as callerOf() filled
    // it.
    const std::optional<Caller> caller = callerOf(request, &refusal, &tokenFault);
    if (!caller && tokenFault != TokenRefusal::None) {
        // The storage's own refusal of a bearer: HTTP 400 with the status it means in the body
        // and the token library's reason as the message.
        QString reason = QStringLiteral("Invalid Compact JWS");
        if (tokenFault == TokenRefusal::Expired)
            reason = QStringLiteral("\"exp\" claim timestamp check failed");
        else if (tokenFault == TokenRefusal::BadSignature)
            reason = QStringLiteral("signature verification failed");
        return accessDenied(reason);
    }
    if (!caller)
        return refusal;

    const QString bucket = segments.at(1);
    const QString path = segments.mid(2).join(QLatin1Char('/'));
    if (method == "POST" || method == "PUT") {
        // find() rather than operator[], which would create the unknown bucket on the spot.
        const auto found = m_buckets.find(bucket);
        if (found == m_buckets.end())
            return bucketNotFound();
        Bucket &b = *found;
        // The bucket's row rule: a member writes under a folder named by their own id only.
        const bool ownFolder = !caller->userId.isEmpty() && path.contains(QLatin1Char('/'))
                               && path.section(QLatin1Char('/'), 0, 0) == caller->userId;
        // For user "u1", "u1/a.png" passes, while "u2/a.png" and "a.png" are refused. Without the
        // slash test a file named just "u1" would pass too, because section() returns the whole
        // text when there is no separator.
        if (b.ownFoldersOnly && !ownFolder)
            return accessDenied(QStringLiteral("new row violates row-level security policy"));
        const bool exists = b.objects.contains(path);
        const bool upsert = request.header("x-upsert").trimmed().compare("true", Qt::CaseInsensitive) == 0;
        // POST creates, and overwrites only with x-upsert; PUT overwrites and never creates, so it
        // ignores that header.
        if (method == "POST" && exists && !upsert)
            return errorAnswer(409, QStringLiteral("ResourceAlreadyExists"), QStringLiteral("Duplicate"),
                               QStringLiteral("The resource already exists"));
        if (method == "PUT" && !exists)
            return objectNotFound();
        // Starts from a blank object: on a replacement the content type, cache control and owner
        // come from this request, not from the old object.
        StoredObject o;
        o.data = request.body;
        o.contentType = request.header("content-type");
        if (o.contentType.isEmpty())
            o.contentType = "application/octet-stream";
        o.cacheControl = request.header("cache-control");
        if (o.cacheControl.isEmpty())
            o.cacheControl = "no-cache";
        o.owner = caller->userId;
        // The id survives a replacement. It has to be read before insert(), which overwrites the
        // old entry.
        o.id = exists ? b.objects.value(path).id : QUuid::createUuid().toString(QUuid::WithoutBraces);
        b.objects.insert(path, o);
        return Answer::json(
            QJsonObject{{QStringLiteral("Key"), bucket + QLatin1Char('/') + path}, {QStringLiteral("Id"), o.id}});
    }
    if (method == "DELETE") {
        auto b = m_buckets.find(bucket);
        if (b == m_buckets.end())
            return bucketNotFound();
        // remove() returns the number of entries taken out, so 0 means the path was absent; a
        // second identical DELETE gets this answer.
        if (b->objects.remove(path) == 0)
            return objectNotFound();
        return Answer::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Successfully deleted")}});
    }
    // Reached by other methods and by GET or HEAD without "public", but only once the caller has
    // been accepted.
    return routeNotFound(request);
}

} // namespace standin
