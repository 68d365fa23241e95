/*
 * Turns a member's profile into an author-role request, posts it to the portal, and counts the
 * requests still waiting for an administrator. The two directions take different routes: submit()
 * sends JSON over HTTP with a bearer token, while the count reads the table through the Supabase
 * client. A failure to submit reaches the caller through the task, whereas the count swallows its
 * failures and becomes 0.
 */
#include "features/publishing/data/author_requests_repository.h"

#include "core/config/brakmoor_portal_config.h"
#include "features/profile/data/profile_providers.h"
#include "platform/errors/errors.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLoggingCategory>

namespace verta::publishing {

namespace {
Q_LOGGING_CATEGORY(lcAuthorRequests, "verta.author_requests")
} // namespace

namespace {

// One JSON value as compact text (QJsonDocument only writes arrays and objects).
QByteArray jsonText(const QJsonValue &value)
{
    // The value travels as the only element of an array, whose two brackets are then cut off: the
    // string a"b becomes ["a\"b"] and leaves "a\"b", quotes and escapes included.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QString withoutTrailingSlashes(QString url)
{
    // kPath brings its own leading slash, so the base keeps none: an ending of "//" is cut in two
    // passes, and an empty string ends the loop at once.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QCoro::Task<int> countPendingRequests(state::Ref ref)
{
    std::optional<profile::Profile> current;
    try {
        auto watching = ref.watchFuture(profile::currentUserProfileProvider);
        current = co_await std::move(watching);
    } catch (...) {
        co_return 0;
    }
    // Checked before the query, so a member who is no administrator, or has no profile, causes no
    // request to the table.
    if (!current || !current->isPortalAdmin())
        co_return 0;
    try {
        auto query = supabase::supabaseClient()
                         ->from(kAuthorRequestsTable)
                         .select(QStringLiteral("id"))
                         .eq(QStringLiteral("status"), QStringLiteral("pending"))
                         .rows();
        const QJsonArray rows = co_await std::move(query);
        co_return int(rows.size());
    } catch (...) {
        qCWarning(lcAuthorRequests).noquote()
            << QStringLiteral("pending count: ") + errorText(std::current_exception());
    }
    co_return 0;
}

} // namespace

std::optional<AuthorRoleRequest> AuthorRoleRequest::fromProfile(const std::optional<profile::Profile> &profile)
{
    if (!profile)
        return std::nullopt;
    AuthorRoleRequest request;
    request.firstName = profile->firstName.trimmed();
    request.lastName = profile->lastName.trimmed();
    // Both names are tested after trimming, so a first name of three spaces gives no request; a
    // blank nickname only leaves the pseudonym unset.
    if (request.firstName.isEmpty() || request.lastName.isEmpty())
        return std::nullopt;
    const QString nickname = profile->nickname.trimmed();
    if (!nickname.isEmpty())
        request.pseudonym = nickname;
    return request;
}

// The member's values pass through jsonText, which quotes and escapes them; only the punctuation,
// the keys and the last flag are written literally.
QByteArray AuthorRoleRequest::toJsonBody() const
{
    QByteArray body("{");
    body += "\"first_name\":" + jsonText(firstName);
    body += ",\"last_name\":" + jsonText(lastName);
    body += ",\"pseudonym\":" + jsonText(pseudonym ? QJsonValue(*pseudonym) : QJsonValue(QJsonValue::Null));
    body += ",\"writes_about_offroad\":true}";
    return body;
}

const QString AuthorRequestsClient::kPath = QStringLiteral("/api/author-requests");

AuthorRequestsClient::AuthorRequestsClient(QString portalBaseUrl, http::Timeouts timeouts,
                                           QNetworkAccessManager *manager)
    : m_http(
        http::ClientOptions{
            withoutTrailingSlashes(std::move(portalBaseUrl)), timeouts, http::StatusPolicy::Success2xx, {}},
        manager)
{
}

http::Timeouts AuthorRequestsClient::defaultTimeouts()
{
    using namespace std::chrono_literals;
    return http::Timeouts{25s, 45s, 0ms};
}

QCoro::Task<void> AuthorRequestsClient::submit(AuthorRoleRequest request, QString accessToken) const
{
    const http::HttpClient client = m_http; // copied before the wait: this client may be gone after it
    http::Request post;
    post.method = "POST";
    post.path = kPath;
    post.body = request.toJsonBody();
    post.contentType = "application/json";
    // The body is already built here; if this wait throws, nothing is sent.
    post.bearerToken = co_await supabase::validMemberToken(std::move(accessToken));
    auto sending = client.send(std::move(post));
    // The answer is dropped; waiting for it is what lets a transport failure reach the caller.
    co_await std::move(sending);
}

const state::Provider<AuthorRequestsClient> authorRequestsClientProvider{
    QStringLiteral("authorRequestsClientProvider"),
    [](state::Ref) { return AuthorRequestsClient(config::BrakmoorPortalConfig::baseUrl()); }};

const state::FutureProvider<int> pendingAuthorRequestsCountProvider{
    QStringLiteral("pendingAuthorRequestsCountProvider"), &countPendingRequests, state::Lifetime::KeepAlive};

} // namespace verta::publishing
