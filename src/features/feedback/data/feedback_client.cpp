/*
 * Lists the member's feedback and sends new messages through one HTTP client set up to accept only
 * success statuses. Both operations first obtain a valid token, then send, so a failure at either
 * step reaches the caller as an exception. An answer that arrives but has the wrong shape is
 * reported differently, as no list at all.
 */
#include "features/feedback/data/feedback_client.h"

#include "core/config/brakmoor_portal_config.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace verta::feedback {

using namespace std::chrono_literals;

const QString FeedbackClient::kPath = QStringLiteral("/api/feedback");

namespace {

// Since kPath begins with a slash, the base must not end with one: "host//" becomes "host", and
// text made only of slashes becomes empty.
QString withoutTrailingSlashes(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// Requests are started in a statement of their own, then awaited (g++ 12, see directus_client.cpp).
QCoro::Task<std::optional<QList<FeedbackItem>>> listFrom(http::HttpClient client, QString token)
{
    http::Request request;
    request.method = "GET";
    request.path = FeedbackClient::kPath;
    // Awaited before the request is sent, so the bearer token is the one validMemberToken hands
    // back, not necessarily the one passed in.
    request.bearerToken = co_await supabase::validMemberToken(std::move(token));
    QCoro::Task<http::Response> pending = client.send(std::move(request));
    const http::Response response = co_await std::move(pending);
    const QJsonValue body = response.json();
    if (!body.isObject())
        co_return std::nullopt;
    const QJsonValue items = body.toObject().value(QStringLiteral("items"));
    if (!items.isArray())
        co_return std::nullopt;
    QList<FeedbackItem> out;
    for (const QJsonValue &item : items.toArray()) {
        // One element that is no object rejects the whole list instead of being skipped. An empty
        // "items" array is still a valid answer and gives an empty list, which callers can tell
        // from none.
        if (!item.isObject())
            co_return std::nullopt;
        out.append(item.toObject());
    }
    co_return out;
}

QCoro::Task<void> sendFrom(http::HttpClient client, QString token, QString message)
{
    http::Request request;
    request.method = "POST";
    request.path = FeedbackClient::kPath;
    request.bearerToken = co_await supabase::validMemberToken(std::move(token));
    request.contentType = "application/json";
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("message"), message}}).toJson(QJsonDocument::Compact);
    QCoro::Task<http::Response> pending = client.send(std::move(request));
    // The response is dropped: returning without an exception is the only sign of success.
    co_await std::move(pending);
}

} // namespace

// Blanks are trimmed before the slashes are cut; in the other order "host/ " would keep its slash.
FeedbackClient::FeedbackClient(QString portalBaseUrl, http::Timeouts timeouts, QNetworkAccessManager *manager)
    : m_http(
        http::ClientOptions{
            withoutTrailingSlashes(std::move(portalBaseUrl).trimmed()), timeouts, http::StatusPolicy::Success2xx, {}},
        manager)
{
}

http::Timeouts FeedbackClient::defaultTimeouts()
{
    return http::Timeouts{25s, 45s, 0ms};
}

QCoro::Task<std::optional<QList<FeedbackItem>>> FeedbackClient::listMine(QString accessToken) const
{
    return listFrom(m_http, std::move(accessToken));
}

QCoro::Task<void> FeedbackClient::send(QString accessToken, QString message) const
{
    return sendFrom(m_http, std::move(accessToken), std::move(message));
}

// Nothing is watched, so no other provider's change rebuilds this client.
const state::Provider<std::shared_ptr<const FeedbackClient>> feedbackClientProvider{
    QStringLiteral("feedbackClientProvider"),
    [](state::Ref) { return std::make_shared<const FeedbackClient>(config::BrakmoorPortalConfig::baseUrl()); }};

} // namespace verta::feedback
