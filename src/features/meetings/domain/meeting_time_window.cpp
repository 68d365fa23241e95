/*
 * Turns the API's date texts into microsecond instants and answers time questions about a booking:
 * whether a participation still counts, whether video is open, and when that next changes. Texts
 * are parsed once when a booking window is built; the window's methods then compare the stored
 * instants with a `now` given by the caller, so none of them reads a clock. A time zone matters
 * only for parsing texts without an offset and for display.
 */
#include "features/meetings/domain/meeting_time_window.h"
#include "platform/json/json_text.h"

#include <QRegularExpression>

namespace verta::meetings {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString formatMoment(MeetingInstant instant, const QTimeZone &zone)
{
    // The conversion can change the day as well as the hour: 21:30 UTC on 4 March in a +03:00 zone
    // is shown as "05.03 00:30".
    const QDateTime local = dateTimeOf(instant).toTimeZone(zone);
    return twoDigits(local.date().day()) + QLatin1Char('.') + twoDigits(local.date().month()) + QLatin1Char(' ')
           + twoDigits(local.time().hour()) + QLatin1Char(':') + twoDigits(local.time().minute());
}

} // namespace

MeetingInstant meetingInstantOf(const QDateTime &moment)
{
    return MeetingInstant(std::chrono::duration_cast<microseconds>(milliseconds(moment.toMSecsSinceEpoch())));
}

QDateTime dateTimeOf(MeetingInstant instant)
{
    // Floor rounds towards the past on both sides of 1970, where a plain cast would round towards
    // zero: -1 microsecond becomes -1 millisecond, not 0.
    const auto ms = std::chrono::floor<milliseconds>(instant.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count(), Qt::UTC);
}

std::optional<MeetingInstant> parseMeetingInstant(const QString &text)
{
    // Groups 1 to 3 are the date, 4 to 7 the time and its fraction, 8 the "Z", and 9 to 11 the
    // offset's sign, hours and minutes. The zone is nested inside the time part, so a date
    // followed directly by an offset does not match.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?\s*(?:([Zz])|([+-])(\d{2})(?::?(\d{2}))?)?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const bool hasTime = m.capturedLength(4) > 0;
    const QTime time(hasTime ? m.captured(4).toInt() : 0, hasTime ? m.captured(5).toInt() : 0,
                     m.capturedLength(6) > 0 ? m.captured(6).toInt() : 0);
    // The pattern checks only digit counts; this refuses values such as 30 February, 24:00 or a
    // 60th second.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime moment;
    if (m.capturedLength(8) > 0) {
        moment = QDateTime(date, time, Qt::UTC);
    } else if (m.capturedLength(9) > 0) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.capturedLength(11) > 0 ? m.captured(11).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        // The sign applies to hours and minutes together: "-03:30" gives -(3 * 3600 + 30 * 60) =
        // -12600 seconds.
        moment = QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
    } else {
        moment = QDateTime(date, time); // local time
    }
    if (!moment.isValid())
        return std::nullopt;
    // The fraction to the microsecond; digits beyond the sixth are dropped.
    const QString fraction = (m.captured(7) + QStringLiteral("000000")).left(6);
    // Zeros are padded on the right to keep the place value: ".5" becomes 500000 microseconds, not
    // 5, and no fraction becomes 0.
    const microseconds below(fraction.toLongLong());
    return MeetingInstant(std::chrono::duration_cast<microseconds>(std::chrono::seconds(moment.toSecsSinceEpoch()))
                          + below);
}

bool participationIsLive(const QJsonObject &participation, MeetingInstant now)
{
    const QJsonValue bookings = participation.value(QStringLiteral("meeting_bookings"));
    if (!bookings.isObject())
        return false;
    const QJsonObject booking = bookings.toObject();
    const QString status = utils::jsonScalarText(booking.value(QStringLiteral("status")));
    if (status == QLatin1String("ended") || status == QLatin1String("cancelled"))
        return false;
    // A readable end outweighs the status: an "active" booking that ended at 10:00 no longer
    // counts at 10:01, while one with an unfamiliar status counts until its end.
    if (const std::optional<MeetingInstant> ends =
            parseMeetingInstant(utils::jsonScalarText(booking.value(QStringLiteral("ends_at")))))
        return !(*ends < now);
    return status == QLatin1String("scheduled") || status == QLatin1String("active");
}

MeetingBookingWindow MeetingBookingWindow::of(const QJsonObject &booking)
{
    MeetingBookingWindow w;
    w.status = utils::jsonScalarText(booking.value(QStringLiteral("status")));
    w.endsText = utils::jsonScalarText(booking.value(QStringLiteral("ends_at")));
    w.startsAt = parseMeetingInstant(utils::jsonScalarText(booking.value(QStringLiteral("starts_at"))));
    w.endsAt = parseMeetingInstant(w.endsText);
    return w;
}

bool MeetingBookingWindow::released() const
{
    return status == QLatin1String("cancelled") || status == QLatin1String("ended");
}

bool MeetingBookingWindow::timeEnded(MeetingInstant now) const
{
    // Strictly after, so at the exact end the booking is not over yet and video may still be
    // active; the two never hold at once.
    return endsAt && now > *endsAt;
}

bool MeetingBookingWindow::videoActive(MeetingInstant now) const
{
    if (released() || !startsAt || !endsAt)
        return false;
    // A booking from 09:30 to 10:00 has video from 09:15:00 up to and including 10:00:00.
    return !(now < *startsAt - kVideoLead) && !(now > *endsAt);
}

std::optional<MeetingInstant> MeetingBookingWindow::nextChangeAfter(MeetingInstant now) const
{
    std::optional<MeetingInstant> next;
    const auto consider = [&](MeetingInstant at) {
        // Only moments strictly after `now` qualify, so asking again at the returned moment moves
        // on instead of giving the same one.
        if (at > now && (!next || at < *next))
            next = at;
    };
    // Video opens at the beginning minus the lead; it closes, and the time ends, just after the end.
    if (startsAt)
        consider(*startsAt - kVideoLead);
    // The end itself still counts as inside, so the change comes one tick later. For 09:30 to
    // 10:00, asking at 09:00 gives 09:15, asking at 09:20 gives 10:00:00.000001, and asking after
    // that gives none.
    if (endsAt)
        consider(*endsAt + microseconds(1));
    return next;
}

QString MeetingBookingWindow::text(MeetingInstant now, const QTimeZone &zone) const
{
    // The raw end text is the fallback, so an end that could not be parsed is still shown as it
    // came. The video note is added only when both moments are known.
    if (!startsAt)
        return endsText;
    if (!endsAt)
        return formatMoment(*startsAt, zone);
    return formatMoment(*startsAt, zone) + QStringLiteral(" — ") + formatMoment(*endsAt, zone)
           + (videoActive(now) ? QStringLiteral(" · можно видео (за 15 мин до начала)")
                               : QStringLiteral(" · видео недоступно (вне интервала брони)"));
}

} // namespace verta::meetings
