/*
 * Turns the shop's operations into requests through one SiteApiClient, and the answers into rows
 * or exceptions. The public methods are plain functions: they choose a path or build a body, then
 * pass a copy of the client to a coroutine, listFrom for the three lists and createFrom for a new
 * listing. Both coroutines await the answer, judge its status, and then read the "data" member of
 * its body. Failures reach the caller when it awaits the returned task.
 */
#include "features/shop/data/shop_api_client.h"

#include "core/config/brakmoor_portal_config.h"
#include "platform/errors/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace verta::shop {

const QString ShopApiClient::kApiPrefix = QStringLiteral("/api/shop/v1");
const QString ShopApiClient::kNoToken = QStringLiteral("Нет access token Supabase.");

namespace {

network::SiteApiOptions shopOptions(QString portalBaseUrl, const ShopApiTimeouts &t)
{
    network::SiteApiOptions o;
    o.portalBaseUrl = std::move(portalBaseUrl);
    o.apiPrefix = ShopApiClient::kApiPrefix;
    o.connectTimeout = t.connect;
    o.receiveTimeout = t.receive;
    o.signInPrompt = ShopApiClient::kNoToken;
    return o;
}

// One JSON value as compact text (QJsonDocument only writes arrays and objects).
QByteArray jsonText(const QJsonValue &value)
{
    // The one-element array lets Qt do the quoting and escaping, so quotes or line breaks in a
    // title cannot break the hand-built body.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts off the first and last byte, the array's brackets: 12.5 is written as [12.5] and comes
    // back as 12.5.
    return wrapped.mid(1, wrapped.size() - 2);
}

QString statusText(int status)
{
    return QString::number(status);
}

// A refused answer by its status; one that came with a success status the member would not
// understand as a failure, so it is told as an answer that could not be read.
QString failureText(int status)
{
    if (status >= 200 && status < 300)
        return QStringLiteral("Ошибка магазина: не удалось прочитать ответ сервера. Повторите позже.");
    return QStringLiteral("Ошибка магазина: HTTP ") + statusText(status);
}

// The requests are started in a statement of their own and then awaited (see directus_client.cpp
// on g++ 12); the client is copied into the frame before the first suspension.
QCoro::Task<QList<ShopRow>> listFrom(network::SiteApiClient client, QString path, QString token)
{
    http::Request request;
    request.method = "GET";
    request.path = std::move(path);
    QCoro::Task<http::Response> pending = client.memberCall(std::move(request), std::move(token));
    const http::Response response = co_await std::move(pending);
    const QJsonValue body = response.json();
    // A 404 and a 200 whose body is a list both end here; failureText gives the first its number
    // and the second the unreadable-answer text.
    if (response.status != 200 || !body.isObject())
        throw AppException(failureText(response.status));
    const QJsonValue data = body.toObject().value(QStringLiteral("data"));
    QList<ShopRow> rows;
    // A missing "data" key reads as an undefined value, so it too gives an empty list and not an
    // error.
    if (!data.isArray())
        co_return rows;
    const QJsonArray list = data.toArray();
    rows.reserve(list.size());
    for (const QJsonValue &element : list) {
        // One bad element fails the whole list; rows already gathered are dropped with it.
        if (!element.isObject())
            throw StateError(QStringLiteral("Ошибка магазина: строка каталога не объект"));
        rows.append(element.toObject());
    }
    co_return rows;
}

QCoro::Task<ShopRow> createFrom(network::SiteApiClient client, QByteArray body, QString token)
{
    http::Request request;
    request.method = "POST";
    request.path = QStringLiteral("/flea");
    request.body = std::move(body);
    request.contentType = "application/json";
    QCoro::Task<http::Response> pending = client.memberCall(std::move(request), std::move(token));
    const http::Response response = co_await std::move(pending);
    // Tested before the body is parsed, so the limit text is raised whatever the body holds.
    if (response.status == 429)
        throw AppException(QStringLiteral("Лимит 3 объявления на барахолке."));
    const QJsonValue answer = response.json();
    // Stricter than the lists: a 200 is a failure here as well, and is reported as "HTTP 200".
    if (response.status != 201 || !answer.isObject())
        throw AppException(QStringLiteral("Не удалось опубликовать: HTTP ") + statusText(response.status));
    const QJsonValue data = answer.toObject().value(QStringLiteral("data"));
    if (!data.isObject())
        throw AppException(QStringLiteral("Пустой ответ сервера."));
    co_return data.toObject();
}

} // namespace

ShopApiClient::ShopApiClient(QString portalBaseUrl, ShopApiTimeouts timeouts, QNetworkAccessManager *manager)
    : m_client(shopOptions(std::move(portalBaseUrl), timeouts), manager)
{
}

// Not a coroutine itself: m_client is copied into listFrom's frame during this call, so the
// returned task does not refer back to this object. The other operations work the same way.
QCoro::Task<QList<ShopRow>> ShopApiClient::listRental(QString token) const
{
    return listFrom(m_client, QStringLiteral("/rental"), std::move(token));
}

QCoro::Task<QList<ShopRow>> ShopApiClient::listSpecialOffers(QString token) const
{
    return listFrom(m_client, QStringLiteral("/special-offers"), std::move(token));
}

QCoro::Task<QList<ShopRow>> ShopApiClient::listFlea(QString token) const
{
    return listFrom(m_client, QStringLiteral("/flea"), std::move(token));
}

QCoro::Task<QList<ShopRow>> ShopApiClient::listCatalog(ShopCatalogKind kind, QString token) const
{
    // Any kind other than Offers reads the rental list.
    return kind == ShopCatalogKind::Offers ? listSpecialOffers(std::move(token)) : listRental(std::move(token));
}

QCoro::Task<ShopRow> ShopApiClient::createFleaListing(QString token, QString title, QString description, bool publish,
                                                      double price) const
{
    // The body is finished before createFrom starts, so title and description need not outlive
    // this call.
    return createFrom(m_client, fleaListingBody(title, description, publish, price), std::move(token));
}

// Assembled by hand because QJsonObject sorts its keys, which would lose the portal's order. Title
// "A", an empty description, no publishing and price 5 give
// {"title":"A","description":"","price":5,"photo_urls":[],"status":"draft"}.
QByteArray ShopApiClient::fleaListingBody(const QString &title, const QString &description, bool publish, double price)
{
    QByteArray body("{");
    body += "\"title\":" + jsonText(title);
    body += ",\"description\":" + jsonText(description);
    body += ",\"price\":" + jsonText(price);
    body += ",\"photo_urls\":[]";
    body += ",\"status\":" + jsonText(publish ? QStringLiteral("published") : QStringLiteral("draft"));
    body += '}';
    return body;
}

const state::Provider<std::shared_ptr<const ShopApiClient>> shopApiClientProvider{
    QStringLiteral("shopApiClientProvider"),
    [](state::Ref) { return std::make_shared<const ShopApiClient>(config::BrakmoorPortalConfig::baseUrl()); }};

} // namespace verta::shop
