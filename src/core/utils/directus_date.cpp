/*
 * Parses ISO-style date and time text into a QDateTime or straight into epoch milliseconds.
 * parseFields walks a Reader once over the trimmed text and yields date, time and zone, or nothing
 * as soon as the text does not fit. Both public functions build on it, so they accept the same
 * grammar and differ only in how they convert the fields. Text without a zone is taken as local
 * time; zoned text is brought to UTC.
 */
#include "core/utils/directus_date.h"

namespace verta::utils {

namespace {

// A cursor over the trimmed text; every reader takes what it names or nothing.
class Reader {
public:
    explicit Reader(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_pos == m_text.size(); }

    // Exactly `count` ASCII digits as a number.
    std::optional<int> digits(int count)
    {
        // The length check keeps the indexing in range, and m_pos moves only after every digit has
        // passed, so a failed read consumes nothing.
        if (m_pos + count > m_text.size())
            return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char16_t c = m_text[m_pos + i].unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c - u'0');
        }
        m_pos += count;
        return value;
    }

    // One or more ASCII digits, of which the first three make milliseconds.
    std::optional<int> fractionMillis()
    {
        int value = 0, taken = 0;
        while (!atEnd()) {
            const char16_t c = m_text[m_pos].unicode();
            if (c < u'0' || c > u'9')
                break;
            // Later digits are consumed but dropped, so the fraction is cut, not rounded: "123987"
            // gives 123. This also keeps value from overflowing on long fractions.
            if (taken < 3)
                value = value * 10 + (c - u'0');
            ++taken;
            ++m_pos;
        }
        if (taken == 0)
            return std::nullopt;
        // Scales a short fraction up to milliseconds: "5" becomes 50, then 500.
        for (int i = taken; i < 3; ++i)
            value *= 10;
        return value;
    }

    bool take(char16_t c)
    {
        if (atEnd() || m_text[m_pos].unicode() != c)
            return false;
        ++m_pos;
        return true;
    }

    bool takeAny(std::initializer_list<char16_t> options)
    {
        for (const char16_t c : options) {
            if (take(c))
                return true;
        }
        return false;
    }

    qsizetype position() const { return m_pos; }
    void rewind(qsizetype pos) { m_pos = pos; }

private:
    // A view, not a copy: the text must outlive the reader, as the argument of parseFields does.
    QStringView m_text;
    qsizetype m_pos = 0;
};

// The fields of one value: its date, time and zone (none: local time).
struct Fields {
    QDate date;
    QTime time;
    bool zoned = false;
    int offsetSeconds = 0; // east of UTC
};

std::optional<Fields> parseFields(const QString &text)
{
    Reader in(QStringView(text).trimmed());
    const auto year = in.digits(4);
    if (!year || !in.take(u'-'))
        return std::nullopt;
    const auto month = in.digits(2);
    if (!month || !in.take(u'-'))
        return std::nullopt;
    const auto day = in.digits(2);
    if (!day)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    // Rejects days the calendar lacks, such as 2023-02-29, which the digit checks let through.
    if (!date.isValid())
        return std::nullopt;
    if (in.atEnd())
        return Fields{date, QTime(0, 0), false, 0};

    if (!in.takeAny({u'T', u' '}))
        return std::nullopt;
    const auto hour = in.digits(2);
    if (!hour || !in.take(u':'))
        return std::nullopt;
    const auto minute = in.digits(2);
    if (!minute)
        return std::nullopt;
    int second = 0, millis = 0;
    // Seconds are optional, but a ':' without two digits after it is put back. The leftover then
    // matches no zone below, so "10:20:" and "10:20:5" give nothing; a '.' without digits is
    // rejected the same way.
    if (const qsizetype beforeSeconds = in.position(); in.take(u':')) {
        const auto s = in.digits(2);
        if (!s) {
            in.rewind(beforeSeconds);
        } else {
            second = *s;
            if (const qsizetype beforeFraction = in.position(); in.takeAny({u'.', u','})) {
                const auto f = in.fractionMillis();
                if (f)
                    millis = *f;
                else
                    in.rewind(beforeFraction);
            }
        }
    }
    const QTime time(*hour, *minute, second, millis);
    // Hour 24 and second 60 are out of range for QTime, so such text gives nothing.
    if (!time.isValid())
        return std::nullopt;

    // One space may stand before the zone, as in "10:20:30 +03:00".
    in.take(u' ');
    if (in.atEnd())
        return Fields{date, time, false, 0};
    if (in.takeAny({u'Z', u'z'}))
        return in.atEnd() ? std::optional<Fields>(Fields{date, time, true, 0}) : std::nullopt;

    int sign = 0;
    if (in.take(u'+'))
        sign = 1;
    else if (in.take(u'-'))
        sign = -1;
    else
        return std::nullopt;
    const auto offsetHours = in.digits(2);
    if (!offsetHours)
        return std::nullopt;
    int offsetMinutes = 0;
    // Minutes may be left out or written with or without a colon: "+03", "+0300" and "+03:00" are
    // equal. Anything after them rejects the whole text.
    if (!in.atEnd()) {
        in.take(u':');
        const auto m = in.digits(2);
        if (!m || !in.atEnd())
            return std::nullopt;
        offsetMinutes = *m;
    }
    if (*offsetHours > 23 || offsetMinutes > 59)
        return std::nullopt;
    // The sign covers hours and minutes together: "-05:30" gives -(18000 + 1800) = -19800 seconds.
    return Fields{date, time, true, sign * (*offsetHours * 3600 + offsetMinutes * 60)};
}

} // namespace

std::optional<QDateTime> parseDirectusDateTime(const QString &text)
{
    const std::optional<Fields> f = parseFields(text);
    if (!f)
        return std::nullopt;
    if (!f->zoned)
        return QDateTime(f->date, f->time, Qt::LocalTime);
    if (f->offsetSeconds == 0)
        return QDateTime(f->date, f->time, Qt::UTC);
    // The wall time is read at its own offset and then shifted: 10:00 at +03:00 becomes 07:00 UTC.
    return QDateTime(f->date, f->time, Qt::OffsetFromUTC, f->offsetSeconds).toUTC();
}

std::optional<qint64> parseDirectusDateTimeMs(const QString &text)
{
    const std::optional<Fields> f = parseFields(text);
    if (!f)
        return std::nullopt;
    // Local time depends on the system's zone rules for that date, so it goes through QDateTime;
    // zoned text needs only the arithmetic below.
    if (!f->zoned)
        return QDateTime(f->date, f->time, Qt::LocalTime).toMSecsSinceEpoch();
    constexpr qint64 kEpochJulianDay = 2440588; // 1970-01-01
    // Clocks east of UTC run ahead, so the offset is subtracted. For 1970-01-02T03:00+03:00 this
    // is 1 * 86400000 + 10800000 - 10800000 = 86400000. toJulianDay() returns a 64-bit value, so
    // the product does not overflow an int.
    return (f->date.toJulianDay() - kEpochJulianDay) * 86400000 + f->time.msecsSinceStartOfDay()
           - qint64(f->offsetSeconds) * 1000;
}

} // namespace verta::utils
