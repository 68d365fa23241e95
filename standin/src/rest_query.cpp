/*
 * Turns the query string and headers of a table request into plain structs and shapes rows by
 * them. parseQuery() walks the query items once and hands each value to the parser of its kind;
 * what is neither an option nor an embedded resource's setting becomes a condition under the
 * single AND node Query::where. sortRows() and project() come later, on rows the caller has
 * already filtered, with the offset and limit applied by the caller after sorting. Malformed input
 * leaves through fail() before a row is looked at.
 */
#include "rest_query.h"

#include <QJsonValue>
#include <algorithm>
#include <numeric>
#include <vector>

namespace standin::rest {

// parseQuery() does not consult this set but tests the same names itself, so a new reserved key
// has to be added in both places. procedureRequest() uses it to keep these keys out of a
// procedure's arguments.
const QSet<QString> &reservedKeys()
{
    static const QSet<QString> keys{QStringLiteral("select"), QStringLiteral("order"),       QStringLiteral("limit"),
                                    QStringLiteral("offset"), QStringLiteral("on_conflict"), QStringLiteral("columns")};
    return keys;
}

namespace {

QList<SelectItem> parseSelect(const QString &text)
{
    QList<SelectItem> out;
    for (const QString &raw : splitTop(text)) {
        QString item = raw.trimmed();
        if (item.isEmpty())
            continue;
        // Embedded resources ("author:profiles(first_name)", "profiles!inner(*)") are accepted
        // and left out: the stand-in keeps tables apart and does not join them.
        if (item.contains(QLatin1Char('(')))
            continue;
        if (item == QLatin1String("*")) {
            out.append(SelectItem{{}, {}, true});
            continue;
        }
        // The cast is cut before the alias is looked for, because "::" contains the alias's colon
        // too. "total:amount::text" becomes "total:amount", then name "total" and column "amount";
        // looking for the colon first would split a plain "amount::text" at its cast.
        const qsizetype cast = item.indexOf(QLatin1String("::"));
        if (cast >= 0)
            item = item.left(cast);
        QString alias;
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            alias = item.left(colon);
            item = item.mid(colon + 1);
        }
        item = unquote(item);
        out.append(SelectItem{alias.isEmpty() ? item : alias, item, false});
    }
    return out;
}

QList<OrderTerm> parseOrder(const QString &text)
{
    QList<OrderTerm> out;
    for (const QString &raw : splitTop(text)) {
        const QStringList parts = raw.trimmed().split(QLatin1Char('.'));
        if (parts.isEmpty() || parts.first().isEmpty())
            continue;
        OrderTerm t;
        t.column = unquote(parts.first());
        // Stays unset until every suffix is read, since the default depends on the final
        // direction: "age.desc" puts nulls first, "age" puts them last, and "age.nullslast.desc"
        // keeps what it names.
        std::optional<bool> nulls;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString &p = parts.at(i);
            if (p == QLatin1String("asc"))
                t.ascending = true;
            else if (p == QLatin1String("desc"))
                t.ascending = false;
            else if (p == QLatin1String("nullsfirst"))
                nulls = true;
            else if (p == QLatin1String("nullslast"))
                nulls = false;
            else
                fail(400, QStringLiteral("PGRST100"),
                     QStringLiteral("\"failed to parse order (%1)\" (line 1, column 1)").arg(text),
                     QStringLiteral("unexpected \"%1\" expecting \"asc\", \"desc\", \"nullsfirst\" or \"nullslast\"")
                         .arg(p));
        }
        // The database's defaults: nulls sort as if larger than every value.
        t.nullsFirst = nulls.value_or(!t.ascending);
        out.append(t);
    }
    return out;
}

} // namespace

Query parseQuery(const IncomingRequest &request)
{
    Query q;
    // A repeated "order" or "on_conflict" adds to the earlier one, while a repeated "select",
    // "limit", "offset" or "columns" replaces it. Repeated filters all have to hold, so
    // "age=gte.18&age=lt.65" selects a range.
    for (const auto &[key, value] : request.queryItems()) {
        if (key == QLatin1String("select")) {
            q.select = parseSelect(value);
            q.selectGiven = true;
        } else if (key == QLatin1String("order")) {
            q.order += parseOrder(value);
        } else if (key == QLatin1String("limit")) {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            if (!ok || n < 0)
                fail(400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse limit (%1)\"").arg(value));
            q.limit = n;
        } else if (key == QLatin1String("offset")) {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            if (!ok || n < 0)
                fail(400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse offset (%1)\"").arg(value));
            q.offset = n;
        } else if (key == QLatin1String("on_conflict")) {
            for (const QString &c : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                q.onConflict.append(unquote(c.trimmed()));
        } else if (key == QLatin1String("columns")) {
            QStringList cols;
            for (const QString &c : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                cols.append(unquote(c.trimmed()));
            // Set even when the list is empty: an absent "columns" leaves the rows of the body
            // whole, an empty one makes bodyRows() drop every key.
            q.insertColumns = cols;
        } else if (key == QLatin1String("or") || key == QLatin1String("and") || key == QLatin1String("not.or")
                   || key == QLatin1String("not.and")) {
            // This branch has to stand before the test for a dot, or "not.or" would be skipped as
            // an option of an embedded resource. Cutting four characters leaves "or", and the
            // negation travels separately.
            const bool neg = key.startsWith(QLatin1String("not."));
            q.where.children.append(parseLogic(neg ? key.mid(4) : key, value, neg, key + QLatin1Char('=') + value));
        } else if (key.contains(QLatin1Char('.'))) {
            // "<embedded>.order", "<embedded>.limit", "<embedded>.or": options of embedded
            // resources, which the stand-in leaves out.
            continue;
        } else {
            q.where.children.append(parseLeaf(key, value, false, key + QLatin1Char('=') + value));
        }
    }
    return q;
}

Prefer parsePrefer(const IncomingRequest &request)
{
    Prefer p;
    // Preferences not named here are ignored, "return=minimal" among them, as it is the default.
    // Planned and estimated counts are answered with the exact one.
    for (const QByteArray &raw : request.header("prefer").split(',')) {
        const QByteArray t = raw.trimmed();
        if (t == "return=representation")
            p.representation = true;
        else if (t == "count=exact" || t == "count=planned" || t == "count=estimated")
            p.countExact = true;
        else if (t == "missing=default")
            p.missingDefault = true;
        else if (t.startsWith("resolution="))
            p.resolution = QString::fromLatin1(t.mid(11));
    }
    return p;
}

bool wantsObject(const IncomingRequest &request)
{
    return request.header("accept").contains("application/vnd.pgrst.object+json");
}

QJsonObject project(const QJsonObject &row, const Query &q)
{
    // A select made up only of embedded resources leaves the list empty, and then the whole row is
    // returned.
    if (!q.selectGiven || q.select.isEmpty())
        return row;
    QJsonObject out;
    for (const SelectItem &item : q.select) {
        // Items are applied in order into one object, so "*,label:name" gives every column plus
        // "label", and a later item overwrites an earlier one of the same name.
        if (item.star) {
            for (auto it = row.begin(); it != row.end(); ++it)
                out.insert(it.key(), it.value());
        } else {
            // A column the row lacks is answered as null. Inserting the undefined value itself
            // would leave the key out of the object.
            out.insert(item.name,
                       row.value(item.column).isUndefined() ? QJsonValue(QJsonValue::Null) : row.value(item.column));
        }
    }
    return out;
}

void sortRows(QList<QJsonObject> &rows, const QList<OrderTerm> &order)
{
    if (order.isEmpty())
        return;
    // Each row's values to order by, read once (and its instants with them), not at every comparison.
    struct Key {
        QJsonValue value;
        std::optional<qint64> micros; // a text naming an instant
        bool null = false;
    };
    const qsizetype terms = order.size();
    // One flat array, row after row: the key of row i for term t lies at i * terms + t, so with
    // two terms the second key of row 3 is at 7.
    std::vector<Key> keys(size_t(rows.size() * terms));
    for (qsizetype i = 0; i < rows.size(); ++i)
        for (qsizetype t = 0; t < terms; ++t) {
            Key &k = keys[size_t(i * terms + t)];
            k.value = rows.at(i).value(order.at(t).column);
            k.null = k.value.isNull() || k.value.isUndefined();
            if (k.value.isString())
                k.micros = instantMicros(k.value.toString());
        }
    const auto compare = [](const Key &a, const Key &b) {
        // Two texts compare as instants only when both name one; otherwise they compare as plain
        // text.
        if (a.value.isString() && b.value.isString()) {
            if (a.micros && b.micros)
                return *a.micros < *b.micros ? -1 : (*a.micros > *b.micros ? 1 : 0);
            return sign(a.value.toString().compare(b.value.toString()));
        }
        return compareValues(a.value, b.value);
    };
    // Positions are sorted instead of rows, because the keys are addressed by a row's original
    // position. The rows must stay where they are until the order is known.
    std::vector<qsizetype> sorted(size_t(rows.size()));
    std::iota(sorted.begin(), sorted.end(), qsizetype(0));
    std::stable_sort(sorted.begin(), sorted.end(), [&](qsizetype ia, qsizetype ib) {
        for (qsizetype t = 0; t < terms; ++t) {
            const Key &a = keys[size_t(ia * terms + t)], &b = keys[size_t(ib * terms + t)];
            if (a.null && b.null)
                continue;
            // Where just one side is null, nullsFirst alone decides. The direction is not applied
            // again, as parseOrder() has already taken it into account.
            if (a.null != b.null)
                return a.null ? order.at(t).nullsFirst : !order.at(t).nullsFirst;
            const int c = compare(a, b);
            if (c != 0)
                return order.at(t).ascending ? c < 0 : c > 0;
        }
        // Rows equal in every term keep their incoming order through the stable sort, so paging
        // with offset and limit gives repeatable pages over an unchanged table.
        return false;
    });
    QList<QJsonObject> out;
    out.reserve(rows.size());
    for (qsizetype i : sorted)
        out.append(rows.at(i));
    rows = std::move(out);
}

} // namespace standin::rest
