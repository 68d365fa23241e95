#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace verta::voice_calls {

// One `voice_calls` row addressed to the member, decoded once where it arrives (the realtime
// feed, the poll, a read of the row). A change carries whole rows; a read may carry only some
// columns, so mergedWith() keeps what a row does not say.
struct IncomingCall {
    QString id;
    QString kind;      // "video" for a video call; anything else is a voice call
    QString callerId;  // empty when the row did not say
    QString createdAt; // ISO 8601 as the back end wrote it
    QString state;     // "ringing", "accepted", "ended", "rejected", "missed"

    bool isVideo() const { return kind == QLatin1String("video"); }
    bool isRinging() const { return state == QLatin1String("ringing"); }
    // Created at most 90 seconds before `now` (or after it); see isVoiceCallRowFresh.
    bool isFresh(const QDateTime &now) const;
    bool isRingingFresh(const QDateTime &now) const { return isRinging() && isFresh(now); }

    // None for a row without a text id.
    static std::optional<IncomingCall> fromRow(const QJsonObject &row);
    // This call with the columns `row` carries taken over; the state only forwards (ringing,
    // accepted, then ended, rejected or missed): an older row never takes a call back.
    IncomingCall mergedWith(const QJsonObject &row) const;
};

} // namespace verta::voice_calls
