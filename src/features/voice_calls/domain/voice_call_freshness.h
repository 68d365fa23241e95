#pragma once

#include <QDateTime>
#include <QJsonObject>

namespace verta::voice_calls {

// How long a ringing row is offered after its creation.
inline constexpr qint64 kRingingFreshMs = 90'000;

// True when the row's "created_at" (ISO 8601) lies at most 90 seconds before `now`, or after it.
// A missing, empty or unparsable time is never fresh. Times are compared as instants.
bool isVoiceCallRowFresh(const QJsonObject &row, const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace verta::voice_calls
