/*
 * Answers requests to tables and procedures from the rows held in memory. A read filters, sorts,
 * cuts the window and projects. A write runs on a copy of the table's rows, where each new or
 * changed row passes the unique keys and the policy; only when the whole request has passed is the
 * copy stored, the indexes brought in line and the changes published. A procedure's successful
 * list of objects goes through the same sorting, window and projection. Refusals are either
 * returned or thrown as a Failure, which is left to the caller.
 */
#include "rest_module.h"

#include "rest_filter.h"
#include "rest_query.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>

namespace standin {

using namespace rest;

namespace {

// The joined columns and values are filled in by one arg() call, so a "%2" inside a column name is
// not taken for a placeholder.
QString keyText(const QStringList &cols, const QJsonObject &row)
{
    QStringList values;
    for (const QString &c : cols)
        values.append(textOf(row.value(c)));
    return QStringLiteral("Key (%1)=(%2) already exists.")
        .arg(cols.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
}

// An empty column list makes any two rows equal, as no column tells them apart; the upsert
// therefore refuses an empty conflict target before it calls this.
bool sameKey(const QStringList &cols, const QJsonObject &a, const QJsonObject &b)
{
    for (const QString &c : cols) {
        const QJsonValue va = a.value(c), vb = b.value(c);
        if (va.isNull() || va.isUndefined() || vb.isNull() || vb.isUndefined())
            return false; // nulls never conflict
        if (compareValues(va, vb) != 0)
            return false;
    }
    return true;
}

// 409 23505 when `row` (at `self`, -1 when new) shares a unique key with another row.
void checkUnique(const QString &table, const QList<QStringList> &keys, const QList<QJsonObject> &rows,
                 const QJsonObject &row, qsizetype self)
{
    // Compares with every row for every key and stops at the first clash. Skipping `self` keeps an
    // updated row from clashing with its own earlier state. The first key is reported as the
    // primary key; a further key (team, email) of table "members" is named
    // "members_team_email_key".
    for (qsizetype k = 0; k < keys.size(); ++k) {
        const QStringList &cols = keys.at(k);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (i == self || !sameKey(cols, rows.at(i), row))
                continue;
            const QString constraint =
                k == 0 ? table + QStringLiteral("_pkey")
                       : table + QLatin1Char('_') + cols.join(QLatin1Char('_')) + QStringLiteral("_key");
            fail(409, QStringLiteral("23505"),
                 QStringLiteral("duplicate key value violates unique constraint \"%1\"").arg(constraint),
                 keyText(cols, row));
        }
    }
}

// A table that declares no columns accepts any name. `body` picks the error: PGRST204 for a column
// being written, 42703 for one named in the query.
void checkColumns(const QString &table, const QStringList &declared, const QStringList &used, bool body)
{
    if (declared.isEmpty())
        return;
    for (const QString &c : used) {
        if (declared.contains(c))
            continue;
        if (body)
            fail(400, QStringLiteral("PGRST204"),
                 QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(c, table));
        fail(400, QStringLiteral("42703"), QStringLiteral("column %1.%2 does not exist").arg(table, c));
    }
}

// One object counts as a list of one. An empty list is valid and yields no rows, so such an insert
// succeeds without writing; a list with anything but objects in it is refused whole.
QList<QJsonObject> bodyRows(const IncomingRequest &request, const std::optional<QStringList> &columns)
{
    const QJsonValue body = request.json();
    QList<QJsonObject> out;
    if (body.isObject()) {
        out.append(body.toObject());
    } else if (body.isArray()) {
        for (const QJsonValue &v : body.toArray()) {
            if (!v.isObject())
                fail(400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match"));
            out.append(v.toObject());
        }
    } else {
        fail(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
    }
    // Keys outside `columns` are dropped before the caller checks the columns, so an undeclared
    // key that "columns" leaves out does not fail the request. keys() returns a copy, which allows
    // removing from the row while looping.
    if (columns) {
        for (QJsonObject &row : out)
            for (const QString &key : row.keys())
                if (!columns->contains(key))
                    row.remove(key);
    }
    return out;
}

// The columns a bulk insert writes: those named by `columns`, else every key of any row. A row
// without one of them gets NULL there, as the database is handed the column; only with
// "Prefer: missing=default" does it get the column's default (here: left out, so generated).
void fillMissingColumns(QList<QJsonObject> &rows, const std::optional<QStringList> &columns, bool missingDefault)
{
    if (missingDefault)
        return;
    QStringList named = columns.value_or(QStringList());
    if (!columns)
        for (const QJsonObject &row : rows)
            for (const QString &key : row.keys())
                if (!named.contains(key))
                    named.append(key);
    // The rows {"a": 1} and {"b": 2} become {"a": 1, "b": null} and {"a": null, "b": 2}. This
    // applies to "id" as well, once one row or `columns` names it.
    for (QJsonObject &row : rows)
        for (const QString &column : named)
            if (!row.contains(column))
                row.insert(column, QJsonValue::Null);
}

Answer rowsAnswer(const QList<QJsonObject> &rows, const Query &q, bool asObject, int status)
{
    // Takes the first row unasked, so requireOne() has to run before this is called with
    // `asObject`.
    if (asObject)
        return Answer::json(project(rows.first(), q), status);
    QJsonArray out;
    for (const QJsonObject &r : rows)
        out.append(project(r, q));
    return Answer::json(out, status);
}

void requireOne(bool asObject, qsizetype n)
{
    if (asObject && n != 1)
        fail(406, QStringLiteral("PGRST116"), QStringLiteral("JSON object requested, multiple (or no) rows returned"),
             QStringLiteral("The result contains %1 rows").arg(n));
}

} // namespace

Answer RestModule::tableRequest(const IncomingRequest &request, const QString &name, const Caller &caller)
{
    auto it = m_tables.find(name);
    if (it == m_tables.end())
        return errorAnswer(404, QStringLiteral("PGRST205"),
                           QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(name));
    Table &table = *it;
    const Query q = parseQuery(request);
    const Prefer prefer = parsePrefer(request);
    const bool asObject = wantsObject(request);
    {
        // Every column named by a filter, order term or select is checked up front, so an
        // undeclared one is refused even when no row would match.
        QStringList used;
        collectColumns(q.where, used);
        for (const OrderTerm &t : q.order)
            used.append(t.column);
        for (const SelectItem &s : q.select)
            if (!s.star)
                used.append(s.column);
        checkColumns(name, table.options.columns, used, false);
    }
    // A table without a policy gets an empty one here, and its empty functions let everything
    // through.
    const RowPolicy policy = m_policies.value(name);
    const auto visible = [&policy, &caller](const QJsonObject &row) {
        return !policy.visible || policy.visible(row, caller.userId);
    };
    const auto checkWrite = [&policy, &caller](const QJsonObject &row) {
        if (policy.check)
            if (std::optional<Answer> refusal = policy.check(row, caller.userId))
                throw Failure{*refusal};
    };
    // Only True selects: a comparison with null gives unknown and drops the row. The filter runs
    // before the policy, so the policy function is called just for rows that match.
    const auto selected = [&q, &visible](const QJsonObject &row) {
        return evaluate(q.where, row) == Tri::True && visible(row);
    };
    const QByteArray method = request.method;

    if (method == "GET" || method == "HEAD") {
        QList<QJsonObject> rows;
        // The index only narrows the search by one text equality, so each candidate still goes
        // through the full filter and the policy. Without a usable index every row is tried.
        if (const auto candidates = candidatesOf(table, textEqualities(q.where))) {
            for (qsizetype i : *candidates)
                if (selected(table.rows.at(i)))
                    rows.append(table.rows.at(i));
        } else {
            for (const QJsonObject &r : table.rows)
                if (selected(r))
                    rows.append(r);
        }
        // Counted before the window is cut, as the total covers all matching rows the caller may
        // see.
        const qsizetype total = rows.size();
        sortRows(rows, q.order);
        rows = rows.mid(qMin<qint64>(q.offset, rows.size()));
        if (q.limit)
            rows = rows.mid(0, qsizetype(*q.limit));
        // Judged after the window, so "limit=1" lets a request for one object succeed although
        // several rows match.
        requireOne(asObject, rows.size());
        const bool partial = prefer.countExact && rows.size() < total;
        Answer a = rowsAnswer(rows, q, asObject, partial ? 206 : 200);
        const QString range = rows.isEmpty() ? QStringLiteral("*")
                                             : QStringLiteral("%1-%2").arg(q.offset).arg(q.offset + rows.size() - 1);
        a.headers.append({"Content-Range", (range + QLatin1Char('/')
                                            + (prefer.countExact ? QString::number(total) : QStringLiteral("*")))
                                               .toLatin1()});
        return a;
    }

    // All writes go to this copy. A refusal at any row, returned or thrown, just abandons it, so a
    // request takes effect as a whole or not at all.
    QList<QJsonObject> working = table.rows;
    QList<QJsonObject> returned;
    // Changes are collected here and published at the end, so a refused request announces nothing.
    // An insert has no `old`, a deletion no `record`.
    struct Change {
        QString type;
        QJsonObject record, old;
    };
    QList<Change> changes;

    if (method == "POST") {
        QList<QJsonObject> incoming = bodyRows(request, q.insertColumns);
        // A list counts as bulk even with one row in it. That decides how nulls in generated
        // columns are treated further down.
        const bool bulk = request.json().isArray();
        if (bulk)
            fillMissingColumns(incoming, q.insertColumns, prefer.missingDefault);
        for (const QJsonObject &row : incoming)
            checkColumns(name, table.options.columns, row.keys(), true);
        const bool upsert = prefer.resolution == QLatin1String("merge-duplicates")
                            || prefer.resolution == QLatin1String("ignore-duplicates");
        QStringList target = q.onConflict.isEmpty() && !table.options.uniqueKeys.isEmpty()
                                 ? table.options.uniqueKeys.first()
                                 : q.onConflict;
        if (upsert) {
            // Compared as sets, so "on_conflict=b,a" matches a unique key declared as (a, b).
            const QSet<QString> wanted(target.begin(), target.end());
            const bool matches =
                std::any_of(table.options.uniqueKeys.begin(), table.options.uniqueKeys.end(),
                            [&wanted](const QStringList &k) { return QSet<QString>(k.begin(), k.end()) == wanted; });
            if (!matches || wanted.isEmpty())
                fail(400, QStringLiteral("42P10"),
                     QStringLiteral(
                         "there is no unique or exclusion constraint matching the ON CONFLICT specification"));
        }
        for (const QJsonObject &row : incoming) {
            if (upsert) {
                qsizetype existing = -1;
                // Searches the working copy, so a row written earlier in the same request is found
                // too. The incoming row has no generated values yet: without a value in the
                // conflict columns it matches nothing and is inserted.
                for (qsizetype i = 0; i < working.size() && existing < 0; ++i)
                    if (sameKey(target, working.at(i), row))
                        existing = i;
                if (existing >= 0) {
                    // An ignored duplicate is neither changed nor returned, and so is missing from
                    // the count as well.
                    if (prefer.resolution == QLatin1String("ignore-duplicates"))
                        continue;
                    // Columns the request does not carry keep their stored values. In a bulk
                    // upsert the nulls added by fillMissingColumns() do count as carried and
                    // overwrite them.
                    QJsonObject merged = working.at(existing);
                    for (auto v = row.begin(); v != row.end(); ++v)
                        merged.insert(v.key(), v.value());
                    // The merged row matches its target by the conflict key but may still clash
                    // with another row on a different unique key.
                    checkUnique(name, table.options.uniqueKeys, working, merged, existing);
                    checkWrite(merged);
                    // Recorded before the next line overwrites the position, since the old row is
                    // read from there.
                    changes.append({QStringLiteral("UPDATE"), merged, working.at(existing)});
                    working[existing] = merged;
                    returned.append(merged);
                    continue;
                }
            }
            // In a single insert a null "id" or "created_at" is generated like a missing one; in a
            // bulk insert the null stays. The checks below then see the row exactly as it will be
            // stored.
            const QJsonObject fresh = withGenerated(table, row, !bulk);
            checkUnique(name, table.options.uniqueKeys, working, fresh, -1);
            checkWrite(fresh);
            working.append(fresh);
            changes.append({QStringLiteral("INSERT"), fresh, {}});
            returned.append(fresh);
        }
    } else if (method == "PATCH") {
        const QJsonValue body = request.json();
        if (!body.isObject())
            fail(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
        const QJsonObject values = body.toObject();
        checkColumns(name, table.options.columns, values.keys(), true);
        // The filter and visibility look at a row as it was, the policy's check at what it
        // becomes. The unique check sees rows further up with their new values already and rows
        // further down with their old ones.
        for (qsizetype i = 0; i < working.size(); ++i) {
            if (!selected(working.at(i)))
                continue;
            QJsonObject updated = working.at(i);
            for (auto v = values.begin(); v != values.end(); ++v)
                updated.insert(v.key(), v.value());
            checkUnique(name, table.options.uniqueKeys, working, updated, i);
            checkWrite(updated);
            changes.append({QStringLiteral("UPDATE"), updated, working.at(i)});
            working[i] = updated;
            returned.append(updated);
        }
    } else if (method == "DELETE") {
        // Goes backwards because takeAt() moves only the rows behind the one removed, leaving the
        // positions still to visit valid. Prepending puts the results back into table order: with
        // rows 1 and 3 deleted, 3 is taken first, yet the list reads 1, 3.
        for (qsizetype i = working.size() - 1; i >= 0; --i) {
            if (!selected(working.at(i)))
                continue;
            if (policy.beforeDelete)
                if (std::optional<Answer> refusal = policy.beforeDelete(working.at(i), caller.userId))
                    return *refusal;
            changes.prepend({QStringLiteral("DELETE"), {}, working.at(i)});
            returned.prepend(working.takeAt(i));
        }
    } else {
        return errorAnswer(405, QStringLiteral("PGRST117"),
                           QStringLiteral("Unsupported HTTP method: ") + QString::fromLatin1(method));
    }

    // One object asked for: anything but one row is refused and nothing is written.
    requireOne(asObject, returned.size());
    // The old row count is the position of the first appended row, from which the indexes are
    // extended.
    const qsizetype before = table.rows.size();
    table.rows = working;
    // Updates change indexed texts and deletions shift positions, so either drops the indexes, to
    // be rebuilt on the next lookup. A request that changed nothing passes this test too and keeps
    // them.
    if (std::all_of(changes.begin(), changes.end(), [](const Change &c) { return c.type == u"INSERT"; }))
        indexAppended(table, before); // inserts only append
    else
        table.indexes.clear();
    for (const Change &c : changes)
        publish(name, c.type, c.record, c.old);

    // A POST answers 201 even when an upsert only updated rows or skipped them all.
    const int status = method == "POST" ? 201 : (prefer.representation ? 200 : 204);
    Answer a = prefer.representation ? rowsAnswer(returned, q, asObject, status) : Answer::empty(status);
    if (prefer.countExact)
        a.headers.append({"Content-Range", "*/" + QByteArray::number(returned.size())});
    return a;
}

Answer RestModule::procedureRequest(const IncomingRequest &request, const QString &name, const Caller &caller)
{
    QJsonObject args;
    if (request.method == "POST") {
        // An empty body is allowed and means a call without arguments.
        if (!request.body.trimmed().isEmpty()) {
            const QJsonValue body = request.json();
            if (!body.isObject())
                return errorAnswer(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
            args = body.toObject();
        }
    } else if (request.method == "GET" || request.method == "HEAD") {
        // Arguments from the query arrive as texts, whatever they look like, and a repeated key
        // keeps its last value. The reserved keys are left for parseQuery() below.
        for (const auto &[key, value] : request.queryItems())
            if (!reservedKeys().contains(key))
                args.insert(key, value);
    } else {
        return errorAnswer(405, QStringLiteral("PGRST101"),
                           QStringLiteral("Only GET and POST verbs are allowed for procedures"));
    }
    // Looked up only after the arguments are read, because the 404 lists their names.
    const auto it = m_procedures.constFind(name);
    if (it == m_procedures.constEnd()) {
        QStringList keys = args.keys();
        keys.sort();
        return errorAnswer(
            404, QStringLiteral("PGRST202"),
            QStringLiteral("Could not find the function public.%1(%2) in the schema cache")
                .arg(name, keys.join(QStringLiteral(", "))),
            QStringLiteral(
                "Searched for the function public.%1 with parameters %2 or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.")
                .arg(name, keys.join(QStringLiteral(", "))));
    }
    Answer answer;
    // A Failure is passed on first, whatever its base class, so that the answer it carries is not
    // replaced by the 500 made from other exceptions.
    try {
        answer = (*it)(args, caller.userId);
    } catch (const Failure &) {
        throw;
    } catch (const std::exception &e) {
        return errorAnswer(500, QStringLiteral("P0001"), QString::fromUtf8(e.what()));
    }
    // A refusal returned by the procedure goes out as it is, without filters or projection.
    if (answer.status < 200 || answer.status >= 300)
        return answer;

    // A set-returning procedure: its rows take the query's filters, order, window and columns.
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
    const bool asObject = wantsObject(request);
    if (doc.isArray() && (request.method == "POST" || !request.rawQuery.isEmpty())) {
        Query q = parseQuery(request);
        if (request.method != "POST")
            q.where.children.clear(); // the query carried the arguments, not filters
        QList<QJsonObject> rows;
        bool allObjects = true;
        for (const QJsonValue &v : doc.array()) {
            // One element that is no object, as in a list of numbers, leaves the procedure's
            // answer untouched. An empty list passes as all objects, so asking for a single object
            // then gives 406.
            allObjects = allObjects && v.isObject();
            if (v.isObject() && evaluate(q.where, v.toObject()) == Tri::True)
                rows.append(v.toObject());
        }
        if (allObjects) {
            sortRows(rows, q.order);
            rows = rows.mid(qMin<qint64>(q.offset, rows.size()));
            if (q.limit)
                rows = rows.mid(0, qsizetype(*q.limit));
            requireOne(asObject, rows.size());
            Answer out = rowsAnswer(rows, q, asObject, answer.status);
            // The procedure's own headers and status are kept; only the body is replaced by the
            // shaped rows.
            out.headers = answer.headers;
            return out;
        }
    }
    return answer;
}

} // namespace standin
