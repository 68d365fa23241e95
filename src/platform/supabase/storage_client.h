#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

#include "platform/http/http_client.h"

namespace verta::supabase {

class SupabaseClient;

struct FileOptions {
    QString contentType = QStringLiteral("application/octet-stream");
    QString cacheControl = QStringLiteral("3600"); // seconds, sent as "cache-control: max-age=<n>"
    bool upsert = false;                           // replace an object already at that path
};

// The hosted back end's file storage (under "<project URL>/storage/v1"), authorised like the
// table interface: "apikey" always, the session's access token (else the anon key) as bearer.
// Made by SupabaseClient::storage(), the token is the client's valid one when the upload starts
// (refreshed first when about to expire), and an upload refused for an expired token is retried
// once after a refresh.
// A refusal is a StorageError with the status the service means (the statusCode of its body,
// else the HTTP status), its "error" and its message.
// Object paths are given as "folder/name.png"; each segment is percent-encoded on its own, and
// empty, "." and ".." segments are refused (StorageError with error "invalid_path").
class StorageClient {
public:
    StorageClient(QString storageUrl, QString anonKey, QString accessToken = {},
                  QPointer<SupabaseClient> client = nullptr);

    // Uploads `data` to `bucket`/`path` (POST /object/<bucket>/<path>, "x-upsert" as asked) and
    // returns the object's key ("<bucket>/<path>"). An object already there without upsert is a
    // StorageError with status 409 and error "Duplicate".
    QCoro::Task<QString> upload(QString bucket, QString path, QByteArray data, FileOptions options = {}) const;
    // Replaces the object at `bucket`/`path` (PUT /object/<bucket>/<path>).
    QCoro::Task<QString> update(QString bucket, QString path, QByteArray data, FileOptions options = {}) const;

    // "<storage URL>/object/public/<bucket>/<path>" with each segment percent-encoded. No request
    // is made; the bucket must be public for the address to serve the object.
    QString publicUrl(const QString &bucket, const QString &path) const;

    // "a/b c.png" -> "a/b%20c.png"; none when a segment is empty, "." or "..".
    static std::optional<QString> encodeObjectPath(const QString &path);

private:
    QCoro::Task<QString> send(QByteArray method, QString bucket, QString path, QByteArray data,
                              FileOptions options) const;

    QString m_url;
    QString m_anonKey;
    QString m_accessToken;
    QPointer<SupabaseClient> m_client;
    http::Timeouts m_timeouts;
};

} // namespace verta::supabase
