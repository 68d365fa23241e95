#include "directus_query.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace standin::directus {

namespace {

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

QueryError invalid(const QString &message)
{
    return QueryError{400, QStringLiteral("INVALID_QUERY"), message};
}

QueryError unknownFilterField(const QString &field, const QString &collection)
{
    return invalid(QStringLiteral("Invalid query. Invalid filter key \"%1\" on \"%2\".").arg(field, collection));
}

// What the server answers when the database refuses a query (a sort on a column it lacks).
QueryError databaseFailure()
{
    return QueryError{500, QStringLiteral("INTERNAL_SERVER_ERROR"), QStringLiteral("An unexpected error occurred.")};
}

// "filter[_or][0][status][_eq]" -> base "filter", path [_or, 0, status, _eq].
bool splitBracketKey(const QString &key, QString *base, QStringList *path)
{
    const qsizetype open = key.indexOf(QLatin1Char('['));
    if (open < 0) {
        *base = key;
        path->clear();
        return true;
    }
    *base = key.left(open);
    path->clear();
    qsizetype i = open;
    while (i < key.size()) {
        if (key.at(i) != QLatin1Char('['))
            return false;
        const qsizetype close = key.indexOf(QLatin1Char(']'), i);
        if (close < 0)
            return false;
        path->append(key.mid(i + 1, close - i - 1));
        i = close + 1;
    }
    return true;
}

QJsonValue setPath(const QJsonValue &node, const QStringList &path, qsizetype i, const QJsonValue &leaf)
{
    if (i == path.size())
        return leaf;
    QJsonObject object = node.toObject();
    QString key = path.at(i);
    if (key.isEmpty())
        key = QString::number(object.size()); // "x[]=..." appends
    object.insert(key, setPath(object.value(key), path, i + 1, leaf));
    return object;
}

// Objects whose keys are all indices become lists (the bracket form of _and/_or lists).
QJsonValue normalize(const QJsonValue &value)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(normalize(v));
        return out;
    }
    if (!value.isObject())
        return value;
    const QJsonObject object = value.toObject();
    bool indices = !object.isEmpty();
    QList<QPair<int, QJsonValue>> numbered;
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool ok = false;
        const int index = it.key().toInt(&ok);
        indices = indices && ok && index >= 0;
        const QJsonValue child = normalize(it.value());
        numbered.append({index, child});
        out.insert(it.key(), child);
    }
    if (!indices)
        return out;
    std::sort(numbered.begin(), numbered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QJsonArray list;
    for (const auto &n : numbered)
        list.append(n.second);
    return list;
}

QStringList commaList(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

std::optional<QJsonObject> parseJsonObject(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QJsonObject andFilters(const QJsonObject &a, const QJsonObject &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return QJsonObject{{QStringLiteral("_and"), QJsonArray{a, b}}};
}

// ---- values ------------------------------------------------------------------------------

std::optional<QDateTime> parseInstant(const QString &raw)
{
    QString text = raw.trimmed();
    if (text.size() < 10 || !text.at(0).isDigit() || text.at(4) != QLatin1Char('-'))
        return std::nullopt;
    if (text.size() == 10) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    }
    if (text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid())
        return std::nullopt;
    if (dt.timeSpec() == Qt::LocalTime)
        dt.setTimeSpec(Qt::UTC); // a stored date-time without zone is read as UTC here
    return dt;
}

// Filter values arrive as texts; these words stand for the JSON values, as on the real server.
QJsonValue parseFilterValue(const QJsonValue &arg)
{
    if (!arg.isString())
        return arg;
    const QString s = arg.toString();
    if (s == QLatin1String("true"))
        return true;
    if (s == QLatin1String("false"))
        return false;
    if (s == QLatin1String("null") || s == QLatin1String("NULL"))
        return QJsonValue(QJsonValue::Null);
    if (const auto now = dynamicNow(s))
        return now->toUTC().toString(Qt::ISODateWithMs);
    return arg;
}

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

bool isNullish(const QJsonValue &v)
{
    return v.isNull() || v.isUndefined();
}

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

bool equalValues(const QJsonValue &storedValue, const QJsonValue &rawArg)
{
    const QJsonValue arg = parseFilterValue(rawArg);
    // An expanded relation compares by the related row's id, as its foreign key would.
    const QJsonValue stored = storedValue.isObject() && storedValue.toObject().contains(QStringLiteral("id"))
                                  ? storedValue.toObject().value(QStringLiteral("id"))
                                  : storedValue;
    if (isNullish(stored) || isNullish(arg))
        return isNullish(stored) && isNullish(arg);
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

// Order of two non-null values for comparisons and sorting; none when they do not compare.
std::optional<int> orderValues(const QJsonValue &a, const QJsonValue &b)
{
    if (isNullish(a) || isNullish(b))
        return std::nullopt;
    if (a.isDouble() || b.isDouble()) {
        const auto x = numberOf(a), y = numberOf(b);
        if (x && y)
            return *x < *y ? -1 : (*x > *y ? 1 : 0);
    }
    if (a.isBool() && b.isBool())
        return int(a.toBool()) - int(b.toBool());
    if (a.isString() && b.isString()) {
        const auto x = parseInstant(a.toString()), y = parseInstant(b.toString());
        if (x && y)
            return *x < *y ? -1 : (*x > *y ? 1 : 0);
        const int c = a.toString().compare(b.toString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const int c = textOf(a).compare(textOf(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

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

bool applyOperator(const QJsonValue &stored, const QString &op, const QJsonValue &rawArg)
{
    const QJsonValue arg = parseFilterValue(rawArg);
    const auto truthy = [&arg] { return boolOf(arg).value_or(false); };
    // As in SQL, a comparison with a stored null holds for no operator but the null tests
    // (and _eq / _neq against null itself).
    if (op == QLatin1String("_eq"))
        return equalValues(stored, rawArg);
    if (op == QLatin1String("_neq"))
        return isNullish(arg) ? !isNullish(stored) : (!isNullish(stored) && !equalValues(stored, rawArg));
    if (op == QLatin1String("_lt") || op == QLatin1String("_lte") || op == QLatin1String("_gt")
        || op == QLatin1String("_gte")) {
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
        if (range.size() != 2 || isNullish(stored))
            return false;
        const auto lo = orderValues(stored, parseFilterValue(range.at(0)));
        const auto hi = orderValues(stored, parseFilterValue(range.at(1)));
        const bool inside = lo && hi && *lo >= 0 && *hi <= 0;
        return op == QLatin1String("_between") ? inside : !inside;
    }
    if (op == QLatin1String("_regex")) {
        const QRegularExpression re(textOf(rawArg));
        return !isNullish(stored) && re.isValid() && re.match(textOf(stored)).hasMatch();
    }
    // Text operators: "_n" negates, "_i" ignores letter case.
    QString base = op;
    bool negate = false;
    if (base.startsWith(QLatin1String("_n"))) {
        negate = true;
        base = QLatin1Char('_') + base.mid(2);
    }
    Qt::CaseSensitivity cs = Qt::CaseSensitive;
    if (base.startsWith(QLatin1String("_i"))) {
        cs = Qt::CaseInsensitive;
        base = QLatin1Char('_') + base.mid(2);
    }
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

bool anyElementMatches(const QJsonArray &list, const QJsonObject &filter, std::optional<QueryError> *error)
{
    for (const QJsonValue &element : list)
        if (element.isObject() && matchesFilter(element.toObject(), filter, error))
            return true;
    return false;
}

bool evalCondition(const QJsonValue &stored, const QJsonValue &condition, std::optional<QueryError> *error)
{
    if (!condition.isObject()) // filter[status]=published: shorthand for _eq
        return equalValues(stored, condition);
    const QJsonObject cond = condition.toObject();
    for (auto it = cond.begin(); it != cond.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("_some") || key == QLatin1String("_none")) {
            const bool any = stored.isArray() && anyElementMatches(stored.toArray(), it.value().toObject(), error);
            if ((key == QLatin1String("_some")) != any)
                return false;
            continue;
        }
        if (key.startsWith(QLatin1Char('_'))) {
            if (!operators().contains(key)) {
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

// ---- sorting and shaping -----------------------------------------------------------------

int sortCompare(const QJsonValue &a, const QJsonValue &b)
{
    const bool an = isNullish(a), bn = isNullish(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1); // nulls before every value (after, once reversed)
    return orderValues(a, b).value_or(0);
}

void sortRows(QList<QJsonObject> &rows, const QStringList &keys)
{
    if (keys.isEmpty())
        return;
    std::stable_sort(rows.begin(), rows.end(), [&keys](const QJsonObject &x, const QJsonObject &y) {
        for (const QString &key : keys) {
            const bool desc = key.startsWith(QLatin1Char('-'));
            const QString field = desc ? key.mid(1) : key;
            int c = sortCompare(x.value(field), y.value(field));
            if (desc)
                c = -c;
            if (c != 0)
                return c < 0;
        }
        return false;
    });
}

QStringList sortKeysOf(const QJsonValue &v)
{
    if (v.isArray()) {
        QStringList out;
        for (const QJsonValue &e : v.toArray())
            out.append(e.toString());
        return out;
    }
    return commaList(v.toString());
}

QJsonArray applyDeep(const QJsonArray &list, const QJsonObject &deep)
{
    QList<QJsonObject> rows;
    QJsonArray passthrough;
    for (const QJsonValue &v : list) {
        if (!v.isObject()) {
            passthrough.append(v);
            continue;
        }
        std::optional<QueryError> ignored;
        if (deep.contains(QStringLiteral("_filter"))
            && !matchesFilter(v.toObject(), deep.value(QStringLiteral("_filter")).toObject(), &ignored))
            continue;
        rows.append(v.toObject());
    }
    sortRows(rows, sortKeysOf(deep.value(QStringLiteral("_sort"))));
    const int offset = deep.value(QStringLiteral("_offset")).toVariant().toInt();
    const QJsonValue limitValue = deep.value(QStringLiteral("_limit"));
    const int limit = limitValue.isUndefined() ? -1 : limitValue.toVariant().toInt();
    QJsonArray out = passthrough;
    for (qsizetype i = offset; i < rows.size(); ++i) {
        if (limit >= 0 && out.size() - passthrough.size() >= limit)
            break;
        out.append(rows.at(i));
    }
    return out;
}

QJsonObject projectWith(const QJsonObject &row, const QStringList &paths, const QJsonObject &deep,
                        const QSet<QString> &filesFields = {});

// A Files field read without nested paths: its junction rows' ids.
QJsonArray junctionIds(const QJsonValue &junctionRows)
{
    QJsonArray ids;
    for (const QJsonValue &v : junctionRows.toArray())
        ids.append(v.toObject().value(QStringLiteral("id")));
    return ids;
}

QJsonValue shapeValue(const QJsonValue &value, const QStringList &subPaths, bool whole, const QJsonObject &deep)
{
    QJsonValue v = value;
    if (v.isArray() && !deep.isEmpty())
        v = applyDeep(v.toArray(), deep);
    if (whole)
        return v;
    if (v.isObject())
        return projectWith(v.toObject(), subPaths, deep);
    if (v.isArray()) {
        QJsonArray out;
        for (const QJsonValue &e : v.toArray())
            out.append(e.isObject() ? QJsonValue(projectWith(e.toObject(), subPaths, deep)) : e);
        return out;
    }
    if (isNullish(v))
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{{QStringLiteral("id"), v}};
}

QJsonObject projectWith(const QJsonObject &row, const QStringList &paths, const QJsonObject &deep,
                        const QSet<QString> &filesFields)
{
    QStringList order;
    QHash<QString, QStringList> sub;
    QSet<QString> whole;
    bool all = paths.isEmpty();
    for (const QString &path : paths) {
        if (path == QLatin1String("*")) {
            all = true;
            continue;
        }
        const qsizetype dot = path.indexOf(QLatin1Char('.'));
        const QString head = dot < 0 ? path : path.left(dot);
        if (!order.contains(head))
            order.append(head);
        if (dot < 0) {
            whole.insert(head);
        } else {
            const QString rest = path.mid(dot + 1);
            if (rest == QLatin1String("*"))
                whole.insert(head);
            else
                sub[head].append(rest);
        }
    }
    QJsonObject out;
    if (all) {
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (sub.contains(it.key()) && (!whole.contains(it.key()) || filesFields.contains(it.key())))
                continue;
            if (filesFields.contains(it.key()))
                out.insert(it.key(), junctionIds(it.value()));
            else
                out.insert(it.key(), shapeValue(it.value(), {}, true, deep.value(it.key()).toObject()));
        }
    }
    for (const QString &head : order) {
        if (!row.contains(head)) {
            continue;
        }
        if (filesFields.contains(head)) {
            // Nested paths win over the bare field, which alone gives the ids.
            const QStringList nested = sub.value(head);
            out.insert(head, nested.isEmpty()
                                 ? QJsonValue(junctionIds(row.value(head)))
                                 : shapeValue(row.value(head), nested, false, deep.value(head).toObject()));
            continue;
        }
        const bool isWhole = whole.contains(head);
        out.insert(head, shapeValue(row.value(head), sub.value(head), isWhole, deep.value(head).toObject()));
    }
    return out;
}

void collectFilterFields(const QJsonObject &filter, QStringList *fields)
{
    for (auto it = filter.begin(); it != filter.end(); ++it) {
        if (it.key() == QLatin1String("_and") || it.key() == QLatin1String("_or")) {
            for (const QJsonValue &v : it.value().toArray())
                collectFilterFields(v.toObject(), fields);
        } else {
            fields->append(it.key());
        }
    }
}

} // namespace

QJsonObject QueryError::toJson() const
{
    return QJsonObject{
        {QStringLiteral("errors"),
         QJsonArray{QJsonObject{{QStringLiteral("message"), message},
                                {QStringLiteral("extensions"), QJsonObject{{QStringLiteral("code"), code}}}}}}};
}

QString idText(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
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
    static const QRegularExpression part(QStringLiteral("([+-]?)\\s*(\\d+)\\s*([a-z]+)"));
    auto it = part.globalMatch(adjust.toLower());
    bool any = false;
    while (it.hasNext()) {
        const QRegularExpressionMatch p = it.next();
        any = true;
        const int n = p.captured(2).toInt() * (p.captured(1) == QLatin1String("-") ? -1 : 1);
        QString unit = p.captured(3);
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
    if (!any)
        return std::nullopt;
    return at;
}

std::variant<ParsedQuery, QueryError> parseQuery(const QList<QPair<QString, QString>> &items)
{
    ParsedQuery q;
    QJsonValue bracketFilter, bracketDeep;
    QJsonObject jsonFilter, jsonDeep;
    for (const auto &[key, value] : items) {
        QString base;
        QStringList path;
        if (!splitBracketKey(key, &base, &path))
            return invalid(QStringLiteral("Malformed query parameter \"%1\".").arg(key));
        if (base == QLatin1String("fields")) {
            q.fields += commaList(value);
        } else if (base == QLatin1String("sort")) {
            q.sort += commaList(value);
        } else if (base == QLatin1String("limit") || base == QLatin1String("offset") || base == QLatin1String("page")) {
            bool ok = false;
            const int n = value.trimmed().toInt(&ok);
            if (!ok || (base != QLatin1String("limit") && n < 0) || (base == QLatin1String("limit") && n < -1))
                return invalid(QStringLiteral("\"%1\" has to be a number.").arg(base));
            if (base == QLatin1String("limit"))
                q.limit = n;
            else if (base == QLatin1String("offset"))
                q.offset = n;
            else
                q.page = n;
        } else if (base == QLatin1String("search")) {
            q.search = value;
        } else if (base == QLatin1String("meta")) {
            q.meta += commaList(value);
        } else if (base == QLatin1String("filter") || base == QLatin1String("deep")) {
            const bool isFilter = base == QLatin1String("filter");
            if (path.isEmpty()) {
                const auto parsed = parseJsonObject(value);
                if (!parsed)
                    return invalid(QStringLiteral("\"%1\" is not valid JSON.").arg(base));
                if (isFilter) {
                    jsonFilter = andFilters(jsonFilter, *parsed);
                } else {
                    for (auto it = parsed->begin(); it != parsed->end(); ++it)
                        jsonDeep.insert(it.key(), it.value());
                }
            } else {
                QJsonValue &tree = isFilter ? bracketFilter : bracketDeep;
                tree = setPath(tree, path, 0, value);
            }
        } else if (base == QLatin1String("aggregate") || base == QLatin1String("groupBy")
                   || base == QLatin1String("alias")) {
            return invalid(QStringLiteral("\"%1\" is not supported by this server.").arg(base));
        }
        // Other parameters (access_token, export, ...) do not shape the rows.
    }
    q.filter = andFilters(normalize(bracketFilter).toObject(), normalize(QJsonValue(jsonFilter)).toObject());
    q.deep = normalize(bracketDeep).toObject();
    for (auto it = jsonDeep.begin(); it != jsonDeep.end(); ++it)
        q.deep.insert(it.key(), it.value());
    return q;
}

std::optional<QueryError> validate(const ParsedQuery &query, const Collection &collection, const QString &name)
{
    QStringList filterFields;
    collectFilterFields(query.filter, &filterFields);
    if (collection.publicFields) {
        const auto readable = [&collection](const QString &path) {
            const QString top = path.section(QLatin1Char('.'), 0, 0);
            return top == QLatin1String("*") || top.startsWith(QLatin1Char('_'))
                   || collection.publicFields->contains(top);
        };
        for (const QStringList *names : std::initializer_list<const QStringList *>{&query.fields, &filterFields})
            for (const QString &field : *names)
                if (!readable(field))
                    return QueryError{403, QStringLiteral("FORBIDDEN"),
                                      QStringLiteral("You don't have permission to access this.")};
    }
    // Unknown `fields` entries need no check: they are left out of the rows.
    for (const QString &field : filterFields) {
        if (field.startsWith(QLatin1Char('_')))
            return invalid(QStringLiteral("Invalid filter operator \"%1\".").arg(field));
        if (!collection.fields.contains(field))
            return unknownFilterField(field, name);
    }
    for (const QString &key : query.sort) {
        const QString field = key.startsWith(QLatin1Char('-')) ? key.mid(1) : key;
        if (!collection.fields.contains(field))
            return databaseFailure();
    }
    return std::nullopt;
}

QList<QJsonObject> rowsWithJunctions(const Collection &collection)
{
    QList<QJsonObject> rows;
    rows.reserve(collection.rows.size());
    qint64 nextJunctionId = 1;
    const QString parentKey = collection.name + QStringLiteral("_id");
    for (const QJsonValue &v : collection.rows) {
        QJsonObject row = v.toObject();
        for (const QString &field : collection.filesFields) {
            if (!row.contains(field))
                continue;
            QJsonArray junction;
            for (const QJsonValue &entry : row.value(field).toArray()) {
                QJsonValue file = entry;
                if (entry.isObject()) {
                    const QJsonObject o = entry.toObject();
                    file = o.contains(QStringLiteral("directus_files_id"))
                               ? o.value(QStringLiteral("directus_files_id"))
                               : o.value(QStringLiteral("id"));
                }
                if (isNullish(file))
                    continue;
                junction.append(QJsonObject{{QStringLiteral("id"), nextJunctionId++},
                                            {parentKey, row.value(QStringLiteral("id"))},
                                            {QStringLiteral("directus_files_id"), file}});
            }
            row.insert(field, junction);
        }
        rows.append(row);
    }
    return rows;
}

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

std::variant<QJsonObject, QueryError> listItems(const Collection &collection, const ParsedQuery &query)
{
    QList<QJsonObject> rows;
    std::optional<QueryError> error;
    for (const QJsonObject &row : rowsWithJunctions(collection)) {
        if (!collection.publicRead.isEmpty() && !matchesFilter(row, collection.publicRead, &error))
            continue;
        if (!query.filter.isEmpty() && !matchesFilter(row, query.filter, &error))
            continue;
        if (!query.search.isEmpty()) {
            bool hit = false;
            for (auto it = row.begin(); it != row.end() && !hit; ++it)
                hit = (it.value().isString() && it.value().toString().contains(query.search, Qt::CaseInsensitive))
                      || (it.value().isDouble() && idText(it.value()) == query.search);
            if (!hit)
                continue;
        }
        rows.append(row);
    }
    if (error)
        return *error;
    sortRows(rows, query.sort);
    for (QJsonObject &row : rows)
        row = publicColumns(row, collection);

    const int limit = query.limit.value_or(100);
    int offset = query.offset;
    if (query.page && *query.page > 0 && limit > 0)
        offset = (*query.page - 1) * limit;
    QJsonArray data;
    for (qsizetype i = offset; i < rows.size(); ++i) {
        if (limit >= 0 && data.size() >= limit)
            break;
        data.append(projectRow(rows.at(i), query, collection.filesFields));
    }
    QJsonObject out{{QStringLiteral("data"), data}};
    if (!query.meta.isEmpty()) {
        QJsonObject meta;
        const bool all = query.meta.contains(QStringLiteral("*"));
        if (all || query.meta.contains(QStringLiteral("total_count")))
            meta.insert(QStringLiteral("total_count"), collection.rows.size());
        if (all || query.meta.contains(QStringLiteral("filter_count")))
            meta.insert(QStringLiteral("filter_count"), rows.size());
        out.insert(QStringLiteral("meta"), meta);
    }
    return out;
}

QJsonObject publicColumns(const QJsonObject &row, const Collection &collection)
{
    if (!collection.publicFields)
        return row;
    QJsonObject out;
    for (auto it = row.begin(); it != row.end(); ++it)
        if (collection.publicFields->contains(it.key()))
            out.insert(it.key(), it.value());
    return out;
}

QJsonObject projectRow(const QJsonObject &row, const ParsedQuery &query, const QSet<QString> &filesFields)
{
    return projectWith(row, query.fields, query.deep, filesFields);
}

} // namespace standin::directus
