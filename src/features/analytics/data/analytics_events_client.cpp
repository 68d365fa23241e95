/*
 * Builds usage events and posts them to the site API without letting a failure reach the caller.
 * track() reads the token and assembles the request straight away, then hands both to the
 * sendEvent() coroutine, which does the waiting. trackInBackground() goes the same way but drops
 * the task. The provider builds the client on the watched base URL, with the default time-outs and
 * token source.
 */
#include "features/analytics/data/analytics_events_client.h"

#include "core/network/network_providers.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QJsonDocument>

namespace verta::analytics {

const QString AnalyticsEventsClient::kSource = QStringLiteral("verta");

namespace {

network::SiteApiOptions analyticsOptions(QString base, const AnalyticsTimeouts &t)
{
    network::SiteApiOptions o;
    o.portalBaseUrl = std::move(base);
    o.connectTimeout = t.connect;
    o.receiveTimeout = t.receive;
    return o;
}

// Takes everything by value, so the coroutine frame owns its own copies and does not depend on the
// AnalyticsEventsClient that started it.
QCoro::Task<void> sendEvent(network::SiteApiClient client, http::Request request, QString token)
{
    try {
        QCoro::Task<http::Response> pending = client.callWithOptionalToken(std::move(request), std::move(token));
        co_await std::move(pending);
    } catch (...) {
        // Usage events are best effort: a failure is nobody's concern.
    }
}

} // namespace

QString currentAccessToken()
{
    // The client is checked before its session is asked for, so an uninitialised back end gives
    // the same empty text as a signed-out member.
    if (!supabase::supabaseClient())
        return QString();
    const auto session = supabase::supabaseClient()->currentSession();
    return session ? session->accessToken.trimmed() : QString();
}

AnalyticsEventsClient::AnalyticsEventsClient(QString siteApiBaseUrl, AnalyticsTimeouts timeouts,
                                             AccessTokenSource accessToken, QNetworkAccessManager *manager)
    : m_client(analyticsOptions(std::move(siteApiBaseUrl), timeouts), manager), m_accessToken(std::move(accessToken))
{
}

// Not a coroutine itself: the token is read during the call, so a sign-out right afterwards does
// not change what this event carries.
QCoro::Task<void> AnalyticsEventsClient::track(QString eventName, QJsonObject properties) const
{
    QString token;
    try {
        // An empty std::function is allowed and leaves the token empty, as for a signed-out
        // member.
        if (m_accessToken)
            token = m_accessToken().trimmed();
    } catch (...) {
        token.clear(); // no readable session: the event goes without a token
    }
    http::Request request;
    request.method = "POST";
    request.path = QStringLiteral("/api/analytics/v1/events");
    request.contentType = "application/json";
    const QJsonObject body{{QStringLiteral("event_name"), eventName},
                           {QStringLiteral("properties"), properties},
                           {QStringLiteral("source"), kSource}};
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return sendEvent(m_client, std::move(request), std::move(token));
}

void AnalyticsEventsClient::trackInBackground(QString eventName, QJsonObject properties) const
{
    // The request runs on: a coroutine outlives its dropped task and frees itself at its end,
    // and sendEvent() lets no failure out.
    QCoro::Task<void> running = track(std::move(eventName), std::move(properties));
    Q_UNUSED(running);
}

const state::Provider<std::shared_ptr<const AnalyticsEventsClient>> analyticsEventsClientProvider{
    QStringLiteral("analyticsEventsClientProvider"),
    [](state::Ref ref) -> std::shared_ptr<const AnalyticsEventsClient> {
        const QString base = ref.watch(network::siteApiBaseUrlProvider);
        // Callers have to check for null before tracking.
        if (base.isEmpty())
            return nullptr;
        return std::make_shared<const AnalyticsEventsClient>(base);
    }};

} // namespace verta::analytics
