#include "features/admin/data/ecosystem_admin_api_client.h"

#include "platform/appinfo/build_settings_provider.h"

#include "config/build_settings.h"
#include "platform/errors/errors.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace verta::admin {

namespace {

// The answer body as text for an error message: the decoded JSON written compactly, else the
// body as it came.
QString bodyText(const http::Response &response)
{
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (doc.isObject() || doc.isArray())
        return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
    const QString raw = QString::fromUtf8(response.body).trimmed();
    return raw.isEmpty() ? QStringLiteral("null") : raw;
}

QJsonObject objectOrEmpty(const http::Response &response)
{
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    return doc.isObject() ? doc.object() : QJsonObject();
}

} // namespace

QString EcosystemAdminApiClient::baseUrl()
{
    return appinfo::buildSettings().ecosystemApiBaseUrl.trimmed();
}

http::Timeouts EcosystemAdminApiClient::defaultTimeouts()
{
    using namespace std::chrono_literals;
    return http::Timeouts{15s, 30s, 30s};
}

EcosystemAdminApiClient::EcosystemAdminApiClient(std::optional<QString> base, http::Timeouts timeouts,
                                                 QNetworkAccessManager *manager)
    : m_base(std::move(base)), m_timeouts(timeouts),
      m_http(http::ClientOptions{QString(), timeouts, http::StatusPolicy::Below600, {}}, manager)
{
}

QString EcosystemAdminApiClient::base() const
{
    return m_base ? m_base->trimmed() : baseUrl();
}

void EcosystemAdminApiClient::requireBase() const
{
    if (base().isEmpty())
        throw StateError(QStringLiteral("ECOSYSTEM_API_BASE_URL не задан"));
}

QString EcosystemAdminApiClient::encodedId(const QString &id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString EcosystemAdminApiClient::urlOf(const QString &path) const
{
    const QString b = base();
    return b.endsWith(QLatin1Char('/')) ? b + path : b + QLatin1Char('/') + path;
}

QCoro::Task<http::Response> EcosystemAdminApiClient::call(QByteArray method, QString path, QString accessToken,
                                                          QByteArray body, QList<QPair<QString, QString>> query) const
{
    http::Request request;
    request.method = method;
    request.path = urlOf(path);
    request.query = std::move(query);
    request.headers.append(http::Header{"Accept", "application/json"});
    if (!body.isEmpty()) {
        request.body = body;
        request.contentType = "application/json";
    }
    const http::HttpClient client = m_http; // copied before the wait: this client may be gone after it
    request.bearerToken = co_await supabase::validMemberToken(std::move(accessToken));
    auto sending = client.send(std::move(request));
    http::Response response = co_await std::move(sending);
    if (response.status < 200 || response.status > 299) {
        throw TransportError(TransportError::Kind::BadResponse,
                             QStringLiteral("HTTP %1 %2").arg(response.status).arg(bodyText(response)), response.status,
                             response.body, response.url.toString());
    }
    co_return response;
}

QCoro::Task<QList<QJsonObject>> EcosystemAdminApiClient::getList(QString accessToken, QString path, QString key) const
{
    requireBase();
    auto calling = call("GET", path, accessToken);
    const http::Response response = co_await std::move(calling);
    QList<QJsonObject> rows;
    const QJsonValue list = objectOrEmpty(response).value(key);
    if (list.isArray()) {
        for (const QJsonValue &v : list.toArray()) {
            if (v.isObject())
                rows.append(v.toObject());
        }
    }
    co_return rows;
}

QCoro::Task<QJsonObject> EcosystemAdminApiClient::getOne(QString accessToken, QString path, QString id,
                                                         QString key) const
{
    requireBase();
    auto calling = call("GET", path + QLatin1Char('/') + encodedId(id), accessToken);
    const http::Response response = co_await std::move(calling);
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (!doc.isObject())
        throw StateError(QStringLiteral("Неверный ответ"));
    const QJsonValue item = doc.object().value(key);
    if (!item.isObject())
        throw StateError(QStringLiteral("Нет поля ") + key);
    co_return item.toObject();
}

QCoro::Task<QList<QJsonObject>> EcosystemAdminApiClient::listNews(QString accessToken) const
{
    return getList(std::move(accessToken), QStringLiteral("news"), QStringLiteral("news"));
}

QCoro::Task<QList<QJsonObject>> EcosystemAdminApiClient::listEvents(QString accessToken) const
{
    return getList(std::move(accessToken), QStringLiteral("events"), QStringLiteral("events"));
}

QCoro::Task<QJsonObject> EcosystemAdminApiClient::fetchNewsById(QString accessToken, QString id) const
{
    return getOne(std::move(accessToken), QStringLiteral("news"), std::move(id), QStringLiteral("news"));
}

QCoro::Task<QJsonObject> EcosystemAdminApiClient::fetchEventById(QString accessToken, QString id) const
{
    return getOne(std::move(accessToken), QStringLiteral("events"), std::move(id), QStringLiteral("event"));
}

QCoro::Task<QJsonObject> EcosystemAdminApiClient::updateNewsAdmin(QString accessToken, QString id,
                                                                  QByteArray jsonBody) const
{
    auto calling = call("PUT", QStringLiteral("news/") + encodedId(id), accessToken, jsonBody);
    const http::Response response = co_await std::move(calling);
    co_return objectOrEmpty(response);
}

QCoro::Task<QJsonObject> EcosystemAdminApiClient::updateEventAdmin(QString accessToken, QString id,
                                                                   QByteArray jsonBody) const
{
    auto calling = call("PUT", QStringLiteral("events/") + encodedId(id), accessToken, jsonBody);
    const http::Response response = co_await std::move(calling);
    co_return objectOrEmpty(response);
}

QCoro::Task<QJsonObject> EcosystemAdminApiClient::deleteNews(QString accessToken, QString id, QString reason) const
{
    auto calling =
        call("DELETE", QStringLiteral("news/") + encodedId(id), accessToken, {}, {{QStringLiteral("reason"), reason}});
    const http::Response response = co_await std::move(calling);
    co_return objectOrEmpty(response);
}

QCoro::Task<void> EcosystemAdminApiClient::deleteEvent(QString accessToken, QString id) const
{
    auto calling = call("DELETE", QStringLiteral("events/") + encodedId(id), accessToken);
    co_await std::move(calling);
}

QCoro::Task<void> EcosystemAdminApiClient::setProfileRole(QString accessToken, bool isAuthor, QString role,
                                                          QString targetUserId) const
{
    QByteArray body("{\"target_user_id\":");
    body += QJsonDocument(QJsonArray{targetUserId}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    body += ",\"role\":" + QJsonDocument(QJsonArray{role}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    body += QByteArray(",\"is_author\":") + (isAuthor ? "true" : "false") + "}";
    auto calling = call("POST", QStringLiteral("profile-role"), accessToken, body);
    co_await std::move(calling);
}

} // namespace verta::admin
