#pragma once

#include "features/profile/domain/profile.h"
#include "platform/http/http_client.h"
#include "platform/state/provider_container.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QNetworkAccessManager;

namespace verta::publishing {

// A member's request to become an author, as the portal takes it.
struct AuthorRoleRequest {
    QString firstName;                // trimmed, never empty
    QString lastName;                 // trimmed, never empty
    std::optional<QString> pseudonym; // the trimmed nickname; none when it is blank

    // The request for the member of `profile`: none without a profile or when the first or the
    // last name is blank.
    static std::optional<AuthorRoleRequest> fromProfile(const std::optional<profile::Profile> &profile);

    // The JSON body, keys in the portal's order: first_name, last_name, pseudonym (null when
    // none), writes_about_offroad (always true).
    QByteArray toJsonBody() const;

    bool operator==(const AuthorRoleRequest &) const = default;
};

// Sends author-role requests to the portal's site API: POST "/api/author-requests" with the
// member's bearer token. A status outside 200..299 raises the HTTP client's TransportError, as do
// connection failures and the time-outs: 25 seconds to connect, 45 seconds without a byte of the
// answer, so a request the server holds ends with an error instead of waiting for good.
class AuthorRequestsClient {
public:
    static const QString kPath; // "/api/author-requests"

    explicit AuthorRequestsClient(QString portalBaseUrl, http::Timeouts timeouts = defaultTimeouts(),
                                  QNetworkAccessManager *manager = nullptr);
    static http::Timeouts defaultTimeouts();

    QCoro::Task<void> submit(AuthorRoleRequest request, QString accessToken) const;

    const http::HttpClient &http() const { return m_http; }

private:
    http::HttpClient m_http;
};

// The client on the portal's base URL of this build.
extern const state::Provider<AuthorRequestsClient> authorRequestsClientProvider;

// The table the portal writes the requests into and the administrators review.
inline const QString kAuthorRequestsTable = QStringLiteral("author_requests");

// For a portal administrator, the number of rows of `author_requests` whose status is "pending";
// 0 for every other member, without a profile and on any failure. Evaluated again whenever the
// current profile starts loading again; kept for the life of the container.
extern const state::FutureProvider<int> pendingAuthorRequestsCountProvider;

} // namespace verta::publishing
