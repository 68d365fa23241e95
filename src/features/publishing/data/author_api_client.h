#pragma once

#include "core/network/site_api_client.h"
#include "platform/http/http_client.h"
#include "platform/state/provider_container.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace verta::publishing {

// An uploaded author file: its id (never empty) and its public address, when the portal gave one.
struct AuthorUploadResult {
    QString id;
    std::optional<QString> publicUrl;
    bool operator==(const AuthorUploadResult &) const = default;
};

// What the news composer saves. The creation and update bodies differ in their keys (see
// createBody() and updateBody()); both keep the portal's key order.
struct AuthorNewsFields {
    QString title;
    QString excerpt;
    QString content;             // Markdown
    QString category;            // comma-separated slugs; empty for none
    std::optional<qint64> event; // the linked event's id
    bool isMarathonNews = false;
    QString status = QStringLiteral("draft"); // "draft" or "published"
    std::optional<QString> image;             // the cover's file id
    bool publishToDzen = false;

    // title, excerpt, content, category (left out when empty), event (left out when none),
    // is_marathon_news, status, image (left out when none or blank), publish_to_dzen.
    QByteArray createBody() const;
    // id, title, excerpt, content, category (null when empty), events (the event or null),
    // is_marathon_news, status, image (left out when none or blank), date, publish_to_dzen.
    QByteArray updateBody(qint64 id, const QString &date) const;
};

// What the event composer saves (its readers are the event screens).
struct AuthorEventFields {
    QString title;
    QString description; // Markdown
    QString location;
    QString dateFrom;
    QString dateTo;
    bool isFeatured = false;
    QString status = QStringLiteral("draft");
    QJsonArray gallery; // file ids as the server gave them (numbers stay numbers), always sent
    bool showOnBrakmoor = false;
    bool showOnDravon = false;
    bool showOnUlvenar = false;
    std::optional<QString> logo;    // left out when none or blank
    bool skipAutoNews = false;      // creation only
    QStringList notificationEmails; // left out when empty

    QByteArray createBody() const;
    // `id` first, then the creation keys without skip_auto_news.
    QByteArray updateBody(qint64 id) const;
};

// The client of the portal's author endpoints ("/api/author/..."), through which authors and
// portal administrators list, read, create and update their news and events, upload files and
// queue news for social networks. Stateless around one HTTP client on the portal's base URL
// (connect time-out 25 s, receive 45 s, every status below 600 handed to the operation).
//
// Every operation takes the member's access token and sends it as a bearer header with
// "Accept: application/json"; a token that is blank raises AppException
// "Войдите в приложение, чтобы публиковать материалы." before anything is sent. A status outside
// 200..299 raises AppException "Запрос к серверу публикации: HTTP <status> <error>" (uploads:
// "Загрузка файла: HTTP ..."); a 2xx answer whose text is not JSON raises the decoder's
// TransportError, one that is not an object a StateError; transport failures pass unchanged.
// Cheap to copy; each screen makes one for the operation at hand.
class AuthorApiClient {
public:
    static const QString kSignInPrompt;

    explicit AuthorApiClient(QString portalBaseUrl, QNetworkAccessManager *manager = nullptr);

    // The HTTP client of the author endpoints on `portalBaseUrl` (trailing "/" removed).
    static http::HttpClient createDio(const QString &portalBaseUrl, QNetworkAccessManager *manager = nullptr);

    QCoro::Task<QList<QJsonObject>> listNews(QString token) const;
    QCoro::Task<QList<QJsonObject>> listEvents(QString token) const;
    QCoro::Task<QJsonObject> getNewsById(QString token, QString id) const;
    QCoro::Task<QJsonObject> getEventById(QString token, QString id) const;
    QCoro::Task<QJsonObject> createNews(QString token, AuthorNewsFields fields) const;
    QCoro::Task<QJsonObject> updateNews(QString token, qint64 id, AuthorNewsFields fields, QString date) const;
    QCoro::Task<QJsonObject> createEvent(QString token, AuthorEventFields fields) const;
    QCoro::Task<QJsonObject> updateEvent(QString token, qint64 id, AuthorEventFields fields) const;
    QCoro::Task<QList<QJsonObject>> listSocialPublishJobs(QString token) const;
    QCoro::Task<QJsonObject> enqueueSocialPublish(QString token, QJsonObject payload, QStringList targets,
                                                  bool urgent) const;
    QCoro::Task<AuthorUploadResult> uploadAuthorFile(QString token, QByteArray bytes, QString fileName) const;

    const http::HttpClient &http() const { return m_http; }

    // The answer checks, exposed for their tests.
    static QJsonObject _parseSuccessMap(const http::Response &response);
    static QList<QJsonObject> _parseJobs(const http::Response &response);
    static AuthorUploadResult _parseUpload(const http::Response &response);
    // "<status> <error text>" as the failure texts carry it.
    static QString _statusAndError(const http::Response &response);

private:
    QCoro::Task<http::Response> call(http::Request request, QString token) const;

    http::HttpClient m_http;
};

// The portal's base URL the author clients are made on (BrakmoorPortalConfig::baseUrl()).
extern const state::Provider<QString> authorPortalBaseUrlProvider;

// The access token of the current sign-in, trimmed, read at the moment it is called (empty when
// nobody is signed in). Screens call it before each operation.
using AccessTokenSource = std::function<QString()>;
extern const state::Provider<AccessTokenSource> authorAccessTokenProvider;

// The e-mail of the current sign-in's user, trimmed, read at the moment it is called (empty when
// nobody is signed in). The event composer falls back to it for the contact address.
using SignInEmailSource = std::function<QString()>;
extern const state::Provider<SignInEmailSource> authorSignInEmailProvider;

} // namespace verta::publishing
