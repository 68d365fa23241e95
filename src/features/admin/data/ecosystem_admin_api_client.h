#pragma once

#include "platform/http/http_client.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

class QNetworkAccessManager;

namespace verta::admin {

// The client of the ecosystem administration API (ECOSYSTEM_API_BASE_URL): news and events are
// listed, read, changed and deleted, and a member's role and authorship are set. Stateless: a
// screen makes one per operation and passes the member's access token to each call (trimmed; a
// blank token sends no Authorization header). Ids go into the path percent-encoded as one segment.
//
// Every status is received and judged here: 2xx is success; any other status raises a
// TransportError (BadResponse) whose message is "HTTP <status> <body as text>". Requests time out
// (connect and receive, defaultTimeouts()), so a hung service ends in a TransportError instead of
// waiting for ever. The list and fetch operations refuse an empty base URL with the StateError
// "ECOSYSTEM_API_BASE_URL не задан" before sending anything; a fetch answer that is no object is
// "Неверный ответ", one without its key "Нет поля <key>".
class EcosystemAdminApiClient {
public:
    // The build's ECOSYSTEM_API_BASE_URL, trimmed; empty when not given. Read afresh at each call.
    static QString baseUrl();
    static http::Timeouts defaultTimeouts();

    // `base` overrides the build's setting (tests); none reads baseUrl() at each call.
    explicit EcosystemAdminApiClient(std::optional<QString> base = std::nullopt,
                                     http::Timeouts timeouts = defaultTimeouts(),
                                     QNetworkAccessManager *manager = nullptr);

    QCoro::Task<QList<QJsonObject>> listNews(QString accessToken) const;
    QCoro::Task<QList<QJsonObject>> listEvents(QString accessToken) const;
    QCoro::Task<QJsonObject> fetchNewsById(QString accessToken, QString id) const;
    QCoro::Task<QJsonObject> fetchEventById(QString accessToken, QString id) const;
    // The body is sent as given (key order kept); the answer object, or an empty one.
    QCoro::Task<QJsonObject> updateNewsAdmin(QString accessToken, QString id, QByteArray jsonBody) const;
    QCoro::Task<QJsonObject> updateEventAdmin(QString accessToken, QString id, QByteArray jsonBody) const;
    // Always sends the query parameter "reason", empty too. The answer ({"emailSent", "emailError"}).
    QCoro::Task<QJsonObject> deleteNews(QString accessToken, QString id, QString reason) const;
    QCoro::Task<void> deleteEvent(QString accessToken, QString id) const;
    // POST "profile-role" {"target_user_id", "role", "is_author"}.
    QCoro::Task<void> setProfileRole(QString accessToken, bool isAuthor, QString role, QString targetUserId) const;

    // The URL of `path` under the base URL ("news", "news/<encoded id>").
    QString urlOf(const QString &path) const;
    static QString encodedId(const QString &id);

private:
    QString base() const;
    void requireBase() const;
    QCoro::Task<http::Response> call(QByteArray method, QString path, QString accessToken, QByteArray body = {},
                                     QList<QPair<QString, QString>> query = {}) const;
    QCoro::Task<QList<QJsonObject>> getList(QString accessToken, QString path, QString key) const;
    QCoro::Task<QJsonObject> getOne(QString accessToken, QString path, QString id, QString key) const;

    std::optional<QString> m_base;
    http::Timeouts m_timeouts;
    http::HttpClient m_http;
};

} // namespace verta::admin
