#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace verta::router {

// A location as the router reads it: "/path/with%2Fencoded/segments?key=value#fragment".
// The path keeps its percent-encoding (so an encoded "/" stays inside its segment); query keys and
// values are decoded ("+" as a blank, then percent-escapes). The fragment is dropped.
struct ParsedLocation {
    QString location;             // as given
    QString path;                 // encoded path, trailing "/" removed ("/" stays "/")
    QStringList segments;         // the encoded, non-split segments of path (empty for "/")
    QMap<QString, QString> query; // first occurrence of a key wins
    QString queryString;          // encoded query without "?", as given

    static ParsedLocation parse(const QString &location);
};

// Decodes one percent-encoded path segment (UTF-8). Malformed escapes are kept as they are.
QString decodeSegment(const QString &segment);
// Encodes a text as one path segment: everything but the unreserved characters is escaped,
// so "/", "?", "#", "%" and non-ASCII letters survive a round trip through the matcher.
QString encodeSegment(const QString &text);
// Encodes a query key or value (blank as %20, "+" and "&" escaped).
QString encodeQueryComponent(const QString &text);

} // namespace verta::router
