/*
 * Uploads one chat attachment to the portal as a multipart form and turns the reply into either
 * the answer's JSON object or an AppException with a text for the member. The constructors build
 * the HTTP client through makeHttp; upload passes a copy of it to a free coroutine, which obtains
 * a usable token, sends the form and judges the status itself. The file name and the error text
 * come from static helpers that need no client. chatMessageMediaUrl stands apart from the upload
 * and serves the message list model.
 */
#include "features/chat/data/chat_media_api_client.h"

#include "core/config/brakmoor_portal_config.h"
#include "core/network/site_api_client.h"
#include "platform/errors/errors.h"
#include "platform/json/json_text.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QRegularExpression>
#include <chrono>

namespace verta::chat {

using namespace std::chrono_literals;

namespace {
http::HttpClient makeHttp(const QString &base, http::Timeouts timeouts, QNetworkAccessManager *manager)
{
    http::ClientOptions options;
    // The request path starts with a slash, so a base that kept its own would give a double one.
    options.baseUrl = network::SiteApiClient::withoutTrailingSlashes(base.trimmed());
    options.timeouts = timeouts;
    // Answers such as 413 or 500 have to come back as ordinary responses, because runUpload reads
    // the error code from their body.
    options.statusPolicy = http::StatusPolicy::Below600;
    return http::HttpClient(options, manager);
}

// A free coroutine that takes its arguments by value: the ChatMediaApiClient may be gone before
// the reply arrives, and nothing here refers to it.
QCoro::Task<QJsonObject> runUpload(http::HttpClient client, QString accessToken, QString channelId, QString localPath,
                                   QString kind)
{
    const QString token = co_await supabase::validMemberToken(std::move(accessToken));
    if (token.isEmpty())
        throw AppException(QStringLiteral("Нет access token."));
    QList<http::MultipartPart> parts(3);
    parts[0].name = QStringLiteral("channel_id");
    parts[0].data = channelId.toUtf8();
    parts[1].name = QStringLiteral("kind");
    parts[1].data = kind.toUtf8();
    parts[2].name = QStringLiteral("file");
    parts[2].fileName = ChatMediaApiClient::uploadFileName(localPath);
    parts[2].filePath = localPath;
    http::Request extra;
    extra.bearerToken = token;
    auto sending = client.postMultipart(QStringLiteral("/api/chat/v1/upload"), parts, extra);
    const http::Response response = co_await std::move(sending);
    const QJsonValue body = response.json();
    // A 200 with a body that is no object, such as an array, falls through and ends as "Загрузка:
    // HTTP 200".
    if (response.status == 200 && body.isObject())
        co_return body.toObject();
    QString code;
    if (body.isObject() && body.toObject().contains(QLatin1String("error")))
        code = utils::jsonValueText(body.toObject().value(QLatin1String("error")));
    else
        code = QStringLiteral("HTTP ") + QString::number(response.status);
    throw AppException(ChatMediaApiClient::errorText(code));
}
} // namespace

ChatMediaApiClient::ChatMediaApiClient(QString portalBaseUrl, QNetworkAccessManager *manager)
    : m_http(makeHttp(portalBaseUrl, uploadTimeouts(), manager))
{
}

ChatMediaApiClient::ChatMediaApiClient(QString portalBaseUrl, http::Timeouts timeouts, QNetworkAccessManager *manager)
    : m_http(makeHttp(portalBaseUrl, timeouts, manager))
{
}

http::Timeouts ChatMediaApiClient::uploadTimeouts()
{
    http::Timeouts t;
    t.connect = 60s;
    t.receive = 120s;
    return t;
}

ChatMediaApiClient ChatMediaApiClient::fromPortalConfig()
{
    return ChatMediaApiClient(config::BrakmoorPortalConfig::baseUrl());
}

QCoro::Task<QJsonObject> ChatMediaApiClient::upload(QString accessToken, QString channelId, QString localPath,
                                                    QString kind) const
{
    return runUpload(m_http, std::move(accessToken), std::move(channelId), std::move(localPath), std::move(kind));
}

QString ChatMediaApiClient::uploadFileName(const QString &localPath)
{
    // Both separators are split on whatever the platform, so "C:\tmp\a.png" gives "a.png"; "/tmp/"
    // has an empty last part and gives "upload.bin".
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QString last = localPath.split(separators).constLast();
    return last.isEmpty() ? QStringLiteral("upload.bin") : last;
}

QString ChatMediaApiClient::errorText(const QString &code)
{
    if (code == u"file_too_large")
        return QStringLiteral("Файл слишком большой для этого типа сообщения.");
    if (code == u"daily_quota_exceeded")
        return QStringLiteral("Дневной лимит загрузок (100 МБ) исчерпан. Попробуйте завтра.");
    if (code == u"rate_limit_hourly")
        return QStringLiteral("Слишком много вложений за час. Подождите немного.");
    return QStringLiteral("Загрузка: ") + code;
}

QString chatMessageMediaUrl(const std::optional<QString> &mediaUrl)
{
    if (!mediaUrl)
        return {};
    return mediaUrl->trimmed();
}

} // namespace verta::chat
