#pragma once

#include "core/network/site_api_client.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>

class QNetworkAccessManager;

namespace verta::voice_calls {

// The client of the portal's calls API ("/api/calls/v1"): place, accept, reject and end a call,
// clean up stale calls, register the push token and search members. Every operation takes the
// member's access token first; a blank token raises AppException("Нет access token. Войдите в
// приложение.") before anything is sent. Only status 200 counts as success; every other status
// raises AppException with the operation's Russian text. Transport failures and time-outs reach
// the caller as TransportError. Call ids go into paths percent-encoded as one segment, and an
// empty id or a dot segment (".", "..") is refused before any request. Holds one HTTP client and nothing else; copyable.
class VoiceCallsApiClient {
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{std::chrono::seconds(25)};
    static constexpr std::chrono::milliseconds kReceiveTimeout{std::chrono::seconds(45)};

    // How long a request may take to be sent and to answer; the application keeps the defaults.
    struct Timeouts {
        std::chrono::milliseconds connect = kConnectTimeout;
        std::chrono::milliseconds receive = kReceiveTimeout;
    };

    // A client whose base URL is `siteBaseUrl` without trailing "/" followed by "/api/calls/v1".
    explicit VoiceCallsApiClient(QString siteBaseUrl, QNetworkAccessManager *manager = nullptr);
    VoiceCallsApiClient(QString siteBaseUrl, Timeouts timeouts, QNetworkAccessManager *manager = nullptr);

    QString baseUrl() const { return m_client.baseUrl(); }

    // POST "/start" {"callee_id", "video"}. A 409 "call_already_ringing" with a call id joins that
    // call: its accept answer, marked "joined_existing" true and "is_caller" false.
    QCoro::Task<QJsonObject> startCall(QString accessToken, QString calleeId, bool video) const;
    // POST "/<id>/accept". A 409 that says "accepted" and carries token and URL is a success.
    QCoro::Task<QJsonObject> acceptCall(QString accessToken, QString callId) const;
    QCoro::Task<void> rejectCall(QString accessToken, QString callId) const;
    QCoro::Task<void> endCall(QString accessToken, QString callId) const;
    QCoro::Task<void> cleanupStaleCalls(QString accessToken) const;
    // POST "/fcm-token" {"token", "platform": "android"}.
    QCoro::Task<void> registerFcmToken(QString accessToken, QString pushToken) const;
    // GET "<site>/api/meetings/v1/users?for_calls=0[&q=...]": the answer's "users".
    QCoro::Task<QList<QJsonObject>> searchUsers(QString accessToken, QString query = {}) const;

private:
    QCoro::Task<http::Response> post(QString path, QString accessToken, std::optional<QJsonObject> body = {}) const;
    static QString callPath(const QString &callId, const char *action);

    network::SiteApiClient m_client;
};

// None while the site API's base URL is empty; otherwise a client on that base URL.
extern const state::Provider<std::shared_ptr<const VoiceCallsApiClient>> voiceCallsApiClientProvider;

} // namespace verta::voice_calls
