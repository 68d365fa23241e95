#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace verta::http {

using std::chrono::milliseconds;

// Which answers count as received. An answer refused by the policy, and every answer when there
// is no status at all, raise a TransportError.
enum class StatusPolicy {
    Success2xx, // only 2xx (the ordinary policy)
    Below600,   // every status up to 599 is handed to the caller (the site-API convention)
    Below500,   // every status below 500 (the reachability probe)
};

// Per-request time-outs; zero means none. Connect runs until the request has been sent,
// send while its body is uploaded, receive from then on and restarts with every byte received.
struct Timeouts {
    milliseconds connect{0};
    milliseconds receive{0};
    milliseconds send{0};
};

struct Header {
    QByteArray name;
    QByteArray value;
};

struct MultipartPart {
    QString name; // form field name
    QByteArray data;
    QString fileName;    // empty for a plain field
    QString contentType; // empty: text/plain for fields, application/octet-stream for files
    // When set, the part's body is streamed from this file (its length known in advance) and
    // `data` is ignored. A file that cannot be opened when the request starts raises a
    // TransportError of Kind::Unknown ("FileSystemException: ...") and nothing is sent.
    QString filePath;
};

struct Response {
    int status = 0;
    QByteArray body;
    QList<Header> headers;
    QUrl url;

    // The body decoded as JSON; an undefined value when it is empty or not JSON.
    QJsonValue json() const;
    // The same, but a body that is not empty and not JSON throws a TransportError of
    // Kind::Unknown ("FormatException: ...") carrying the status and the body.
    QJsonValue decodedJson() const;
    QByteArray header(const QByteArray &name) const; // case-insensitive, empty when absent
};

// Progress of a download: bytes received and total (-1 when unknown).
using ProgressCallback = std::function<void(qint64 received, qint64 total)>;

// Cancels the requests it was handed to, any number of them at once (copies share one state);
// each one's task then fails with Kind::Cancel, and a request handed to it later fails at once.
class CancelToken {
public:
    void cancel();
    bool isCancelled() const { return m_state->cancelled; }
    // Called by the client: runs `onCancel` when cancel() is called later (or at once when already
    // cancelled, and then 0 is returned). The key returned forgets it again (removeHandler).
    quint64 addHandler(std::function<void()> onCancel);
    void removeHandler(quint64 key);

private:
    struct State {
        bool cancelled = false;
        quint64 nextKey = 1;
        std::map<quint64, std::function<void()>> handlers;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

struct Request {
    QByteArray method = "GET";
    QString path;                         // relative to the client's base URL, or an absolute URL
    QList<QPair<QString, QString>> query; // sent in order, values percent-encoded
    QList<Header> headers;
    QByteArray body;
    QByteArray contentType;
    QString bearerToken;                      // when not blank: "Authorization: Bearer <trimmed token>"
    std::optional<Timeouts> timeouts;         // overrides the client's for this request only
    std::optional<StatusPolicy> statusPolicy; // overrides the client's for this request only
    CancelToken cancel;                       // cancelling it aborts this request (Kind::Cancel)
    bool followRedirects = true;              // false: a 3xx answer is the response itself
};

struct ClientOptions {
    QString baseUrl;   // requests with a relative path are resolved against it ("" for none)
    Timeouts timeouts; // defaults for every request of this client
    StatusPolicy statusPolicy = StatusPolicy::Success2xx;
    QList<Header> headers; // sent with every request
};

// Our HTTP client over the one shared QNetworkAccessManager. Cheap to construct; the
// time-outs and policy of a request never change the client.
class HttpClient {
public:
    explicit HttpClient(ClientOptions options = {}, QNetworkAccessManager *manager = nullptr);

    const ClientOptions &options() const { return m_options; }

    QCoro::Task<Response> send(Request request) const;

    QCoro::Task<Response> get(QString path, QList<QPair<QString, QString>> query = {}, Request extra = {}) const;
    QCoro::Task<Response> head(QString path, Request extra = {}) const;
    QCoro::Task<Response> postJson(QString path, QJsonValue body, Request extra = {}) const;
    QCoro::Task<Response> patchJson(QString path, QJsonValue body, Request extra = {}) const;
    QCoro::Task<Response> putJson(QString path, QJsonValue body, Request extra = {}) const;
    QCoro::Task<Response> del(QString path, Request extra = {}) const;
    QCoro::Task<Response> postMultipart(QString path, QList<MultipartPart> parts, Request extra = {}) const;

    // Downloads into `targetPath` (written through a temporary file, moved in place on success;
    // nothing is left behind on failure). `cancel` replaces extra.cancel.
    QCoro::Task<Response> download(QString url, QString targetPath, ProgressCallback progress = {},
                                   CancelToken cancel = {}, Request extra = {}) const;

    // The URL a request would be sent to (base URL, path and encoded query).
    QUrl resolve(const Request &request) const;

    // The process-wide network access manager.
    static QNetworkAccessManager *sharedManager();

private:
    ClientOptions m_options;
    QPointer<QNetworkAccessManager> m_manager;
};

} // namespace verta::http
