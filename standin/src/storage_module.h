#pragma once

#include "standin_module.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace standin {

// The hosted back end's file storage, mounted at "/supabase/storage/v1":
//   POST   /object/<bucket>/<path>          upload; an object already there answers 409
//                                           "Duplicate" unless "x-upsert: true" replaces it
//   PUT    /object/<bucket>/<path>          replace an existing object (404 when there is none)
//   DELETE /object/<bucket>/<path>          remove it
//   GET    /object/public/<bucket>/<path>   the object's bytes with its content type and
//                                           cache-control (public buckets only)
// The body of an upload is the file itself (the content type is the request's). Buckets live in
// memory: a bucket is made public at its first upload unless createBucket() made it first. At start
// and at every reset the public bucket `avatars` holds the demo members' pictures.
// Requests need "apikey"; writes record the caller's user id as the owner.
class StorageModule : public Module {
public:
    struct StoredObject {
        QByteArray data;
        QByteArray contentType;
        QByteArray cacheControl;
        QString owner;
        QString id;
    };

    StorageModule(); // starts with the demo bucket `avatars` (see reset())

    static StorageModule *of(class StandinServer *server);

    QString mountPath() const override { return QStringLiteral("/supabase/storage/v1"); }
    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;
    void reset() override;

    void createBucket(const QString &name, bool isPublic = true);
    void putObject(const QString &bucket, const QString &path, const QByteArray &data,
                   const QByteArray &contentType = QByteArrayLiteral("application/octet-stream"));
    std::optional<StoredObject> object(const QString &bucket, const QString &path) const;
    QStringList objectPaths(const QString &bucket) const;

    // An error in the storage service's shape: {"statusCode", "error", "message"}.
    static Answer errorAnswer(int status, const QString &error, const QString &message);

private:
    struct Bucket {
        bool isPublic = true;
        QHash<QString, StoredObject> objects;
    };
    QHash<QString, Bucket> m_buckets;
};

} // namespace standin
