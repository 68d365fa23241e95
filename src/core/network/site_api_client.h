#pragma once

#include "platform/http/http_client.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>

namespace verta::network {

// The request convention every client of the portal's site API follows.
struct SiteApiOptions {
    // The portal's base URL: BrakmoorPortalConfig::baseUrl() or the value of siteApiBaseUrlProvider.
    QString portalBaseUrl;
    // The API's path prefix, for example "/api/calls/v1"; empty for none.
    QString apiPrefix;
    // Each client states its own time-outs; zero means none.
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds receiveTimeout{0};
    std::chrono::milliseconds sendTimeout{0};
    // The text of the AppException raised when a member's call has no token.
    QString signInPrompt;
};

// An answer counts as received when it carries a status code of at most 599; every such answer
// is handed to the calling operation, which judges status and body itself.
bool siteApiValidateStatus(int status);

class SiteApiClient {
public:
    explicit SiteApiClient(SiteApiOptions options, QNetworkAccessManager *manager = nullptr);

    // None while the portal base URL is blank (a client built from siteApiBaseUrlProvider is not
    // built then).
    static std::optional<SiteApiClient> create(SiteApiOptions options, QNetworkAccessManager *manager = nullptr);

    // `url` without any trailing "/".
    static QString withoutTrailingSlashes(QString url);
    // `value` percent-encoded as one path segment (an id never adds segments).
    static QString pathSegment(const QString &value);

    // The portal base URL without trailing "/", followed by the API prefix.
    QString baseUrl() const { return m_http.options().baseUrl; }
    const SiteApiOptions &options() const { return m_options; }
    const http::HttpClient &http() const { return m_http; }

    // A call made for a member: it carries "Authorization: Bearer <token, trimmed>", the
    // session's token refreshed first when it is about to expire (supabase::validMemberToken).
    // A blank token raises AppException(signInPrompt) and nothing is sent.
    QCoro::Task<http::Response> memberCall(http::Request request, QString accessToken) const;
    // A public call: no authorisation header, whatever the request holds.
    QCoro::Task<http::Response> publicCall(http::Request request) const;
    // A call that carries the token (made valid as above) only when one is given (analytics
    // while signed in).
    QCoro::Task<http::Response> callWithOptionalToken(http::Request request, QString accessToken) const;

    // Helpers for the operations that judge an answer.
    static bool isSuccess(const http::Response &response) { return response.status >= 200 && response.status < 300; }
    // The text of the body's "error" entry when the body is a JSON object; empty otherwise.
    static QString errorCode(const http::Response &response);

private:
    SiteApiOptions m_options;
    http::HttpClient m_http;
};

} // namespace verta::network
