/*
 * Reads, adds and removes a member's favourites over one site API path, telling the operations
 * apart by HTTP method. Each public method hands a copy of the site client to a free coroutine,
 * which builds the request, sends it as the member and judges the status itself. Reading is
 * lenient and falls back to an empty set, while the two changes throw on a failed status so that
 * the caller can show the message.
 */
#include "features/favorites/data/user_favorites_api_client.h"

#include "platform/errors/errors.h"
#include "platform/json/json_text.h"

#include <QJsonArray>
#include <QJsonObject>

namespace verta::favorites {

namespace {

const QString kPath = QStringLiteral("/api/me/favorites");

// The sign-in prompt is set here once, so the three operations share the same text for a missing
// token.
network::SiteApiOptions favoritesOptions(QString base, const UserFavoritesTimeouts &t)
{
    network::SiteApiOptions o;
    o.portalBaseUrl = std::move(base);
    o.connectTimeout = t.connect;
    o.receiveTimeout = t.receive;
    o.signInPrompt = QStringLiteral("Войдите в приложение.");
    return o;
}

// The client and the token are taken by value: the coroutine keeps its own copies while suspended,
// so the UserFavoritesApiClient that started it may be gone before the answer comes.
QCoro::Task<QSet<QString>> readIds(network::SiteApiClient client, QString token)
{
    http::Request request;
    request.method = "GET";
    request.path = kPath;
    request.query = {{QStringLiteral("entity_type"), QStringLiteral("event")}};
    auto sending = client.memberCall(std::move(request), std::move(token));
    const http::Response response = co_await std::move(sending);
    QSet<QString> ids;
    if (response.status != 200)
        co_return ids;
    const QJsonValue body = response.json();
    // A body that is no object becomes a null value here, which the array test below turns into
    // the empty set.
    const QJsonValue list = body.isObject() ? body.toObject().value(QStringLiteral("favorites")) : QJsonValue();
    if (!list.isArray())
        co_return ids;
    // Elements are judged one by one, so a malformed one costs only itself. For example
    // [{"entity_id":"a"}, 5, {"entity_id":"a"}] yields just "a": the number is skipped and the set
    // absorbs the repeat.
    for (const QJsonValue &element : list.toArray()) {
        if (!element.isObject())
            continue;
        const QString id = utils::jsonValueText(element.toObject().value(QStringLiteral("entity_id")));
        if (!id.isEmpty())
            ids.insert(id);
    }
    co_return ids;
}

QCoro::Task<void> addOne(network::SiteApiClient client, QString token, QString type, QString id)
{
    http::Request request;
    request.method = "POST";
    request.path = kPath;
    request.contentType = "application/json";
    // The type and id go into a JSON body here, whereas removeOne puts the same two fields into
    // the query.
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("entity_type"), type}, {QStringLiteral("entity_id"), id}})
                       .toJson(QJsonDocument::Compact);
    auto sending = client.memberCall(std::move(request), std::move(token));
    const http::Response response = co_await std::move(sending);
    // Any success status counts, not only 200, and the answer's body is not read.
    if (!network::SiteApiClient::isSuccess(response))
        throw AppException(QStringLiteral("Не удалось добавить в избранное (%1).").arg(response.status));
}

QCoro::Task<void> removeOne(network::SiteApiClient client, QString token, QString type, QString id)
{
    http::Request request;
    request.method = "DELETE";
    request.path = kPath;
    // The entity is named in the query, and the DELETE request carries no body.
    request.query = {{QStringLiteral("entity_type"), type}, {QStringLiteral("entity_id"), id}};
    auto sending = client.memberCall(std::move(request), std::move(token));
    const http::Response response = co_await std::move(sending);
    if (!network::SiteApiClient::isSuccess(response))
        throw AppException(QStringLiteral("Не удалось убрать из избранного (%1).").arg(response.status));
}

} // namespace

UserFavoritesApiClient::UserFavoritesApiClient(QString portalBaseUrl, UserFavoritesTimeouts timeouts,
                                               QNetworkAccessManager *manager)
    : m_client(favoritesOptions(std::move(portalBaseUrl), timeouts), manager)
{
}

QCoro::Task<QSet<QString>> UserFavoritesApiClient::loadFavoriteIds(QString accessToken) const
{
    return readIds(m_client, std::move(accessToken));
}

QCoro::Task<void> UserFavoritesApiClient::add(QString accessToken, QString entityType, QString entityId) const
{
    return addOne(m_client, std::move(accessToken), std::move(entityType), std::move(entityId));
}

QCoro::Task<void> UserFavoritesApiClient::remove(QString accessToken, QString entityType, QString entityId) const
{
    return removeOne(m_client, std::move(accessToken), std::move(entityType), std::move(entityId));
}

} // namespace verta::favorites
