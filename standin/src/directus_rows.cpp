/*
 * Turns a stored collection and a parsed query into the answer object with `data` and, on request,
 * `meta`. listItems drives the path: rowsWithJunctions expands the Files fields, matchesFilter and
 * the search drop rows, then the rest is sorted, cut to the public columns, paged and projected.
 * The cut comes before the projection, so a field path in the query finds nothing but columns that
 * are left. Projection is recursive: projectWith shapes a row and shapeValue a value, and they
 * call each other for nested paths. The collection itself stays unchanged, since the work is done
 * on copies.
 */
#include "directus_query.h"

#include "directus_query_parts.h"

namespace standin::directus {

// ---- sorting and shaping -----------------------------------------------------------------

namespace {

// orderValues gives no result just for nulls, which are settled before it is asked, so the
// fallback 0 is a formality.
int sortCompare(const QJsonValue &a, const QJsonValue &b)
{
    const bool an = isNullish(a), bn = isNullish(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1); // nulls before every value (after, once reversed)
    return orderValues(a, b).value_or(0);
}

// Keys rank in the order given: a later key counts when the earlier ones tie. The sort is stable,
// so rows equal in every key keep their stored order. A row without the field sorts like one
// holding null.
void sortRows(QList<QJsonObject> &rows, const QStringList &keys)
{
    if (keys.isEmpty())
        return;
    std::stable_sort(rows.begin(), rows.end(), [&keys](const QJsonObject &x, const QJsonObject &y) {
        for (const QString &key : keys) {
            const bool desc = key.startsWith(QLatin1Char('-'));
            const QString field = desc ? key.mid(1) : key;
            int c = sortCompare(x.value(field), y.value(field));
            // Negating the result also moves the nulls: null against a value is -1, and becomes 1
            // for `-date`, so nulls come last there.
            if (desc)
                c = -c;
            if (c != 0)
                return c < 0;
        }
        return false;
    });
}

// Takes both forms of `_sort`, a JSON list of keys or one comma-separated text.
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

// Applies the `_filter`, `_sort`, `_offset` and `_limit` of one relation to its list, in that
// order. Elements that are not objects skip all four and come first: [7, {id:1}, {id:2}] with
// `_limit` 1 gives [7, {id:1}].
QJsonArray applyDeep(const QJsonArray &list, const QJsonObject &deep)
{
    QList<QJsonObject> rows;
    QJsonArray passthrough;
    for (const QJsonValue &v : list) {
        if (!v.isObject()) {
            passthrough.append(v);
            continue;
        }
        // Errors of a nested filter stay local: an unknown operator fails its condition without
        // failing the request.
        std::optional<QueryError> ignored;
        if (deep.contains(QStringLiteral("_filter"))
            && !matchesFilter(v.toObject(), deep.value(QStringLiteral("_filter")).toObject(), &ignored))
            continue;
        rows.append(v.toObject());
    }
    sortRows(rows, sortKeysOf(deep.value(QStringLiteral("_sort"))));
    const int offset = deep.value(QStringLiteral("_offset")).toVariant().toInt();
    const QJsonValue limitValue = deep.value(QStringLiteral("_limit"));
    // Going through QVariant accepts both 2 and "2". An absent limit becomes -1, no limit, while 0
    // gives no rows.
    const int limit = limitValue.isUndefined() ? -1 : limitValue.toVariant().toInt();
    QJsonArray out = passthrough;
    for (qsizetype i = offset; i < rows.size(); ++i) {
        if (limit >= 0 && out.size() - passthrough.size() >= limit)
            break;
        out.append(rows.at(i));
    }
    return out;
}

// Declared ahead because shapeValue and projectWith call each other. The default is for those
// nested calls: Files fields are known for the top-level row alone.
QJsonObject projectWith(const QJsonObject &row, const QStringList &paths, const QJsonObject &deep,
                        const QSet<QString> &filesFields = {});

// A Files field read without nested paths: its junction rows' ids.
QJsonArray junctionIds(const QJsonValue &junctionRows)
{
    // A value that is not a list gives an empty list.
    QJsonArray ids;
    for (const QJsonValue &v : junctionRows.toArray())
        ids.append(v.toObject().value(QStringLiteral("id")));
    return ids;
}

// Shapes one field's value: `whole` returns it as it is, otherwise `subPaths` pick fields from the
// object or from each object of a list. A relation stored as a bare id cannot supply other fields,
// so "u1" read by `author.name` becomes {"id": "u1"}; null stays null.
QJsonValue shapeValue(const QJsonValue &value, const QStringList &subPaths, bool whole, const QJsonObject &deep)
{
    QJsonValue v = value;
    // This comes before the `whole` test, so `_limit` and the others also act on a list read
    // without nested paths.
    if (v.isArray() && !deep.isEmpty())
        v = applyDeep(v.toArray(), deep);
    if (whole)
        return v;
    // The same `deep` goes down a level, where projectWith looks up the nested field names in it.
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
    // The paths are split by first segment: `id`, `author.name`, `author.role`, `tags.*` give
    // order [id, author, tags], sub {author: [name, role]} and whole {id, tags}.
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
            // One segment is taken off per level: `a.b.c` leaves `b.c` for the projection of a.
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
            // With `*` next to `author.name`, author is left to the loop over `order`, which
            // narrows it to the name.
            if (sub.contains(it.key()) && (!whole.contains(it.key()) || filesFields.contains(it.key())))
                continue;
            if (filesFields.contains(it.key()))
                out.insert(it.key(), junctionIds(it.value()));
            else
                out.insert(it.key(), shapeValue(it.value(), {}, true, deep.value(it.key()).toObject()));
        }
    }
    for (const QString &head : order) {
        // A name the row does not have is left out of the answer without an error.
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
        // The bare field wins over nested paths: `author` with `author.name` gives the whole
        // author.
        const bool isWhole = whole.contains(head);
        out.insert(head, shapeValue(row.value(head), sub.value(head), isWhole, deep.value(head).toObject()));
    }
    return out;
}

} // namespace

// ---- listing -----------------------------------------------------------------------------

QList<QJsonObject> rowsWithJunctions(const Collection &collection)
{
    QList<QJsonObject> rows;
    rows.reserve(collection.rows.size());
    // Counts on across all fields and rows, so no two junction rows of one result share an id.
    qint64 nextJunctionId = 1;
    const QString parentKey = collection.name + QStringLiteral("_id");
    for (const QJsonValue &v : collection.rows) {
        QJsonObject row = v.toObject();
        for (const QString &field : collection.filesFields) {
            // An absent field stays absent, but one that holds no list becomes an empty list.
            if (!row.contains(field))
                continue;
            QJsonArray junction;
            for (const QJsonValue &entry : row.value(field).toArray()) {
                // Three stored forms are read alike: "f1", {"id": "f1"} and {"directus_files_id":
                // "f1"}. In collection `news` each becomes {"id": 1, "news_id": the row's id,
                // "directus_files_id": "f1"}, with the next free number as id.
                QJsonValue file = entry;
                if (entry.isObject()) {
                    const QJsonObject o = entry.toObject();
                    file = o.contains(QStringLiteral("directus_files_id"))
                               ? o.value(QStringLiteral("directus_files_id"))
                               : o.value(QStringLiteral("id"));
                }
                // An entry without a file is dropped before it takes a junction id.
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

std::variant<QJsonObject, QueryError> listItems(const Collection &collection, const ParsedQuery &query)
{
    QList<QJsonObject> rows;
    std::optional<QueryError> error;
    for (const QJsonObject &row : rowsWithJunctions(collection)) {
        if (!collection.publicRead.isEmpty() && !matchesFilter(row, collection.publicRead, &error))
            continue;
        if (!query.filter.isEmpty() && !matchesFilter(row, query.filter, &error))
            continue;
        // The search looks at the row's own values, not into nested ones. Texts match on a part,
        // ignoring case; numbers must match in full, so "12" finds 12 but not 120.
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
    // An error outweighs the rows found, even when some matched through another branch of an
    // `_or`.
    if (error)
        return *error;
    sortRows(rows, query.sort);
    for (QJsonObject &row : rows)
        row = publicColumns(row, collection);

    // Without a limit 100 rows are given; a negative limit gives all rows from the offset on.
    const int limit = query.limit.value_or(100);
    int offset = query.offset;
    // A page replaces the offset: page 3 with limit 20 starts at row 40. Without a positive limit
    // there are no pages, and the offset stands.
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
        // total_count is taken before any filter and filter_count before paging. With 250 stored
        // rows, 30 matches and limit 10, `data` has 10 rows, filter_count is 30 and total_count
        // 250.
        if (all || query.meta.contains(QStringLiteral("total_count")))
            meta.insert(QStringLiteral("total_count"), collection.rows.size());
        if (all || query.meta.contains(QStringLiteral("filter_count")))
            meta.insert(QStringLiteral("filter_count"), rows.size());
        out.insert(QStringLiteral("meta"), meta);
    }
    return out;
}

// With no publicFields set the row passes whole; a set that is present but empty leaves no column.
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

// An empty `fields` list gives the whole row, with Files fields as junction ids.
QJsonObject projectRow(const QJsonObject &row, const ParsedQuery &query, const QSet<QString> &filesFields)
{
    return projectWith(row, query.fields, query.deep, filesFields);
}

} // namespace standin::directus
