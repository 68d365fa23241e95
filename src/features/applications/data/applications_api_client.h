#pragma once

#include "platform/http/http_client.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <chrono>

class QNetworkAccessManager;

namespace verta::applications {

struct ApplicationsTimeouts {
    std::chrono::milliseconds connect{std::chrono::seconds(25)};
    std::chrono::milliseconds receive{std::chrono::seconds(45)};
};

// The portal's applications API: an event's application form, sending an application or a draft,
// and an event's public participant list. Every status below 600 reaches the operations, which
// judge it; their failures are AppException with the texts the screens show. Member calls carry
// "Authorization: Bearer <token>"; a blank token raises AppException "Войдите в приложение." and
// nothing is sent. Failures of the transport itself (time-outs, no connection) pass through as
// TransportError. Cheap to copy; holds only its HTTP client.
class ApplicationsApiClient {
public:
    explicit ApplicationsApiClient(const QString &baseUrl, ApplicationsTimeouts timeouts = {},
                                   QNetworkAccessManager *manager = nullptr);

    // The HTTP client on `baseUrl` (one trailing "/" removed), with the API's time-outs and the
    // site API's status rule.
    static http::HttpClient createDio(QString baseUrl, ApplicationsTimeouts timeouts = {},
                                      QNetworkAccessManager *manager = nullptr);

    // The "event" object of GET /event/<id>.
    QCoro::Task<QJsonObject> getEventForApplication(QString accessToken, QString eventId) const;
    // POST to the base URL: {"event_id", "form_data", "status", "attached_docs": []}. The answer
    // object is returned whole. `idempotencyKey`, when not empty, goes as "Idempotency-Key": the
    // server answers a repeat of the same key with the first answer instead of a second application.
    QCoro::Task<QJsonObject> createApplication(QString accessToken, QString eventId, QJsonObject formData,
                                               QString status, QString idempotencyKey = {}) const;
    // The "participants" of GET /event/<id>/participants, sent without a token; an empty list for
    // any other answer. An element that is not an object fails the read.
    QCoro::Task<QList<QJsonObject>> getEventParticipantsPublic(QString eventId) const;

    const http::HttpClient &http() const { return m_http; }

private:
    http::HttpClient m_http;
};

// The header map of a member call: "Authorization: Bearer <trimmed token>"; a blank token raises
// AppException "Войдите в приложение.".
QList<http::Header> applicationsAuthHeaders(const QString &accessToken);

} // namespace verta::applications
