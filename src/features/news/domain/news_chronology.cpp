/*
 * Gives each news row a time to be ordered by, taken from whichever date field it carries, and
 * sorts rows by it. A JSON value is routed by type: numbers are taken as they are, texts are tried
 * as a date and then as an integer. The raw-text and the millisecond functions walk the same keys
 * but stop at different points, one at the first non-blank text and the other at the first value
 * that converts.
 */
#include "features/news/domain/news_chronology.h"

#include "core/utils/directus_date.h"
#include "platform/json/json_text.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace verta::news {

namespace {

// The order is the priority. With published_at "soon" and a valid date_created, the raw text is
// "soon" while the milliseconds come from date_created.
const char *const kDateKeys[] = {"published_at", "date_created", "created_at", "created_on", "date"};

std::optional<qint64> integerText(const QString &text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// A trimmed, non-blank text as a date or an integer.
std::optional<qint64> textMs(const QString &trimmed)
{
    // The date reading goes first, so a text that both could read counts as a date.
    if (const auto ms = utils::parseDirectusDateTimeMs(trimmed))
        return ms;
    return integerText(trimmed);
}

std::optional<qint64> numberMs(const QJsonValue &value)
{
    // A JSON integer is taken as a 64-bit value, since a double is exact only up to 2^53.
    const QVariant exact = value.toVariant();
    if (exact.typeId() == QMetaType::LongLong)
        return exact.toLongLong();
    const double d = value.toDouble();
    // The bound lies just below 2^63, about 9.22e18; casting a larger double to qint64 is
    // undefined. Within it the fraction is cut: 1700000000000.9 gives 1700000000000.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(d));
}

std::optional<qint64> valueMs(const QJsonValue &value)
{
    if (value.isDouble())
        return numberMs(value);
    if (value.isString()) {
        const QString trimmed = value.toString().trimmed();
        if (!trimmed.isEmpty())
            return textMs(trimmed);
    }
    return std::nullopt;
}

} // namespace

QString newsChronologyRawFromJson(const QJsonObject &row)
{
    for (const char *key : kDateKeys) {
        const QJsonValue value = row.value(QLatin1String(key));
        if (!utils::jsonValuePresent(value))
            continue;
        const QString text = utils::jsonValueText(value).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

qint64 newsChronologyMsFromJson(const QJsonObject &row)
{
    for (const char *key : kDateKeys) {
        if (const auto ms = valueMs(row.value(QLatin1String(key))))
            return *ms;
    }
    // Without a usable date the id stands in as the time: id 42 counts as 42 ms after the epoch,
    // so undated rows come after those with present-day dates, higher ids first. A fractional id
    // gives 0.
    const QJsonValue id = row.value(QLatin1String("id"));
    if (id.isDouble()) {
        const QVariant exact = id.toVariant();
        return exact.typeId() == QMetaType::LongLong ? exact.toLongLong() : 0;
    }
    if (id.isString())
        return integerText(id.toString()).value_or(0);
    return 0;
}

qint64 newsChronologyMsFromRawDateString(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    return textMs(trimmed).value_or(0);
}

QList<QJsonObject> sortNewsRowsNewestFirst(const QList<QJsonObject> &rows)
{
    // Each row's time is worked out once, so the comparisons do not parse dates again.
    QList<std::pair<qint64, QJsonObject>> keyed;
    keyed.reserve(rows.size());
    for (const QJsonObject &row : rows)
        keyed.append({newsChronologyMsFromJson(row), row});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<QJsonObject> sorted;
    sorted.reserve(keyed.size());
    for (auto &entry : keyed)
        sorted.append(std::move(entry.second));
    return sorted;
}

} // namespace verta::news
