#include "storage_module.h"

#include "demo_data.h"
#include "rest_module.h"
#include "standin_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

namespace standin {

StorageModule *StorageModule::of(StandinServer *server)
{
    return dynamic_cast<StorageModule *>(server->moduleAt(QStringLiteral("/supabase/storage/v1")));
}

Answer StorageModule::errorAnswer(int status, const QString &error, const QString &message)
{
    return Answer::json(QJsonObject{{QStringLiteral("statusCode"), QString::number(status)},
                                    {QStringLiteral("error"), error},
                                    {QStringLiteral("message"), message}},
                        status);
}

StorageModule::StorageModule()
{
    reset();
}

void StorageModule::reset()
{
    m_buckets.clear();
    // The members' avatars, with pictures for the first two demo members.
    createBucket(QStringLiteral("avatars"), true);
    putObject(QStringLiteral("avatars"), QStringLiteral("5e0c1a00-0000-4000-8000-000000000001/avatar.png"),
              makeDemoPicture(256, 256, QStringLiteral("#2f6f4f"), QStringLiteral("#d9b36c"), 1), "image/png");
    putObject(QStringLiteral("avatars"), QStringLiteral("5e0c1a00-0000-4000-8000-000000000002/avatar.png"),
              makeDemoPicture(256, 256, QStringLiteral("#5a3f8c"), QStringLiteral("#e48f5b"), 2), "image/png");
}

void StorageModule::createBucket(const QString &name, bool isPublic)
{
    m_buckets[name].isPublic = isPublic;
}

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
    QStringList out = m_buckets.value(bucket).objects.keys();
    out.sort();
    return out;
}

std::optional<Answer> StorageModule::handle(const IncomingRequest &request, const QStringList &segments)
{
    if (segments.size() < 3 || segments.first() != QLatin1String("object"))
        return errorAnswer(404, QStringLiteral("not_found"), QStringLiteral("Route not found"));
    for (const QString &s : segments)
        if (s == QLatin1String(".") || s == QLatin1String(".."))
            return errorAnswer(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key"));

    const QByteArray method = request.method;
    if ((method == "GET" || method == "HEAD") && segments.at(1) == QLatin1String("public")) {
        if (segments.size() < 4)
            return errorAnswer(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key"));
        const QString bucket = segments.at(2);
        const QString path = segments.mid(3).join(QLatin1Char('/'));
        const auto b = m_buckets.constFind(bucket);
        if (b == m_buckets.constEnd() || !b->isPublic || !b->objects.contains(path))
            return errorAnswer(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
        const StoredObject &o = b->objects[path];
        Answer a = Answer::text(o.data, 200, o.contentType);
        a.headers.append({"Cache-Control", o.cacheControl});
        return a;
    }

    Answer refusal;
    const std::optional<Caller> caller = callerOf(request, &refusal);
    if (!caller)
        return refusal;

    const QString bucket = segments.at(1);
    const QString path = segments.mid(2).join(QLatin1Char('/'));
    if (method == "POST" || method == "PUT") {
        Bucket &b = m_buckets[bucket]; // made public at its first upload
        const bool exists = b.objects.contains(path);
        const bool upsert = request.header("x-upsert").trimmed().compare("true", Qt::CaseInsensitive) == 0;
        if (method == "POST" && exists && !upsert)
            return errorAnswer(409, QStringLiteral("Duplicate"), QStringLiteral("The resource already exists"));
        if (method == "PUT" && !exists)
            return errorAnswer(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
        StoredObject o;
        o.data = request.body;
        o.contentType = request.header("content-type");
        if (o.contentType.isEmpty())
            o.contentType = "application/octet-stream";
        o.cacheControl = request.header("cache-control");
        if (o.cacheControl.isEmpty())
            o.cacheControl = "no-cache";
        o.owner = caller->userId;
        o.id = exists ? b.objects.value(path).id : QUuid::createUuid().toString(QUuid::WithoutBraces);
        b.objects.insert(path, o);
        return Answer::json(
            QJsonObject{{QStringLiteral("Key"), bucket + QLatin1Char('/') + path}, {QStringLiteral("Id"), o.id}});
    }
    if (method == "DELETE") {
        auto b = m_buckets.find(bucket);
        if (b == m_buckets.end() || b->objects.remove(path) == 0)
            return errorAnswer(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
        return Answer::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Successfully deleted")}});
    }
    return errorAnswer(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed"));
}

} // namespace standin
