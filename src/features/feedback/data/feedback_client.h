#pragma once

#include "platform/http/http_client.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace verta::feedback {

// A feedback item as the portal sends it: "id", "message", "status", "admin_reply" (null until
// the organisers answer), "created_at".
using FeedbackItem = QJsonObject;

// The member's feedback channel on the portal's site API, with the member's bearer token:
// GET "/api/feedback" (the member's own items) and POST "/api/feedback" {"message"}. A status
// outside 200..299 raises the HTTP client's TransportError (BadResponse with the status), as do
// connection failures and the time-outs: 25 seconds to connect, 45 seconds without a byte of the
// answer, so a send that hangs ends with an error instead of holding the form busy forever.
class FeedbackClient {
public:
    static const QString kPath; // "/api/feedback"

    explicit FeedbackClient(QString portalBaseUrl, http::Timeouts timeouts = defaultTimeouts(),
                            QNetworkAccessManager *manager = nullptr);
    static http::Timeouts defaultTimeouts();

    // The member's items in the server's order; none when the answer is no object whose "items"
    // is a list of objects.
    QCoro::Task<std::optional<QList<FeedbackItem>>> listMine(QString accessToken) const;
    // Sends {"message": message} as given (the screen trims and checks it).
    QCoro::Task<void> send(QString accessToken, QString message) const;

    const http::HttpClient &http() const { return m_http; }

private:
    http::HttpClient m_http;
};

// The client on the portal's base URL of this build.
extern const state::Provider<std::shared_ptr<const FeedbackClient>> feedbackClientProvider;

} // namespace verta::feedback
