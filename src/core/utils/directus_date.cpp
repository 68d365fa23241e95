#include "core/utils/directus_date.h"

#include <QRegularExpression>

namespace verta::utils {

std::optional<QDateTime> parseDirectusDateTime(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})"                        // date
        "(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?" // time, seconds, fraction
        " ?(?:([Zz])|([+-])(\\d{2})(?::?(\\d{2}))?)?)?$"));  // zone
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;

    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    if (m.captured(4).isEmpty())
        return QDateTime(date, QTime(0, 0), Qt::LocalTime);

    int millis = 0;
    if (const QString fraction = m.captured(7); !fraction.isEmpty())
        millis = (fraction + QStringLiteral("00")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), millis);
    if (!time.isValid())
        return std::nullopt;

    if (!m.captured(8).isEmpty())
        return QDateTime(date, time, Qt::UTC);
    if (m.captured(9).isEmpty())
        return QDateTime(date, time, Qt::LocalTime);

    const int offsetHours = m.captured(10).toInt();
    const int offsetMinutes = m.captured(11).toInt();
    if (offsetHours > 23 || offsetMinutes > 59)
        return std::nullopt;
    const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
    const int offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}

} // namespace verta::utils
