#pragma once

#include <QString>

namespace verta::utils {

// The shown form of a content-server date value: the date alone when the time part is empty or
// only a midnight-like placeholder (00:00:00, 03:00:00, 23:59:59 with any fraction or zone), else
// date and time separated by a blank, without the fraction ("2024-05-01 10:30:00").
QString formatDirectusEventDateLabel(const QString &value);

// The Russian text of a date value: "1 мая 2024", or "1 мая 2024, 10:30:00" when the time carries
// meaning. A value whose date part does not parse comes back as its label.
QString formatDirectusEventDateUserRu(const QString &value);

// The Russian text of a date range: "Даты уточняются" when both ends are blank, the start alone
// when the end is blank or shows the same text, "до " and the end when only the end is known,
// else "start — end".
QString formatDirectusEventDateRange(const QString &from, const QString &to);

} // namespace verta::utils
