/*
 * Talks to the applications API and turns its answers into JSON objects or into errors with texts
 * for the screen. The public methods are thin: each passes a copy of the HTTP client and its
 * arguments to a coroutine in the unnamed namespace, which sends the request and judges the
 * status. The two member calls validate the token first and add the authorization header, while
 * the participant read goes without one. The calls differ in strictness: loading the form accepts
 * only 200, sending needs a successful status with a JSON object, and the participant list is
 * simply empty for a status other than 200.
 */
#include "features/applications/data/applications_api_client.h"

#include "core/network/site_api_client.h"
#include "platform/errors/errors.h"
#include "platform/json/json_text.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace verta::applications {

namespace {

QString eventPath(const QString &eventId)
{
    return QStringLiteral("/event/") + network::SiteApiClient::pathSegment(eventId);
}

// What follows the status in a failed send: the body's "error" as text when the body is an
// object, else the whole body.
QString sendFailureDetail(const http::Response &response)
{
    const QJsonValue body = response.json();
    if (body.isObject())
        return utils::jsonValueText(body.toObject().value(QStringLiteral("error")));
    return QString::fromUtf8(response.body);
}

// Declared ahead because the coroutines use it before its definition below.
QList<http::Header> authHeaders(const QString &accessToken);

// Parameters are values rather than references, because the frame lives on after the calling
// method has returned.
QCoro::Task<QJsonObject> readEvent(http::HttpClient http, QString token, QString eventId)
{
    // Inside the task, so that a blank token fails the task rather than the call.
    const QString valid = co_await supabase::validMemberToken(std::move(token));
    QList<http::Header> headers = authHeaders(valid);
    http::Request request;
    request.method = "GET";
    request.path = eventPath(eventId);
    request.headers = std::move(headers);
    auto sending = http.send(std::move(request));
    const http::Response response = co_await std::move(sending);
    const int status = response.status;
    // Only 200 counts here; another success status, such as 204, ends in the general error at the
    // bottom.
    if (status == 200) {
        const QJsonValue body = response.json();
        if (!body.isObject())
            throw AppException(QStringLiteral("Ошибка загрузки мероприятия: HTTP %1").arg(status));
        const QJsonValue event = body.toObject().value(QStringLiteral("event"));
        // A 200 answer without an "event" object is an error of its own, so the form is not built
        // from an empty object.
        if (!event.isObject())
            throw AppException(QStringLiteral("Некорректный ответ BFF (нет event)."));
        co_return event.toObject();
    }
    // The specific statuses come before the general error so that a refused or unavailable event
    // gets its own text.
    if (status == 401 || status == 403)
        throw AppException(QStringLiteral("Доступ к заявкам отклонён (HTTP %1).").arg(status));
    if (status == 404)
        throw AppException(QStringLiteral("Мероприятие недоступно для заявки."));
    throw AppException(QStringLiteral("Ошибка загрузки мероприятия: HTTP %1").arg(status));
}

QCoro::Task<QJsonObject> sendApplication(http::HttpClient http, QString token, QString idempotencyKey, QByteArray body)
{
    const QString valid = co_await supabase::validMemberToken(std::move(token));
    QList<http::Header> headers = authHeaders(valid);
    // Without a key the header is left out altogether rather than sent empty.
    if (!idempotencyKey.isEmpty())
        headers.append(http::Header{"Idempotency-Key", idempotencyKey.toUtf8()});
    http::Request request;
    request.method = "POST";
    // The base URL is itself the endpoint for sending, so nothing is added to it.
    request.path = QString();
    request.headers = std::move(headers);
    request.contentType = "application/json";
    request.body = std::move(body);
    auto sending = http.send(std::move(request));
    const http::Response response = co_await std::move(sending);
    // An empty body is kept from the parser and treated as a failure even with a success status,
    // since the caller is owed the answer object. A JSON answer that is not an object, such as a
    // list, also falls through to the error below.
    if (network::SiteApiClient::isSuccess(response) && !response.body.trimmed().isEmpty()) {
        // A body that is not JSON fails with the parser's own error.
        const QJsonValue decoded = response.decodedJson();
        if (decoded.isObject())
            co_return decoded.toObject();
    }
    // The status is filled in first and the server's text last, so a "%1" or "%2" inside that text
    // is not replaced.
    throw AppException(QStringLiteral("Не удалось отправить заявку: HTTP %1 %2")
                           .arg(response.status)
                           .arg(sendFailureDetail(response)));
}

QCoro::Task<QList<QJsonObject>> readParticipants(http::HttpClient http, QString eventId)
{
    http::Request request;
    request.method = "GET";
    request.path = eventPath(eventId) + QStringLiteral("/participants");
    auto sending = http.send(std::move(request));
    const http::Response response = co_await std::move(sending);
    QList<QJsonObject> rows;
    // The list is treated as optional: a 404 or 500 gives no rows instead of an error. Transport
    // failures still pass through from the await above.
    if (response.status != 200)
        co_return rows;
    const QJsonValue body = response.json();
    const QJsonValue list = body.isObject() ? body.toObject().value(QStringLiteral("participants")) : QJsonValue();
    if (!list.isArray())
        co_return rows;
    for (const QJsonValue &element : list.toArray()) {
        // One malformed element fails the whole read, and rows gathered before it are discarded,
        // so the caller does not get a partial list.
        if (!element.isObject())
            throw AppException(QStringLiteral("Некорректный участник в ответе: %1").arg(utils::jsonValueText(element)));
        rows.append(element.toObject());
    }
    co_return rows;
}

QList<http::Header> authHeaders(const QString &accessToken)
{
    return applicationsAuthHeaders(accessToken);
}

} // namespace

QList<http::Header> applicationsAuthHeaders(const QString &accessToken)
{
    // Trimming comes before the check, so a token of spaces counts as signed out and stray
    // whitespace does not reach the header.
    const QString token = accessToken.trimmed();
    if (token.isEmpty())
        throw AppException(QStringLiteral("Войдите в приложение."));
    return {http::Header{"Authorization", "Bearer " + token.toUtf8()}};
}

http::HttpClient ApplicationsApiClient::createDio(QString baseUrl, ApplicationsTimeouts timeouts,
                                                  QNetworkAccessManager *manager)
{
    // Paths such as "/event/..." begin with their own slash, so one left here would be doubled.
    if (baseUrl.endsWith(QLatin1Char('/')))
        baseUrl.chop(1);
    http::ClientOptions options;
    options.baseUrl = baseUrl;
    options.timeouts.connect = timeouts.connect;
    options.timeouts.receive = timeouts.receive;
    // readEvent() and the others branch on codes such as 401 and 404 themselves, so those answers
    // must arrive as responses and not as errors.
    options.statusPolicy = http::StatusPolicy::Below600;
    return http::HttpClient(options, manager);
}

ApplicationsApiClient::ApplicationsApiClient(const QString &baseUrl, ApplicationsTimeouts timeouts,
                                             QNetworkAccessManager *manager)
    : m_http(createDio(baseUrl, timeouts, manager))
{
}

QCoro::Task<QJsonObject> ApplicationsApiClient::getEventForApplication(QString accessToken, QString eventId) const
{
    return readEvent(m_http, std::move(accessToken), std::move(eventId));
}

// The body is serialised during the call, before the task starts. The status goes out as given,
// without a check against known values, and "attached_docs" is an empty list each time.
QCoro::Task<QJsonObject> ApplicationsApiClient::createApplication(QString accessToken, QString eventId,
                                                                  QJsonObject formData, QString status,
                                                                  QString idempotencyKey) const
{
    const QJsonObject request{{QStringLiteral("event_id"), eventId},
                              {QStringLiteral("form_data"), formData},
                              {QStringLiteral("status"), status},
                              {QStringLiteral("attached_docs"), QJsonArray()}};
    return sendApplication(m_http, std::move(accessToken), std::move(idempotencyKey),
                           QJsonDocument(request).toJson(QJsonDocument::Compact));
}

// Needs no access token, so it can be called for a visitor who is not signed in.
QCoro::Task<QList<QJsonObject>> ApplicationsApiClient::getEventParticipantsPublic(QString eventId) const
{
    return readParticipants(m_http, std::move(eventId));
}

} // namespace verta::applications
