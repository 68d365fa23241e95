#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace standin {

// Demo data files are JSON. So that a demo stays current whatever the day, a text value may
// name a moment relative to the time the data is loaded:
//   "$NOW(-3 days)"              an instant in UTC:           "2026-12-12T10:15:00.000Z"
//   "$DATE(+10 days)"            a calendar date:             "2026-12-25"
//   "$DATETIME(+10 days @ 09:30)" a date and clock time, no zone: "2026-12-25T09:30:00"
// (units: minute, hour, day, week, month, year; several may follow each other: "-1 year +2 days").
QJsonValue resolveDemoValue(const QJsonValue &value);

// The JSON of a file with the moments above resolved; none (and `error` set) when unreadable.
std::optional<QJsonValue> readDemoJson(const QString &path, QString *error = nullptr);

// A PNG picture of `width` x `height`: a diagonal gradient between two "#rrggbb" colours under a
// ridge line drawn from `seed`. Stands in for photos and logos.
QByteArray makeDemoPicture(int width, int height, const QString &colorA, const QString &colorB, uint seed);

} // namespace standin
