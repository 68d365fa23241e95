/*
 * Uploads objects to the storage service over HTTP and builds their public addresses. upload() and
 * update() differ only in the method they hand to send(), which checks the path and builds the
 * request; runUpload() then settles the token, sends, retries once after an expired token and
 * turns the answer into an object key or a thrown StorageError. send() is a plain function and
 * runUpload() a free coroutine holding its arguments by value, so a StorageClient may be destroyed
 * while its upload still runs.
 */
#include "platform/supabase/storage_client.h"

#include "platform/errors/errors.h"
#include "platform/log/platform_logging.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace verta::supabase {

using namespace std::chrono_literals;

// Trailing slashes go because the methods append paths that start with one. The QPointer turns
// null when the SupabaseClient is destroyed, which runUpload() checks before using it.
StorageClient::StorageClient(QString storageUrl, QString anonKey, QString accessToken, QPointer<SupabaseClient> client)
    : m_url(std::move(storageUrl)), m_anonKey(std::move(anonKey)), m_accessToken(std::move(accessToken)),
      m_client(std::move(client)), m_timeouts{15000ms, 60000ms, 60000ms}
{
    while (m_url.endsWith(QLatin1Char('/')))
        m_url.chop(1);
}

// Segments are encoded one by one so that the slashes between them survive: "/a b/c.png/" gives
// "a%20b/c.png". Blank paths and empty segments, as in "a//b", give none.
std::optional<QString> StorageClient::encodeObjectPath(const QString &path)
{
    QString trimmed = path.trimmed();
    while (trimmed.startsWith(QLatin1Char('/')))
        trimmed.remove(0, 1);
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed.isEmpty())
        return std::nullopt;
    QStringList out;
    for (const QString &segment : trimmed.split(QLatin1Char('/'))) {
        // Percent-encoding leaves dots as they are, so "." and ".." would reach the URL as
        // relative steps and could point to another object.
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return std::nullopt;
        out.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    }
    return out.join(QLatin1Char('/'));
}

// Only builds text and sends nothing. For a path that encodeObjectPath() refuses, the result ends
// with the slash after the bucket.
QString StorageClient::publicUrl(const QString &bucket, const QString &path) const
{
    const std::optional<QString> encoded = encodeObjectPath(path);
    return m_url + QStringLiteral("/object/public/") + QString::fromLatin1(QUrl::toPercentEncoding(bucket.trimmed()))
           + QLatin1Char('/') + encoded.value_or(QString());
}

QCoro::Task<QString> StorageClient::upload(QString bucket, QString path, QByteArray data, FileOptions options) const
{
    return send("POST", std::move(bucket), std::move(path), std::move(data), std::move(options));
}

QCoro::Task<QString> StorageClient::update(QString bucket, QString path, QByteArray data, FileOptions options) const
{
    return send("PUT", std::move(bucket), std::move(path), std::move(data), std::move(options));
}

namespace {

// Takes the text from "message", then "msg", then the HTTP status, so the error has a message even
// when the body gives none.
StorageError storageErrorOf(const http::Response &response)
{
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        QString message = o.value(QStringLiteral("message")).toString();
        if (message.isEmpty())
            message = o.value(QStringLiteral("msg")).toString();
        if (message.isEmpty())
            message = QStringLiteral("HTTP %1").arg(response.status);
        // The service answers most refusals with HTTP 400; its body's statusCode (text) says
        // which status it means: 404 for a missing object or bucket, 409 for a duplicate, 403
        // for a refused token or a write the bucket's rules forbid.
        const QJsonValue meant = o.value(QStringLiteral("statusCode"));
        // Handles "404" as text and 404 as a number. A missing or non-numeric value becomes 0,
        // falls outside 100 to 599 and yields to the HTTP status.
        int status = meant.isString() ? meant.toString().toInt() : meant.toInt();
        if (status < 100 || status > 599)
            status = response.status;
        return StorageError(message, status, o.value(QStringLiteral("error")).toString());
    }
    // A body that is no JSON object, such as a proxy's HTML page, serves as the message itself,
    // cut to 300 characters.
    QString text = QString::fromUtf8(response.body).trimmed();
    if (text.size() > 300)
        text = text.left(300) + QStringLiteral("…");
    return StorageError(text.isEmpty() ? QStringLiteral("HTTP %1").arg(response.status) : text, response.status);
}

QCoro::Task<QString> runUpload(http::Request request, QString fallbackKey, QPointer<SupabaseClient> session,
                               QString anonKey)
{
    http::HttpClient client;
    const QByteArray method = request.method;
    // Asked when the upload starts, so a sign-in made after the StorageClient was created counts
    // too. Without a session, the token send() chose stays.
    const bool forMember = session && session->currentSession();
    if (forMember) {
        auto valid = session->validAccessToken();
        const QString token = co_await std::move(valid);
        request.bearerToken = token.isEmpty() ? anonKey : token;
    }
    http::Response response = co_await client.send(request);
    // The client may have been destroyed while the request was under way, hence the second look at
    // `session`.
    if (forMember && session && refusedAsExpired(response.status, storageErrorOf(response).message())) {
        auto renewal = session->tokenAfterExpiry(request.bearerToken);
        const std::optional<QString> renewed = co_await std::move(renewal);
        // The same request, body included, goes out once more with the new token. Without one, the
        // first answer stands and is reported below as the failure.
        if (renewed) {
            request.bearerToken = *renewed;
            response = co_await client.send(request);
        }
    }
    // Everything outside 200 to 299 is a failure, redirects included. The log line carries the
    // method, status and error code, but neither the token nor the object's path.
    if (response.status < 200 || response.status >= 300) {
        StorageError error = storageErrorOf(response);
        qCWarning(lcSupabase).noquote() << QStringLiteral("storage %1 failed: HTTP %2 %3")
                                               .arg(QString::fromLatin1(method), QString::number(response.status),
                                                    error.error());
        throw error;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (!doc.isObject())
        throw StorageError(QStringLiteral("The answer of the storage is not valid JSON"), response.status,
                           QStringLiteral("invalid_json"));
    const QString key = doc.object().value(QStringLiteral("Key")).toString();
    // The key reported by the service wins; the fallback is the bucket and path as the caller gave
    // them, trimmed but not percent-encoded.
    co_return key.isEmpty() ? fallbackKey : key;
}

// The co_return is not reached, but it makes this a coroutine, so the error travels in the task
// and appears when the caller awaits it. Without it, the throw would leave upload() or update()
// directly.
QCoro::Task<QString> refuse(StorageError error)
{
    throw error;
    co_return QString();
}

} // namespace

QCoro::Task<QString> StorageClient::send(QByteArray method, QString bucket, QString path, QByteArray data,
                                         FileOptions options) const
{
    const std::optional<QString> encoded = encodeObjectPath(path);
    const QString bucketName = bucket.trimmed();
    // Bad input is refused before any request exists, yet in the same form as a refusal by the
    // service: a StorageError with status 400.
    if (!encoded || bucketName.isEmpty())
        return refuse(StorageError(QStringLiteral("Invalid object path"), 400, QStringLiteral("invalid_path")));

    http::Request r;
    r.method = method;
    r.path = m_url + QStringLiteral("/object/") + QString::fromLatin1(QUrl::toPercentEncoding(bucketName))
             + QLatin1Char('/') + *encoded;
    r.body = std::move(data);
    r.contentType =
        options.contentType.isEmpty() ? QByteArrayLiteral("application/octet-stream") : options.contentType.toUtf8();
    r.headers.append(http::Header{"apikey", m_anonKey.toUtf8()});
    r.headers.append(http::Header{"x-upsert", options.upsert ? QByteArrayLiteral("true") : QByteArrayLiteral("false")});
    // A value of "3600" is sent as "max-age=3600"; a blank one sends no header.
    if (!options.cacheControl.trimmed().isEmpty())
        r.headers.append(http::Header{"cache-control", "max-age=" + options.cacheControl.trimmed().toUtf8()});
    // A starting value only: runUpload() replaces it when the client has a session.
    r.bearerToken = m_accessToken.trimmed().isEmpty() ? m_anonKey : m_accessToken;
    r.timeouts = m_timeouts;
    // runUpload() judges the status and reads the error body itself, so it needs refusals as
    // responses too.
    r.statusPolicy = http::StatusPolicy::Below600;
    return runUpload(std::move(r), bucketName + QLatin1Char('/') + path.trimmed(), m_client, m_anonKey);
}

// The token is a snapshot; the client pointer lets runUpload() fetch a current one. The const_cast
// is needed because this method is const while the QPointer is to a non-const client.
StorageClient SupabaseClient::storage() const
{
    const std::optional<Session> session = currentSession();
    return StorageClient(url() + QStringLiteral("/storage/v1"), anonKey(), session ? session->accessToken : QString(),
                         const_cast<SupabaseClient *>(this));
}

} // namespace verta::supabase
