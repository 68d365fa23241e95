#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>
#include <chrono>
#include <optional>

namespace verta::meetings {

// A moment on the server's time line, to the microsecond (the back end writes six-digit fractions).
using MeetingInstant = std::chrono::sys_time<std::chrono::microseconds>;

// The moment a QDateTime stands for (its milliseconds).
MeetingInstant meetingInstantOf(const QDateTime &moment);
// The moment as a QDateTime in UTC (the microseconds below a millisecond dropped).
QDateTime dateTimeOf(MeetingInstant instant);

// An ISO 8601 date-time text as the meetings API writes it: a date, then "T" or a blank and a time
// of hours and minutes with optional seconds and a fraction of any length (".123456"), then "Z",
// an offset ("+03:00", "+0300", "+03") or nothing, which means local time; a date alone is its
// local midnight. Blanks around the text are ignored. None for any other text, for an impossible
// date or time, and for the empty text.
std::optional<MeetingInstant> parseMeetingInstant(const QString &text);

// Whether the member's participation (an element of the rooms answer's `my_participations` or a
// room's `my_participation`) still counts at `now`: its `meeting_bookings` must be an object whose
// `status` is neither "ended" nor "cancelled"; a booking with an `ends_at` that parses counts until
// that moment (the end itself included), compared as instants; a booking without one (or with a
// text that does not parse) counts while its status is "scheduled" or "active".
bool participationIsLive(const QJsonObject &participation, MeetingInstant now);

// The rules of one booking (the `booking` object of a booking answer) at a moment.
struct MeetingBookingWindow {
    // Video opens this long before the beginning.
    static constexpr std::chrono::seconds kVideoLead{900};

    std::optional<MeetingInstant> startsAt;
    std::optional<MeetingInstant> endsAt;
    QString status;   // the booking's `status`, empty when absent
    QString endsText; // `ends_at` as it came (empty when absent)

    static MeetingBookingWindow of(const QJsonObject &booking);

    // "cancelled" or "ended".
    bool released() const;
    // The end parses and `now` is after it.
    bool timeEnded(MeetingInstant now) const;
    // Not released, both moments parse, and `now` lies from 15 minutes before the beginning to the
    // end, both included.
    bool videoActive(MeetingInstant now) const;
    // The next moment after `now` at which videoActive or timeEnded changes, if any.
    std::optional<MeetingInstant> nextChangeAfter(MeetingInstant now) const;
    // "05.03 09:30 — 05.03 10:00 · можно видео (за 15 мин до начала)" in the local time of `zone`;
    // without a beginning the raw `ends_at` text, without an end the beginning alone.
    QString text(MeetingInstant now, const QTimeZone &zone) const;
};

} // namespace verta::meetings
