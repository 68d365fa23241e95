/*
 * Reads rows from the content server over HTTP and unpacks the data member of its JSON answers.
 * Each read checks the configuration, copies the HTTP client, starts a GET built by itemsRequest()
 * and awaits it. A transport failure is rethrown as an AppException with a text for the user and
 * the original error as its cause. Only getItem() takes some failures as an answer, namely that
 * there is no such item, and isNoSuchItem() decides which.
 */
#include "core/network/directus_client.h"

#include "core/core_logging.h"
#include "platform/errors/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace verta::network {

namespace {

http::HttpClient makeHttp(const config::DirectusConfig &config, const DirectusTimeouts &t,
                          QNetworkAccessManager *manager)
{
    http::ClientOptions o;
    // A missing base URL becomes an empty one, so the client can be built unconfigured;
    // _ensureConfigured() then stops each read before a request is made.
    o.baseUrl = config.baseUrl().value_or(QString());
    o.timeouts = http::Timeouts{t.ordinary, t.ordinary, t.ordinary};
    // With this policy a 403 or 404 arrives as a TransportError of kind BadResponse, which
    // isNoSuchItem() depends on. A looser policy would let error bodies through to the parsing of
    // data.
    o.statusPolicy = http::StatusPolicy::Success2xx;
    return http::HttpClient(o, manager);
}

// Percent-encoding covers the slash too: "a/b" becomes "a%2Fb" and stays one path segment, so an
// id cannot change which path is read.
QString segment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QList<DirectusRow> rowsOf(const http::Response &response)
{
    QList<DirectusRow> rows;
    const QJsonValue body = response.decodedJson();
    // A body that is not a JSON object turns into an empty object here, so it ends as an empty
    // list and not as an error.
    const QJsonValue data = body.toObject().value(QStringLiteral("data"));
    if (!data.isArray())
        return rows;
    // Entries that are not objects are skipped: a data list of {"id":1}, null and {"id":2} gives
    // two rows.
    for (const QJsonValue &entry : data.toArray())
        if (entry.isObject())
            rows.append(entry.toObject());
    return rows;
}

// The content server answers a read of an item it does not have, or that the public role may
// not see, with 403 FORBIDDEN (it never tells the two apart); 404 is taken the same way.
bool isNoSuchItem(const TransportError &e, DirectusClient::Forbidden forbidden)
{
    // Only an answer of the server can say that an item is absent; a time-out or a lost connection
    // has to stay a failure.
    if (e.kind() != TransportError::Kind::BadResponse)
        return false;
    if (e.status() == 404)
        return true;
    if (e.status() != 403 || forbidden != DirectusClient::Forbidden::NoItem)
        return false;
    // The status alone is not enough: a 403 whose body lacks the FORBIDDEN code, perhaps from a
    // proxy, remains a failure. A body that does not parse gives an empty list of errors and so
    // ends the same way.
    const QJsonArray errors = QJsonDocument::fromJson(e.body()).object().value(QStringLiteral("errors")).toArray();
    for (const QJsonValue &error : errors)
        if (error.toObject().value(QStringLiteral("extensions")).toObject().value(QStringLiteral("code"))
            == QLatin1String("FORBIDDEN"))
            return true;
    return false;
}

http::Request itemsRequest(QString path, DirectusQuery query)
{
    http::Request r;
    r.method = "GET";
    r.path = std::move(path);
    r.query = std::move(query);
    return r;
}

} // namespace

// m_http is built from m_config and m_timeouts, so it must stay declared after them.
DirectusClient::DirectusClient(config::DirectusConfig config, DirectusTimeouts timeouts, QNetworkAccessManager *manager)
    : m_config(std::move(config)), m_timeouts(timeouts), m_http(makeHttp(m_config, m_timeouts, manager))
{
}

QString DirectusClient::notConfiguredMessage()
{
    return QStringLiteral("Сервер данных не настроен. Обратитесь к администратору.");
}

QString DirectusClient::listFailedMessage()
{
    return QStringLiteral("Не удалось получить данные с сервера БД");
}

QString DirectusClient::itemFailedMessage()
{
    return QStringLiteral("Не удалось получить запись с сервера БД");
}

void DirectusClient::_ensureConfigured() const
{
    // The reads call this inside their coroutines, so the exception reaches their caller when the
    // task is awaited, not when the read is called.
    if (!m_config.isConfigured())
        throw AppException(notConfiguredMessage());
}

// The reads copy what they need before their first suspension, so they never touch the client
// while a request is in flight. Each request is started in a statement of its own and only then
// awaited: g++ 12 mishandles temporaries with destructors inside a co_await expression.

QCoro::Task<QList<DirectusRow>> DirectusClient::getItems(QString collection, DirectusQuery query) const
{
    _ensureConfigured();
    const http::HttpClient http = m_http;
    QCoro::Task<http::Response> pending =
        http.send(itemsRequest(QStringLiteral("/items/") + segment(collection), std::move(query)));
    try {
        const http::Response response = co_await std::move(pending);
        co_return rowsOf(response);
    } catch (const TransportError &e) {
        qCInfo(lcDirectus).noquote() << QStringLiteral("getItems ") + collection + QStringLiteral(": ") + e.kindName()
                                            + QLatin1Char(' ') + e.message();
        // The cause gets a copy of the error, because the caught one ends with this handler.
        throw AppException(listFailedMessage(), std::make_shared<TransportError>(e));
    }
}

QCoro::Task<QList<DirectusRow>> DirectusClient::getItemsQuick(DirectusQuery query) const
{
    _ensureConfigured();
    const http::HttpClient http = m_http;
    http::Request request = itemsRequest(QStringLiteral("/items/events"), std::move(query));
    // With the default values this gives 8 s to connect, 8 s to receive and 12 s to send.
    request.timeouts = http::Timeouts{m_timeouts.quickConnect, m_timeouts.quickReceive, m_timeouts.ordinary};
    QCoro::Task<http::Response> pending = http.send(std::move(request));
    try {
        const http::Response response = co_await std::move(pending);
        co_return rowsOf(response);
    } catch (const TransportError &e) {
        qCInfo(lcDirectus).noquote() << QStringLiteral("getItemsQuick events: ") + e.kindName();
        throw AppException(listFailedMessage(), std::make_shared<TransportError>(e));
    }
}

QCoro::Task<std::optional<DirectusRow>> DirectusClient::getItem(QString collection, QString id, DirectusQuery query,
                                                                Forbidden forbidden) const
{
    _ensureConfigured();
    // "/items/<collection>/" is the whole collection, not an item.
    if (id.trimmed().isEmpty())
        co_return std::nullopt;
    const http::HttpClient http = m_http;
    // Collection "events" with id "a/b" is read from "/items/events/a%2Fb".
    QCoro::Task<http::Response> pending = http.send(itemsRequest(
        QStringLiteral("/items/") + segment(collection) + QLatin1Char('/') + segment(id), std::move(query)));
    try {
        const http::Response response = co_await std::move(pending);
        const QJsonValue data = response.decodedJson().toObject().value(QStringLiteral("data"));
        if (data.isObject())
            co_return data.toObject();
        co_return std::nullopt;
    } catch (const TransportError &e) {
        // With NoItem a 403 FORBIDDEN gives none, while with Failure the same answer goes on to
        // the throw below. A 404 gives none either way.
        if (isNoSuchItem(e, forbidden))
            co_return std::nullopt;
        throw AppException(itemFailedMessage(), std::make_shared<TransportError>(e));
    }
}

} // namespace verta::network
