#pragma once

#include "core/network/site_api_client.h"
#include "platform/state/provider_container.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace verta::shop {

// The two catalogues of the shop.
enum class ShopCatalogKind { Rental, Offers };

// A catalogue or flea-market row as the server sends it; shown, never changed or stored.
using ShopRow = QJsonObject;

struct ShopApiTimeouts {
    std::chrono::milliseconds connect{std::chrono::seconds(25)};
    std::chrono::milliseconds receive{std::chrono::seconds(45)};
};

// The portal's shop API ("/api/shop/v1" under the portal's base URL). Every operation is made for
// a member: it carries "Authorization: Bearer <trimmed token>", and a blank token raises
// AppException("Нет access token Supabase.") before anything is sent. Every status below 600 is
// handed to the operation, which judges it:
// - the lists take a 200 with a JSON object; its "data" list is the answer (anything else in
//   "data" gives an empty list, an element that is no object fails the call); any other answer
//   raises AppException("Ошибка магазина: HTTP <status>"), or for a success status with an
//   unreadable body "Ошибка магазина: не удалось прочитать ответ сервера. Повторите позже.";
// - creating a listing takes a 201 whose "data" is an object; 429 raises "Лимит 3 объявления на
//   барахолке.", a 201 without a data object "Пустой ответ сервера.", anything else "Не удалось
//   опубликовать: HTTP <status>".
// Transport failures (time-outs, no connection) arrive as the HTTP client's TransportError.
// A value type: copies share nothing but the network access manager.
class ShopApiClient {
public:
    static const QString kApiPrefix; // "/api/shop/v1"
    static const QString kNoToken;   // "Нет access token Supabase."

    explicit ShopApiClient(QString portalBaseUrl, ShopApiTimeouts timeouts = {},
                           QNetworkAccessManager *manager = nullptr);

    QCoro::Task<QList<ShopRow>> listRental(QString token) const;
    QCoro::Task<QList<ShopRow>> listSpecialOffers(QString token) const;
    QCoro::Task<QList<ShopRow>> listFlea(QString token) const;
    // listRental or listSpecialOffers by kind.
    QCoro::Task<QList<ShopRow>> listCatalog(ShopCatalogKind kind, QString token) const;
    // POST "/flea"; the created row.
    QCoro::Task<ShopRow> createFleaListing(QString token, QString title, QString description, bool publish,
                                           double price) const;

    // The listing's JSON body, keys in the portal's order: title, description, price (a number),
    // photo_urls (always an empty list), status ("published" or "draft").
    static QByteArray fleaListingBody(const QString &title, const QString &description, bool publish, double price);

    const network::SiteApiClient &client() const { return m_client; }

private:
    network::SiteApiClient m_client;
};

// The one shop client of the container, on the portal's base URL of this build.
extern const state::Provider<std::shared_ptr<const ShopApiClient>> shopApiClientProvider;

} // namespace verta::shop
