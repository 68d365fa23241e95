#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace verta::utils {

// The one reader of the content server's date values. Accepts, after trimming:
//   YYYY-MM-DD
//   YYYY-MM-DD{T| }HH:MM[:SS[{.|,}fraction]][zone]
// where zone is "Z"/"z" or an offset "+HH", "+HHMM" or "+HH:MM" (or "-"), optionally after one
// blank. A value without a zone is a local date and time (Qt::LocalTime); a value with a zone is
// the instant it names, given in UTC (Qt::UTC). Fractions beyond milliseconds are cut off, which
// rounds the instant down. Out-of-range fields (month 13, 30 February, 24:00) do not parse.
std::optional<QDateTime> parseDirectusDateTime(const QString &text);

// The same reading as milliseconds since the epoch (what toMSecsSinceEpoch of the date-time
// gives), without making the date-time where the value names its zone: for sorting long lists.
std::optional<qint64> parseDirectusDateTimeMs(const QString &text);

} // namespace verta::utils
