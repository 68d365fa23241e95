/*
 * Decides whether a JSON row meets a filter, and ranks two JSON values for comparison and sorting.
 * matchesFilter walks the fields and the `_and` / `_or` groups, evalCondition takes one field's
 * condition, and applyOperator one operator; nested rows lead back into matchesFilter. Values of
 * different types are compared loosely, since filter arguments may be texts while stored values
 * are numbers, booleans or dates. An unknown operator makes its condition false and is also noted
 * through `error`, so the caller has to look at that after the evaluation.
 */
#include "directus_query.h"

#include "directus_query_parts.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace standin::directus {

namespace {

// The names evalCondition lets through to applyOperator. An operator added there must be listed
// here too, or it is refused as invalid. `_and`, `_or`, `_some` and `_none` are handled before
// this lookup.
const QSet<QString> &operators()
{
    static const QSet<QString> ops{
        QStringLiteral("_eq"),           QStringLiteral("_neq"),
        QStringLiteral("_lt"),           QStringLiteral("_lte"),
        QStringLiteral("_gt"),           QStringLiteral("_gte"),
        QStringLiteral("_in"),           QStringLiteral("_nin"),
        QStringLiteral("_null"),         QStringLiteral("_nnull"),
        QStringLiteral("_empty"),        QStringLiteral("_nempty"),
        QStringLiteral("_contains"),     QStringLiteral("_ncontains"),
        QStringLiteral("_icontains"),    QStringLiteral("_nicontains"),
        QStringLiteral("_starts_with"),  QStringLiteral("_nstarts_with"),
        QStringLiteral("_istarts_with"), QStringLiteral("_nistarts_with"),
        QStringLiteral("_ends_with"),    QStringLiteral("_nends_with"),
        QStringLiteral("_iends_with"),   QStringLiteral("_niends_with"),
        QStringLiteral("_between"),      QStringLiteral("_nbetween"),
        QStringLiteral("_regex"),
    };
    return ops;
}

// ---- values ------------------------------------------------------------------------------

std::optional<QDateTime> parseInstant(const QString &raw)
{
    QString text = raw.trimmed();
    // The length test has to come first, because the characters at 0 and 4 are read next. Together
    // they keep ordinary texts and plain numbers from being tried as dates.
    if (text.size() < 10 || !text.at(0).isDigit() || text.at(4) != QLatin1Char('-'))
        return std::nullopt;
    // A date alone means midnight UTC, so "2024-05-01" ranks equal to "2024-05-01T00:00:00Z".
    if (text.size() == 10) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    }
    // The form with a blank, "2024-05-01 10:00:00", is brought to the `T` form before parsing.
    if (text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid())
        return std::nullopt;
    // setTimeSpec keeps the clock reading and does not convert: 10:00 without a zone becomes 10:00
    // UTC, whatever zone the machine runs in.
    if (dt.timeSpec() == Qt::LocalTime)
        dt.setTimeSpec(Qt::UTC); // a stored date-time without zone is read as UTC here
    return dt;
}

// Filter values arrive as texts; these words stand for the JSON values, as on the real server.
QJsonValue parseFilterValue(const QJsonValue &arg)
{
    // Values that are already JSON numbers, booleans, lists or null pass unchanged.
    if (!arg.isString())
        return arg;
    const QString s = arg.toString();
    if (s == QLatin1String("true"))
        return true;
    if (s == QLatin1String("false"))
        return false;
    if (s == QLatin1String("null") || s == QLatin1String("NULL"))
        return QJsonValue(QJsonValue::Null);
    // The moment is written as UTC text, which parseInstant reads back when orderValues compares
    // it with a stored date.
    if (const auto now = dynamicNow(s))
        return now->toUTC().toString(Qt::ISODateWithMs);
    return arg;
}

// The common text form for values that have no closer comparison. Null gives an empty text, lists
// and objects their compact JSON.
QString textOf(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: return idText(v);
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
    case QJsonValue::Undefined: return QString();
    default: break;
    }
    return QString::fromUtf8(QJsonDocument(v.isObject() ? QJsonDocument(v.toObject()) : QJsonDocument(v.toArray()))
                                 .toJson(QJsonDocument::Compact));
}

} // namespace

// A missing field reads as undefined, so it filters and sorts just like a stored null.
bool isNullish(const QJsonValue &v)
{
    return v.isNull() || v.isUndefined();
}

namespace {

// The whole text must be a number once trimmed: " 12 " gives 12, "12a" and an empty text give
// none. Booleans are not taken as numbers.
std::optional<double> numberOf(const QJsonValue &v)
{
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok)
            return d;
    }
    return std::nullopt;
}

// Any number but 0 is true. Texts other than true, false, 1 and 0 give none, so "yes" equals
// neither boolean.
std::optional<bool> boolOf(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    if (v.isString()) {
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("1"))
            return true;
        if (s == QLatin1String("false") || s == QLatin1String("0"))
            return false;
    }
    return std::nullopt;
}

// Parses the argument itself, so callers pass it raw. The checks run from null over boolean and
// number to text, and the first that applies decides. A stored number 5 equals "5.0", but a stored
// text "5" does not, because two texts are compared as texts.
bool equalValues(const QJsonValue &storedValue, const QJsonValue &rawArg)
{
    const QJsonValue arg = parseFilterValue(rawArg);
    // An expanded relation compares by the related row's id, as its foreign key would.
    const QJsonValue stored = storedValue.isObject() && storedValue.toObject().contains(QStringLiteral("id"))
                                  ? storedValue.toObject().value(QStringLiteral("id"))
                                  : storedValue;
    if (isNullish(stored) || isNullish(arg))
        return isNullish(stored) && isNullish(arg);
    // Booleans come before numbers so that a stored true meets "1" and a stored 1 meets "true".
    if (stored.isBool() || arg.isBool()) {
        const auto a = boolOf(stored), b = boolOf(arg);
        return a && b && *a == *b;
    }
    if (stored.isDouble()) {
        const auto b = numberOf(arg);
        return b && *b == stored.toDouble();
    }
    if (stored.isString() && arg.isDouble()) {
        const auto a = numberOf(stored);
        return a && *a == arg.toDouble();
    }
    return textOf(stored) == textOf(arg);
}

} // namespace

// Order of two non-null values for comparisons and sorting; none when they do not compare.
std::optional<int> orderValues(const QJsonValue &a, const QJsonValue &b)
{
    if (isNullish(a) || isNullish(b))
        return std::nullopt;
    // One number is enough to compare by value: "10" ranks above 9. Two texts do not get here, so
    // "10" ranks below "9". When the other side is no number, the comparison falls through to the
    // text forms.
    if (a.isDouble() || b.isDouble()) {
        const auto x = numberOf(a), y = numberOf(b);
        if (x && y)
            return *x < *y ? -1 : (*x > *y ? 1 : 0);
    }
    // False ranks before true.
    if (a.isBool() && b.isBool())
        return int(a.toBool()) - int(b.toBool());
    if (a.isString() && b.isString()) {
        // Two date texts compare as moments: "2024-05-01T12:00:00+02:00" equals
        // "2024-05-01T10:00:00Z". If either is no date, both compare as plain texts.
        const auto x = parseInstant(a.toString()), y = parseInstant(b.toString());
        if (x && y)
            return *x < *y ? -1 : (*x > *y ? 1 : 0);
        const int c = a.toString().compare(b.toString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const int c = textOf(a).compare(textOf(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {

// Brings a list argument to one form: "a, b" becomes ["a", "b"], and a single other value a list
// of one. An empty text gives a list with one empty entry, not an empty list.
QJsonArray listArg(const QJsonValue &arg)
{
    if (arg.isArray())
        return arg.toArray();
    if (arg.isString()) {
        QJsonArray out;
        for (const QString &s : arg.toString().split(QLatin1Char(',')))
            out.append(s.trimmed());
        return out;
    }
    return QJsonArray{arg};
}

// Numbers and booleans do not count as empty, not even 0 and false.
bool isEmptyValue(const QJsonValue &v)
{
    if (isNullish(v))
        return true;
    if (v.isString())
        return v.toString().isEmpty();
    if (v.isArray())
        return v.toArray().isEmpty();
    if (v.isObject())
        return v.toObject().isEmpty();
    return false;
}

// Expects an operator from operators(). `arg` is the parsed argument, while `rawArg` goes to
// equalValues, which parses for itself, and to the list, regex and text operators, which need the
// text as it came.
bool applyOperator(const QJsonValue &stored, const QString &op, const QJsonValue &rawArg)
{
    const QJsonValue arg = parseFilterValue(rawArg);
    // The null and empty tests take a flag that can turn them round: `_null` with false holds for
    // values that are not null. An argument that boolOf cannot read counts as false.
    const auto truthy = [&arg] { return boolOf(arg).value_or(false); };
    // As in SQL, a comparison with a stored null holds for no operator but the null tests
    // (and _eq / _neq against null itself).
    if (op == QLatin1String("_eq"))
        return equalValues(stored, rawArg);
    // Against null this is a plain "is not null" test. Against another value a stored null fails,
    // although it differs.
    if (op == QLatin1String("_neq"))
        return isNullish(arg) ? !isNullish(stored) : (!isNullish(stored) && !equalValues(stored, rawArg));
    if (op == QLatin1String("_lt") || op == QLatin1String("_lte") || op == QLatin1String("_gt")
        || op == QLatin1String("_gte")) {
        // A null on either side gives no order, and then all four operators fail.
        const auto c = orderValues(stored, arg);
        if (!c)
            return false;
        if (op == QLatin1String("_lt"))
            return *c < 0;
        if (op == QLatin1String("_lte"))
            return *c <= 0;
        if (op == QLatin1String("_gt"))
            return *c > 0;
        return *c >= 0;
    }
    if (op == QLatin1String("_in") || op == QLatin1String("_nin")) {
        if (isNullish(stored))
            return false;
        bool found = false;
        // Each entry is compared by the loose rules of equalValues, so `_in` with "1,2" finds a
        // stored number 2.
        for (const QJsonValue &v : listArg(rawArg))
            found = found || equalValues(stored, v);
        return op == QLatin1String("_in") ? found : !found;
    }
    if (op == QLatin1String("_null"))
        return truthy() ? isNullish(stored) : !isNullish(stored);
    if (op == QLatin1String("_nnull"))
        return truthy() ? !isNullish(stored) : isNullish(stored);
    if (op == QLatin1String("_empty"))
        return truthy() ? isEmptyValue(stored) : !isEmptyValue(stored);
    if (op == QLatin1String("_nempty"))
        return truthy() ? !isEmptyValue(stored) : isEmptyValue(stored);
    if (op == QLatin1String("_between") || op == QLatin1String("_nbetween")) {
        const QJsonArray range = listArg(rawArg);
        // There must be exactly two bounds; with any other count `_nbetween` fails as well. Both
        // bounds belong to the range, so "1,5" includes 5.
        if (range.size() != 2 || isNullish(stored))
            return false;
        // The bounds are parsed one by one after the split, which lets "$NOW(-7 days),$NOW" work
        // as a range.
        const auto lo = orderValues(stored, parseFilterValue(range.at(0)));
        const auto hi = orderValues(stored, parseFilterValue(range.at(1)));
        const bool inside = lo && hi && *lo >= 0 && *hi <= 0;
        return op == QLatin1String("_between") ? inside : !inside;
    }
    if (op == QLatin1String("_regex")) {
        // The pattern may match anywhere in the text unless it has anchors. An invalid pattern
        // matches nothing.
        const QRegularExpression re(textOf(rawArg));
        return !isNullish(stored) && re.isValid() && re.match(textOf(stored)).hasMatch();
    }
    // Text operators: "_n" negates, "_i" ignores letter case.
    QString base = op;
    bool negate = false;
    // `_n` must come off before `_i`: `_nistarts_with` becomes `_istarts_with` with negation, then
    // `_starts_with` ignoring case. Other operators with these beginnings, such as `_nin` and
    // `_in`, have returned by now.
    if (base.startsWith(QLatin1String("_n"))) {
        negate = true;
        base = QLatin1Char('_') + base.mid(2);
    }
    Qt::CaseSensitivity cs = Qt::CaseSensitive;
    if (base.startsWith(QLatin1String("_i"))) {
        cs = Qt::CaseInsensitive;
        base = QLatin1Char('_') + base.mid(2);
    }
    // This precedes the negation, so a stored null fails `_ncontains` too.
    if (isNullish(stored))
        return false;
    const QString hay = textOf(stored);
    const QString needle = textOf(rawArg);
    bool result = false;
    if (base == QLatin1String("_contains"))
        result = hay.contains(needle, cs);
    else if (base == QLatin1String("_starts_with"))
        result = hay.startsWith(needle, cs);
    else if (base == QLatin1String("_ends_with"))
        result = hay.endsWith(needle, cs);
    return negate ? !result : result;
}

bool evalCondition(const QJsonValue &stored, const QJsonValue &condition, std::optional<QueryError> *error);

// One and the same element must meet the whole filter. Elements that are not objects, such as bare
// ids, are passed over.
bool anyElementMatches(const QJsonArray &list, const QJsonObject &filter, std::optional<QueryError> *error)
{
    for (const QJsonValue &element : list)
        if (element.isObject() && matchesFilter(element.toObject(), filter, error))
            return true;
    return false;
}

// All entries of the condition must hold: {"_gte": 1, "_lt": 5} fails for 5. An empty condition
// object holds for every value.
bool evalCondition(const QJsonValue &stored, const QJsonValue &condition, std::optional<QueryError> *error)
{
    if (!condition.isObject()) // filter[status]=published: shorthand for _eq
        return equalValues(stored, condition);
    const QJsonObject cond = condition.toObject();
    for (auto it = cond.begin(); it != cond.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("_some") || key == QLatin1String("_none")) {
            // A value that is no list has no matching element, so `_some` fails on it and `_none`
            // holds.
            const bool any = stored.isArray() && anyElementMatches(stored.toArray(), it.value().toObject(), error);
            if ((key == QLatin1String("_some")) != any)
                return false;
            continue;
        }
        if (key.startsWith(QLatin1Char('_'))) {
            if (!operators().contains(key)) {
                // The first error is kept and later ones do not replace it.
                if (error && !*error)
                    *error = invalid(QStringLiteral("Invalid filter operator \"%1\".").arg(key));
                return false;
            }
            if (!applyOperator(stored, key, it.value()))
                return false;
            continue;
        }
        // A field of a nested row: of the object itself, or of any row of a list.
        const QJsonObject nested{{key, it.value()}};
        if (stored.isObject()) {
            if (!matchesFilter(stored.toObject(), nested, error))
                return false;
        } else if (stored.isArray()) {
            if (!anyElementMatches(stored.toArray(), nested, error))
                return false;
        } else if (key == QLatin1String("id") && !isNullish(stored)) {
            // An unexpanded relation holds the related row's id.
            if (!evalCondition(stored, it.value(), error))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

// All entries of a filter must hold, so an empty filter, like an empty `_and`, matches every row,
// while an empty `_or` matches none. `error` may be null when the caller has no use for it.
bool matchesFilter(const QJsonObject &row, const QJsonObject &filter, std::optional<QueryError> *error)
{
    for (auto it = filter.begin(); it != filter.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("_and")) {
            for (const QJsonValue &v : it.value().toArray())
                if (!matchesFilter(row, v.toObject(), error))
                    return false;
        } else if (key == QLatin1String("_or")) {
            bool any = false;
            // The call stands before `|| any` so that every branch is evaluated even after a
            // match; the other way round, an unknown operator in a later branch would go
            // unnoticed.
            for (const QJsonValue &v : it.value().toArray())
                any = matchesFilter(row, v.toObject(), error) || any;
            if (!any)
                return false;
        } else if (!evalCondition(row.value(key), it.value(), error)) {
            return false;
        }
    }
    return true;
}

QString idText(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Whole numbers are written without point or exponent, so 12.0 gives "12". The bound lies
        // just under 2^53, past which a double no longer holds every whole number.
        if (std::floor(d) == d && std::abs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

// Reads `$NOW` and forms such as `$NOW(-1 day)`. For any other text it gives none, and
// parseFilterValue then keeps the text as it is.
std::optional<QDateTime> dynamicNow(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^\\$NOW(?:\\((.*)\\))?$"));
    const QRegularExpressionMatch m = whole.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    QDateTime at = QDateTime::currentDateTimeUtc();
    const QString adjust = m.captured(1).trimmed();
    if (adjust.isEmpty())
        return at;
    // Parts are applied from left to right, each with its own sign: "-1 day 2 hours" goes back a
    // day and then forward two hours. Months and years are calendar steps, not fixed numbers of
    // days.
    static const QRegularExpression part(QStringLiteral("([+-]?)\\s*(\\d+)\\s*([a-z]+)"));
    auto it = part.globalMatch(adjust.toLower());
    bool any = false;
    while (it.hasNext()) {
        const QRegularExpressionMatch p = it.next();
        any = true;
        const int n = p.captured(2).toInt() * (p.captured(1) == QLatin1String("-") ? -1 : 1);
        QString unit = p.captured(3);
        // Dropping the plural lets "hour" and "hours" share a branch.
        if (unit.endsWith(QLatin1Char('s')))
            unit.chop(1);
        if (unit == QLatin1String("second") || unit == QLatin1String("sec"))
            at = at.addSecs(n);
        else if (unit == QLatin1String("minute") || unit == QLatin1String("min"))
            at = at.addSecs(qint64(n) * 60);
        else if (unit == QLatin1String("hour"))
            at = at.addSecs(qint64(n) * 3600);
        else if (unit == QLatin1String("day"))
            at = at.addDays(n);
        else if (unit == QLatin1String("week"))
            at = at.addDays(qint64(n) * 7);
        else if (unit == QLatin1String("month"))
            at = at.addMonths(n);
        else if (unit == QLatin1String("year"))
            at = at.addYears(n);
        else
            return std::nullopt;
    }
    // Text in the brackets without a single readable part is refused rather than taken as the
    // present moment, as an unknown unit is.
    if (!any)
        return std::nullopt;
    return at;
}

} // namespace standin::directus
