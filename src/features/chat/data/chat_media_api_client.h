#pragma once

#include "platform/http/http_client.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

class QNetworkAccessManager;

namespace verta::chat {

// The portal's chat media upload: POST "/api/chat/v1/upload", a multipart form of `channel_id`,
// `kind` ("voice", "image" or "file") and `file` (streamed from disk, its length known in
// advance, under the last segment of its path or "upload.bin"), with the member's bearer token.
// The answer object ({storage_key, url, file_size_bytes, mime_type}) is returned as it is.
//
// Errors: a blank token raises AppException "Нет access token." before any request; any status
// but 200, or a 200 whose body is not an object, raises the AppException of the answer's
// `error` code (or "Загрузка: HTTP <status>" without one); failures of the transport (no
// connection, time-outs of 60 s to connect and 120 s between bytes, a file that cannot be read)
// pass unchanged. Cheap to make; the sender makes one per media message.
class ChatMediaApiClient {
public:
    explicit ChatMediaApiClient(QString portalBaseUrl, QNetworkAccessManager *manager = nullptr);
    // With other time-outs than the upload's own (tests).
    ChatMediaApiClient(QString portalBaseUrl, http::Timeouts timeouts, QNetworkAccessManager *manager = nullptr);
    // 60 s to connect, 120 s between bytes.
    static http::Timeouts uploadTimeouts();
    // Over BrakmoorPortalConfig::baseUrl().
    static ChatMediaApiClient fromPortalConfig();

    QCoro::Task<QJsonObject> upload(QString accessToken, QString channelId, QString localPath, QString kind) const;

    // The name the file is sent under: the last segment of the path split at "/" or "\", or
    // "upload.bin" when that is empty.
    static QString uploadFileName(const QString &localPath);
    // The text of a failed upload for an error code ("file_too_large", ..., "HTTP 500").
    static QString errorText(const QString &code);

    const http::HttpClient &http() const { return m_http; }

private:
    http::HttpClient m_http;
};

// The address of a message's file: its media URL trimmed, or "" when it has none.
QString chatMessageMediaUrl(const std::optional<QString> &mediaUrl);

} // namespace verta::chat
