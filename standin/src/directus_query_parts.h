#pragma once

#include "directus_query.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

// What the files of the content server's queries share among themselves; no part of the query
// interface (directus_query.h).
namespace standin::directus {

// 400 INVALID_QUERY with this message.
QueryError invalid(const QString &message);

// "a, b,,c" -> [a, b, c].
QStringList commaList(const QString &text);

bool isNullish(const QJsonValue &v);

// Order of two non-null values for comparisons and sorting; none when they do not compare.
std::optional<int> orderValues(const QJsonValue &a, const QJsonValue &b);

} // namespace standin::directus
