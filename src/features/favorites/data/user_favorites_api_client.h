#pragma once

#include "core/network/site_api_client.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <chrono>

class QNetworkAccessManager;

namespace verta::favorites {

struct UserFavoritesTimeouts {
    std::chrono::milliseconds connect{std::chrono::seconds(20)};
    std::chrono::milliseconds receive{std::chrono::seconds(30)};
};

// The member's favourites on the portal's site API ("/api/me/favorites"), with the member's
// bearer token; a blank token raises AppException "Войдите в приложение." and nothing is sent.
// Every status below 600 reaches the operations, which judge it: the read yields an empty set for
// any answer but 200 with {"favorites": [...]}; add and remove raise AppException with the
// status for anything outside 2xx. Failures of the transport itself pass through. Cheap to copy.
class UserFavoritesApiClient {
public:
    explicit UserFavoritesApiClient(QString portalBaseUrl, UserFavoritesTimeouts timeouts = {},
                                    QNetworkAccessManager *manager = nullptr);

    // The ids ("entity_id") of the member's favourite events; empty ids dropped.
    QCoro::Task<QSet<QString>> loadFavoriteIds(QString accessToken) const;
    QCoro::Task<void> add(QString accessToken, QString entityType, QString entityId) const;
    QCoro::Task<void> remove(QString accessToken, QString entityType, QString entityId) const;

    const network::SiteApiClient &client() const { return m_client; }

private:
    network::SiteApiClient m_client;
};

} // namespace verta::favorites
