#pragma once

#include "core/network/site_api_client.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace verta::analytics {

struct AnalyticsTimeouts {
    std::chrono::milliseconds connect{std::chrono::seconds(12)};
    std::chrono::milliseconds receive{std::chrono::seconds(12)};
};

// The access token of the signed-in member, or empty text when nobody is signed in.
using AccessTokenSource = std::function<QString()>;
// The hosted back end's current session (empty while it is not initialised or signed out).
QString currentAccessToken();

// Sends usage events to the site API: POST "/api/analytics/v1/events" with
// {"event_name", "properties", "source": "verta"}, carrying "Authorization: Bearer <token>" only
// while a member is signed in. The answer is ignored, whatever its status, and every failure is
// swallowed: a usage event never disturbs its caller.
class AnalyticsEventsClient {
public:
    static const QString kSource; // "verta"

    explicit AnalyticsEventsClient(QString siteApiBaseUrl, AnalyticsTimeouts timeouts = {},
                                   AccessTokenSource accessToken = currentAccessToken,
                                   QNetworkAccessManager *manager = nullptr);

    // Sends the event; completes when the answer (or the failure) is in and never fails.
    // Callers do not wait for it: `client.track(...)` may be dropped unawaited, as
    // trackInBackground() does.
    QCoro::Task<void> track(QString eventName, QJsonObject properties = {}) const;
    void trackInBackground(QString eventName, QJsonObject properties = {}) const;

    const network::SiteApiClient &client() const { return m_client; }

private:
    network::SiteApiClient m_client;
    AccessTokenSource m_accessToken;
};

// None while the site API's base URL is empty (no event is sent then).
extern const state::Provider<std::shared_ptr<const AnalyticsEventsClient>> analyticsEventsClientProvider;

} // namespace verta::analytics
