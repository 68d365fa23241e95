/*
 * Sends requests to the portal's site API with one shared base URL and one rule for credentials.
 * Options become an HTTP client once, at construction; afterwards the three kinds of call differ
 * in how they treat the access token, and they end in the same send. Answers with error statuses
 * come back as responses, so the caller judges them with the static helpers.
 */
#include "core/network/site_api_client.h"

#include "platform/errors/errors.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QJsonObject>
#include <QUrl>

namespace verta::network {

// Zero and negative values fail, as do codes from 600 up: 404 and 503 pass, 0 and 600 do not.
bool siteApiValidateStatus(int status)
{
    return status > 0 && status <= 599;
}

namespace {

// A blank prefix adds nothing; "api/calls/v1" gains its leading slash here, so it joins a base
// stripped of trailing slashes with exactly one "/".
http::HttpClient makeHttp(const SiteApiOptions &o, QNetworkAccessManager *manager)
{
    http::ClientOptions options;
    QString prefix = o.apiPrefix.trimmed();
    if (!prefix.isEmpty() && !prefix.startsWith(QLatin1Char('/')))
        prefix.prepend(QLatin1Char('/'));
    options.baseUrl = SiteApiClient::withoutTrailingSlashes(o.portalBaseUrl.trimmed()) + prefix;
    options.timeouts = http::Timeouts{o.connectTimeout, o.receiveTimeout, o.sendTimeout};
    options.statusPolicy = http::StatusPolicy::Below600; // siteApiValidateStatus
    return http::HttpClient(options, manager);
}

// Clears both places that can hold a credential, the token field and a hand-written header in any
// letter case, so a caller's own value cannot travel beside or instead of the chosen one.
http::Request withoutAuthorization(http::Request request)
{
    request.bearerToken.clear();
    request.headers.removeIf(
        [](const http::Header &h) { return h.name.compare("authorization", Qt::CaseInsensitive) == 0; });
    return request;
}

} // namespace

// makeHttp reads m_options because the parameter has been moved from; m_options must therefore
// stay declared before m_http.
SiteApiClient::SiteApiClient(SiteApiOptions options, QNetworkAccessManager *manager)
    : m_options(std::move(options)), m_http(makeHttp(m_options, manager))
{
}

std::optional<SiteApiClient> SiteApiClient::create(SiteApiOptions options, QNetworkAccessManager *manager)
{
    if (options.portalBaseUrl.trimmed().isEmpty())
        return std::nullopt;
    return SiteApiClient(std::move(options), manager);
}

QString SiteApiClient::withoutTrailingSlashes(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

// A "/" inside the value is encoded too: "a/b" becomes "a%2Fb". The encoded bytes are ASCII, so
// the Latin-1 conversion loses nothing.
QString SiteApiClient::pathSegment(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QCoro::Task<http::Response> SiteApiClient::memberCall(http::Request request, QString accessToken) const
{
    // Copied before the first wait: this client may be gone when the token is in.
    const http::HttpClient client = m_http;
    const QString signInPrompt = m_options.signInPrompt;
    const QString token = co_await supabase::validMemberToken(std::move(accessToken));
    if (token.isEmpty())
        throw AppException(signInPrompt);
    request = withoutAuthorization(std::move(request));
    request.bearerToken = token;
    QCoro::Task<http::Response> pending = client.send(std::move(request));
    http::Response response = co_await std::move(pending);
    co_return response;
}

QCoro::Task<http::Response> SiteApiClient::publicCall(http::Request request) const
{
    const http::HttpClient client = m_http;
    QCoro::Task<http::Response> pending = client.send(withoutAuthorization(std::move(request)));
    http::Response response = co_await std::move(pending);
    co_return response;
}

QCoro::Task<http::Response> SiteApiClient::callWithOptionalToken(http::Request request, QString accessToken) const
{
    const http::HttpClient client = m_http;
    // Unlike in memberCall, an empty result is no error: the request goes out with an empty
    // bearerToken.
    const QString token = co_await supabase::validMemberToken(std::move(accessToken));
    request = withoutAuthorization(std::move(request));
    request.bearerToken = token;
    QCoro::Task<http::Response> pending = client.send(std::move(request));
    http::Response response = co_await std::move(pending);
    co_return response;
}

QString SiteApiClient::errorCode(const http::Response &response)
{
    const QJsonValue body = response.json();
    if (!body.isObject())
        return QString();
    const QJsonValue error = body.toObject().value(QStringLiteral("error"));
    return error.isString() ? error.toString() : QString();
}

} // namespace verta::network
