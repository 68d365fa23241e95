#pragma once

#include "core/config/directus_config.h"
#include "platform/http/http_client.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>

namespace verta::network {

// Query parameters of a content-server read, sent unchanged and in this order.
using DirectusQuery = QList<QPair<QString, QString>>;
using DirectusRow = QJsonObject;

// The time-outs of the content-server client: every read gets `ordinary` for connecting,
// receiving and sending; the quick read of events gets `quickConnect` / `quickReceive` for its
// own request only (sending stays `ordinary`).
struct DirectusTimeouts {
    std::chrono::milliseconds ordinary{std::chrono::seconds(12)};
    std::chrono::milliseconds quickConnect{std::chrono::seconds(8)};
    std::chrono::milliseconds quickReceive{std::chrono::seconds(8)};
};

// The read-only client of the content server, with its public access (no authorisation header).
// One lives for the whole run of the application. Its reads never change it: the quick read's
// shorter time-outs belong to that one request, so a read started meanwhile keeps the ordinary
// ones.
class DirectusClient {
public:
    explicit DirectusClient(config::DirectusConfig config, DirectusTimeouts timeouts = {},
                            QNetworkAccessManager *manager = nullptr);

    const config::DirectusConfig &config() const { return m_config; }
    const DirectusTimeouts &timeouts() const { return m_timeouts; }
    // Base URL (empty without one), the ordinary time-outs and the 2xx status policy.
    const http::HttpClient &http() const { return m_http; }

    // The rows of a collection: the JSON objects of the answer's `data` list, in order; an empty
    // list when `data` is missing or not a list.
    QCoro::Task<QList<DirectusRow>> getItems(QString collection, DirectusQuery query = {}) const;
    // The rows of `events`, read with the quick time-outs.
    QCoro::Task<QList<DirectusRow>> getItemsQuick(DirectusQuery query = {}) const;
    // What a 403 FORBIDDEN answer to an item read means. The content server gives it for an item
    // that does not exist, for one the public role may not see, and for a field list that names a
    // field the public role may not read; it never tells them apart.
    enum class Forbidden {
        NoItem,  // no such item: the query names no field but those that can be read ("*")
        Failure, // a failed read, as any other (a named field list may be what was refused)
    };

    // One row, or none when the server has no such item (404, or 403 FORBIDDEN taken as
    // `forbidden` says) or `data` is not an object. A blank id is no item: nothing is sent.
    QCoro::Task<std::optional<DirectusRow>> getItem(QString collection, QString id, DirectusQuery query = {},
                                                    Forbidden forbidden = Forbidden::NoItem) const;

    // Throws the not-configured AppException when there is no base URL.
    void _ensureConfigured() const;

    static QString notConfiguredMessage();
    static QString listFailedMessage();
    static QString itemFailedMessage();

private:
    config::DirectusConfig m_config;
    DirectusTimeouts m_timeouts;
    http::HttpClient m_http;
};

} // namespace verta::network
