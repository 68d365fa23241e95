#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace standin {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the stand-in received it. Recorded for the tests exactly like this.
struct IncomingRequest {
    QByteArray method;  // upper case: "GET", "HEAD", ...
    QString path;       // as received, percent-encoding kept: "/directus/items/news"
    QString rawQuery;   // as received, without "?"; percent-encoding kept
    HeaderList headers; // in the order received
    QByteArray body;
    QDateTime receivedAt;

    // The path split at "/" (empty segments dropped), each segment percent-decoded on its own,
    // so an id holding an encoded "/" stays one segment.
    QStringList segments() const;
    // The whole path percent-decoded.
    QString decodedPath() const;
    // The query decoded the way form-encoded queries are ("+" is a space), in order.
    QList<QPair<QString, QString>> queryItems() const;
    // The first value of `key`; a null string when the key is absent.
    QString queryValue(const QString &key) const;
    bool hasQueryItem(const QString &key) const;
    // A header value (case-insensitive name); empty when absent.
    QByteArray header(const QByteArray &name) const;
    // The token of an "Authorization: Bearer <token>" header; empty when there is none.
    QString bearerToken() const;
    // The body decoded as JSON; undefined when empty or not JSON.
    QJsonValue json() const;
};

using RecordedRequest = IncomingRequest;

// An answer a module gives. The server writes it (with Content-Length) on the connection.
struct Answer {
    int status = 200;
    QByteArray body;
    QByteArray contentType;
    HeaderList headers;

    static Answer json(const QJsonValue &value, int status = 200);
    static Answer text(const QByteArray &body, int status = 200,
                       const QByteArray &contentType = QByteArrayLiteral("text/plain; charset=utf-8"));
    static Answer empty(int status = 204);
};

// A scripted fault: applies to requests whose method matches (empty: any) and whose decoded
// path starts with `pathPrefix`. Faults are tried in the order they were set; the first that
// matches is used.
struct Fault {
    QByteArray method;                         // empty: every method
    QString pathPrefix;                        // "/directus/items/events"
    int status = 0;                            // answer this status instead of the normal answer
    std::optional<QByteArray> body;            // body of that answer (default: a small JSON error)
    std::chrono::milliseconds delay{0};        // wait this long before answering
    bool hang = false;                         // never answer (the connection stays open)
    bool malformedJson = false;                // the body is cut off JSON
    bool stallAfterHeaders = false;            // send the headers and half the body, then nothing
    std::chrono::milliseconds dripInterval{0}; // send the body in `dripPieces` pieces this far apart
    int dripPieces = 5;
    int times = -1; // for this many requests; -1: until cleared
    QString id;     // set by the server when the fault is added

    bool matches(const QByteArray &method, const QString &decodedPath) const;
};

} // namespace standin
