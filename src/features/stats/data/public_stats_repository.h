#pragma once

#include "core/network/site_api_client.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace verta::stats {

// The ecosystem's three public counters; each one unset when the portal did not give it.
struct PublicStats {
    std::optional<qint64> registeredUsers;   // "registered_users"
    std::optional<qint64> eventApplications; // "event_applications"
    std::optional<qint64> newsViews;         // "news_views"

    bool isEmpty() const { return !registeredUsers && !eventApplications && !newsViews; }
    bool operator==(const PublicStats &other) const = default;
};

struct PublicStatsTimeouts {
    std::chrono::milliseconds connect{std::chrono::seconds(15)};
    std::chrono::milliseconds receive{std::chrono::seconds(20)};
};

// Reads the public counters of the site API (GET "/api/public/stats", no token). Never fails:
// any status but 200, a body that is no JSON object, or a failed request gives the empty value.
class PublicStatsRepository {
public:
    explicit PublicStatsRepository(QString siteApiBaseUrl, PublicStatsTimeouts timeouts = {},
                                   QNetworkAccessManager *manager = nullptr);

    QCoro::Task<PublicStats> fetch() const;

    // A counter from any JSON value: an integer as it is, another number cut towards zero, a text
    // read as an integer (blanks around it, a sign, "0x" for hexadecimal); else none.
    static std::optional<qint64> _intOrNull(const QJsonValue &value);

    const network::SiteApiClient &client() const { return m_client; }

private:
    network::SiteApiClient m_client;
};

// "1287" for a counter, "—" when it is unset (the drawer block's form).
QString formatPublicStatsCounter(const std::optional<qint64> &value);

// None while the site API's base URL is empty.
extern const state::Provider<std::shared_ptr<const PublicStatsRepository>> publicStatsRepositoryProvider;
// Read once per run of the container (again only when the site API's base URL changes); the
// empty value without a repository.
extern const state::FutureProvider<PublicStats> publicStatsProvider;

} // namespace verta::stats
