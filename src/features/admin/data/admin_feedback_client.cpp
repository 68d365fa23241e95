#include "features/admin/data/admin_feedback_client.h"

#include "platform/supabase/supabase_client_provider.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace verta::admin {

namespace {

QString withoutTrailingSlashes(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QByteArray jsonText(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

const QString AdminFeedbackClient::kPath = QStringLiteral("/api/admin/feedback");

AdminFeedbackClient::AdminFeedbackClient(QString portalBaseUrl, http::Timeouts timeouts, QNetworkAccessManager *manager)
    : m_http(
        http::ClientOptions{
            withoutTrailingSlashes(std::move(portalBaseUrl)), timeouts, http::StatusPolicy::Success2xx, {}},
        manager)
{
}

http::Timeouts AdminFeedbackClient::defaultTimeouts()
{
    using namespace std::chrono_literals;
    return http::Timeouts{15s, 30s, 30s};
}

QCoro::Task<std::optional<QList<QJsonObject>>> AdminFeedbackClient::list(QString accessToken) const
{
    const http::HttpClient client = m_http; // copied before the wait: this client may be gone after it
    const QString token = co_await supabase::validMemberToken(std::move(accessToken));
    http::Request get;
    get.path = kPath;
    get.bearerToken = token;
    auto sending = client.send(std::move(get));
    const http::Response response = co_await std::move(sending);
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    const QJsonValue items = doc.isObject() ? doc.object().value(QStringLiteral("items")) : QJsonValue();
    if (!items.isArray())
        co_return std::nullopt;
    QList<QJsonObject> rows;
    for (const QJsonValue &v : items.toArray()) {
        if (!v.isObject())
            co_return std::nullopt;
        rows.append(v.toObject());
    }
    co_return rows;
}

QCoro::Task<void> AdminFeedbackClient::reply(QString accessToken, QJsonValue id, QString reply) const
{
    const http::HttpClient client = m_http; // copied before the wait: this client may be gone after it
    const QString token = co_await supabase::validMemberToken(std::move(accessToken));
    http::Request patch;
    patch.method = "PATCH";
    patch.path = kPath;
    patch.bearerToken = token;
    patch.contentType = "application/json";
    patch.body = "{\"id\":" + jsonText(id) + ",\"admin_reply\":" + jsonText(reply) + ",\"status\":\"answered\"}";
    auto sending = client.send(std::move(patch));
    co_await std::move(sending);
}

} // namespace verta::admin
