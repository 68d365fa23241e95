#pragma once

#include "platform/http/http_client.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

class QNetworkAccessManager;

namespace verta::admin {

// The organisers' side of the members' feedback on the portal's site API, with the member's
// bearer token: GET "/api/admin/feedback" (every item) and PATCH "/api/admin/feedback"
// {"id", "admin_reply", "status"}. A status outside 200..299 raises the HTTP client's
// TransportError (BadResponse), as do connection failures and the time-outs (defaultTimeouts()),
// so a hung portal ends the spinner with an error instead of holding it for ever.
class AdminFeedbackClient {
public:
    static const QString kPath; // "/api/admin/feedback"

    explicit AdminFeedbackClient(QString portalBaseUrl, http::Timeouts timeouts = defaultTimeouts(),
                                 QNetworkAccessManager *manager = nullptr);
    static http::Timeouts defaultTimeouts();

    // The items in the portal's order; none when the answer is no object whose "items" is a list
    // of objects only.
    QCoro::Task<std::optional<QList<QJsonObject>>> list(QString accessToken) const;
    // Answers item `id` (sent back as received): {"id", "admin_reply": reply, "status": "answered"}.
    QCoro::Task<void> reply(QString accessToken, QJsonValue id, QString reply) const;

private:
    http::HttpClient m_http;
};

} // namespace verta::admin
