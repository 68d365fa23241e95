#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace verta::news {

// The date of a raw row of the content server's `news` collection. The date keys are read in the
// order published_at, date_created, created_at, created_on, date.

// The trimmed text of the first date key whose value is present and not blank; empty when none.
QString newsChronologyRawFromJson(const QJsonObject &row);

// Milliseconds since the epoch of the first date key that converts (a date text, a number, or an
// integer text); without one, the row's integer id (or its integer text, else 0).
qint64 newsChronologyMsFromJson(const QJsonObject &row);

// Milliseconds since the epoch of a date text or an integer text; 0 for a blank or other text.
qint64 newsChronologyMsFromRawDateString(const QString &text);

// A copy of the rows, newest first by newsChronologyMsFromJson; rows of equal time keep their
// relative order.
QList<QJsonObject> sortNewsRowsNewestFirst(const QList<QJsonObject> &rows);

} // namespace verta::news
