/*
 * Turns the parameters of a read into one ParsedQuery and checks the names in it against a
 * collection. parseQuery() goes over the pairs once: list parameters add up, numbers are checked
 * as they come, and filter and deep are gathered apart for the bracket and the JSON form and
 * merged at the end. validate() has to run on the result before rows are read, because parsing
 * knows no collection and lets unknown field names through. Both stop at the first problem and
 * return it as a QueryError.
 */
#include "directus_query.h"

#include "directus_query_parts.h"

#include <QJsonDocument>
#include <algorithm>

namespace standin::directus {

QueryError invalid(const QString &message)
{
    return QueryError{400, QStringLiteral("INVALID_QUERY"), message};
}

// Blank parts are dropped and the rest trimmed: "id, ,title" gives "id" and "title".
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

namespace {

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
    // A key without brackets is all base and has an empty path, which parseQuery() takes as the
    // sign of the JSON form.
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
        // After a closing bracket the next one has to open at once, so "filter[a]b" is refused, as
        // is the unclosed "filter[a".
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

// Returns a copy of `node` with `leaf` placed at path[i] and below, creating the objects on the
// way. The caller has to store the result, since the node passed in is not changed. A plain value
// in the middle of the path gives way to an object.
QJsonValue setPath(const QJsonValue &node, const QStringList &path, qsizetype i, const QJsonValue &leaf)
{
    if (i == path.size())
        return leaf;
    QJsonObject object = node.toObject();
    QString key = path.at(i);
    // The number of keys so far serves as the next index: two "filter[id][_in][]" parameters land
    // under "0" and "1", which normalize() then turns into a list.
    if (key.isEmpty())
        key = QString::number(object.size()); // "x[]=..." appends
    object.insert(key, setPath(object.value(key), path, i + 1, leaf));
    return object;
}

// Objects whose keys are all indices become lists (the bracket form of _and/_or lists).
QJsonValue normalize(const QJsonValue &value)
{
    // Works from the leaves up, so lists inside lists are converted too.
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(normalize(v));
        return out;
    }
    if (!value.isObject())
        return value;
    const QJsonObject object = value.toObject();
    // An empty object stays an object, and one key that is no index, or a negative one, is enough
    // to keep the whole object as it is.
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
    // The object hands out its keys in text order, "10" before "2", so they are sorted as numbers.
    // Gaps close up: indices 0 and 5 give a list of two.
    std::sort(numbered.begin(), numbered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QJsonArray list;
    for (const auto &n : numbered)
        list.append(n.second);
    return list;
}

// Valid JSON that is no object, such as a list or a bare number, counts as a failure too.
std::optional<QJsonObject> parseJsonObject(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// An empty side adds no "_and" level, so a query without filters keeps an empty object and the
// isEmpty() tests on it work.
QJsonObject andFilters(const QJsonObject &a, const QJsonObject &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return QJsonObject{{QStringLiteral("_and"), QJsonArray{a, b}}};
}

// Goes down through "_and" and "_or" but not below a field: {"_or": [{"status": {...}}, {"id":
// {...}}]} gives "status" and "id". What stands under a field is not collected, and another
// underscore name at this level is collected like a field, for validate() to refuse.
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

// The status is not part of the body; whoever sends the error has to set it on the answer.
QJsonObject QueryError::toJson() const
{
    return QJsonObject{
        {QStringLiteral("errors"),
         QJsonArray{QJsonObject{{QStringLiteral("message"), message},
                                {QStringLiteral("extensions"), QJsonObject{{QStringLiteral("code"), code}}}}}}};
}

std::variant<ParsedQuery, QueryError> parseQuery(const QList<QPair<QString, QString>> &items)
{
    ParsedQuery q;
    // Bracket parameters each bring one leaf and have to grow a common tree, while a JSON
    // parameter is complete in itself, so the two forms are kept apart until the loop is done.
    QJsonValue bracketFilter, bracketDeep;
    QJsonObject jsonFilter, jsonDeep;
    for (const auto &[key, value] : items) {
        QString base;
        QStringList path;
        // Comes before the name is looked at, so broken brackets are an error even on a parameter
        // that would otherwise be ignored.
        if (!splitBracketKey(key, &base, &path))
            return invalid(QStringLiteral("Malformed query parameter \"%1\".").arg(key));
        if (base == QLatin1String("fields")) {
            q.fields += commaList(value);
        } else if (base == QLatin1String("sort")) {
            q.sort += commaList(value);
        } else if (base == QLatin1String("limit") || base == QLatin1String("offset") || base == QLatin1String("page")) {
            bool ok = false;
            const int n = value.trimmed().toInt(&ok);
            // -1 is let through for limit alone, where it means all rows; offset and page must not
            // be negative.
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
                    // Repeated JSON filters nest to the left: a, b and c become _and[_and[a, b],
                    // c].
                    jsonFilter = andFilters(jsonFilter, *parsed);
                } else {
                    // Merged by relation: a later parameter replaces the whole entry of the same
                    // relation.
                    for (auto it = parsed->begin(); it != parsed->end(); ++it)
                        jsonDeep.insert(it.key(), it.value());
                }
            } else {
                QJsonValue &tree = isFilter ? bracketFilter : bracketDeep;
                // The leaf is stored as text, so "filter[id][_eq]=5" holds "5" and not a number.
                tree = setPath(tree, path, 0, value);
            }
        } else if (base == QLatin1String("aggregate") || base == QLatin1String("groupBy")
                   || base == QLatin1String("alias")) {
            // Refused rather than ignored, since without them the rows would have another shape
            // than the client asked for.
            return invalid(QStringLiteral("\"%1\" is not supported by this server.").arg(base));
        }
        // Other parameters (access_token, export, ...) do not shape the rows.
    }
    // Both forms apply together: filter[status][_eq]=published with filter={"id":{"_gt":5}}
    // becomes an "_and" of the two.
    q.filter = andFilters(normalize(bracketFilter).toObject(), normalize(QJsonValue(jsonFilter)).toObject());
    q.deep = normalize(bracketDeep).toObject();
    // Where both forms name the same relation, the JSON entry replaces the bracket one.
    for (auto it = jsonDeep.begin(); it != jsonDeep.end(); ++it)
        q.deep.insert(it.key(), it.value());
    return q;
}

std::optional<QueryError> validate(const ParsedQuery &query, const Collection &collection, const QString &name)
{
    QStringList filterFields;
    collectFilterFields(query.filter, &filterFields);
    // The permission check comes before the schema check, so a restricted collection answers 403
    // for an unknown filter field and does not get as far as the 400.
    if (collection.publicFields) {
        const auto readable = [&collection](const QString &path) {
            // The first part of a dotted path decides: "translations.title" needs "translations"
            // to be readable. Underscore names pass, so that an unknown filter operator gets its
            // 400 from the loop below.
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
        // "_and" and "_or" do not turn up here, as collectFilterFields() goes into them instead of
        // listing them.
        if (field.startsWith(QLatin1Char('_')))
            return invalid(QStringLiteral("Invalid filter operator \"%1\".").arg(field));
        if (!collection.fields.contains(field))
            return unknownFilterField(field, name);
    }
    for (const QString &key : query.sort) {
        // The minus is a direction mark and not part of the name: "-published_at" is looked up as
        // "published_at".
        const QString field = key.startsWith(QLatin1Char('-')) ? key.mid(1) : key;
        if (!collection.fields.contains(field))
            return databaseFailure();
    }
    return std::nullopt;
}

} // namespace standin::directus
