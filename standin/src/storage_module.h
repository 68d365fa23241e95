#pragma once

#include "standin_module.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace standin {

// The hosted back end's file storage, mounted at "/supabase/storage/v1":
//   POST   /object/<bucket>/<path>          upload; an object already there is refused as a
//                                           duplicate unless "x-upsert: true" replaces it
//   PUT    /object/<bucket>/<path>          replace an existing object
//   DELETE /object/<bucket>/<path>          remove it
//   GET    /object/public/<bucket>/<path>   the object's bytes with its content type and
//                                           cache-control (public buckets only)
// The body of an upload is the file itself (the content type is the request's). Buckets live in
// memory and are made by createBucket() (or putObject()). At start and at every reset the public
// bucket `avatars` holds the demo members' pictures; as the hosted project's row rule has it, a
// member writes there only under a folder named by their own id.
// Refusals are the service's: HTTP 400 (500 for its own faults) with {"statusCode": the status
// meant, "code", "error", "message"}: a missing object 404 NoSuchKey "not_found" "Object not
// found", a missing (or, for a public read, private) bucket 404 NoSuchBucket "Bucket not found",
// a duplicate 409 ResourceAlreadyExists "Duplicate", a write the row rule refuses and a bearer
// refused (expired: "\"exp\" claim timestamp check failed") 403 AccessDenied "Unauthorized".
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

    // `ownFoldersOnly`: a member may write only under "<own user id>/" (the public key: nowhere).
    void createBucket(const QString &name, bool isPublic = true, bool ownFoldersOnly = false);
    void putObject(const QString &bucket, const QString &path, const QByteArray &data,
                   const QByteArray &contentType = QByteArrayLiteral("application/octet-stream"));
    std::optional<StoredObject> object(const QString &bucket, const QString &path) const;
    QStringList objectPaths(const QString &bucket) const;

    // A refusal in the storage service's shape, meaning status `meant` (see above).
    static Answer errorAnswer(int meant, const QString &code, const QString &error, const QString &message);

private:
    struct Bucket {
        bool isPublic = true;
        bool ownFoldersOnly = false;
        QHash<QString, StoredObject> objects;
    };
    QHash<QString, Bucket> m_buckets;
};

} // namespace standin
