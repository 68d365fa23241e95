#include "core/utils/event_date_texts.h"

#include "core/utils/directus_date.h"

#include <QRegularExpression>
#include <QStringList>

namespace verta::utils {

namespace {

// True for a time part that only stands in for "no time": the midnights and end-of-day values
// that date pickers and time-zone shifts leave behind.
bool isMeaninglessMidnightLikeTime(const QString &time)
{
    if (time.trimmed().isEmpty())
        return true;
    QString t = time;
    if (const qsizetype dot = t.indexOf(QLatin1Char('.')); dot >= 0)
        t.truncate(dot);
    t = t.trimmed().toUpper();
    if (t.endsWith(QLatin1Char('Z')))
        t.chop(1);
    if (const qsizetype plus = t.indexOf(QLatin1Char('+')); plus > 0)
        t.truncate(plus);
    static const QRegularExpression negativeOffset(QStringLiteral("-\\d\\d:\\d\\d$"));
    t.remove(negativeOffset);
    return t == QLatin1String("00:00:00") || t == QLatin1String("03:00:00") || t == QLatin1String("23:59:59");
}

const char *const kMonthsGenitive[] = {
    "января", "февраля", "марта",    "апреля",  "мая",    "июня",
    "июля",   "августа", "сентября", "октября", "ноября", "декабря",
};

} // namespace

QString formatDirectusEventDateLabel(const QString &value)
{
    const QString v = value.trimmed();
    if (v.isEmpty())
        return {};
    const qsizetype t = v.indexOf(QLatin1Char('T'));
    if (t <= 0)
        return v.section(QLatin1Char(' '), 0, 0);
    if (isMeaninglessMidnightLikeTime(v.mid(t + 1)))
        return v.left(t);
    QString joined = v;
    joined[t] = QLatin1Char(' ');
    if (const qsizetype dot = joined.indexOf(QLatin1Char('.')); dot >= 0)
        joined.truncate(dot);
    return joined;
}

QString formatDirectusEventDateUserRu(const QString &value)
{
    const QString label = formatDirectusEventDateLabel(value);
    const QStringList parts = label.split(QLatin1Char(' '));
    const std::optional<QDateTime> parsed = parseDirectusDateTime(parts.first());
    if (!parsed)
        return label;
    const QDate date = parsed->date();
    QString text = QStringLiteral("%1 %2 %3")
                       .arg(date.day())
                       .arg(QString::fromUtf8(kMonthsGenitive[date.month() - 1]))
                       .arg(date.year());
    if (parts.size() > 1) {
        const QString rest = parts.mid(1).join(QLatin1Char(' ')).trimmed();
        if (!rest.isEmpty())
            text += QStringLiteral(", ") + rest;
    }
    return text;
}

QString formatDirectusEventDateRange(const QString &from, const QString &to)
{
    const bool fromBlank = from.trimmed().isEmpty();
    const bool toBlank = to.trimmed().isEmpty();
    if (fromBlank && toBlank)
        return QStringLiteral("Даты уточняются");
    const QString a = formatDirectusEventDateUserRu(from);
    const QString b = formatDirectusEventDateUserRu(to);
    if (a == b || toBlank)
        return a;
    if (fromBlank)
        return QStringLiteral("до ") + b;
    return a + QStringLiteral(" — ") + b;
}

} // namespace verta::utils
