/*
 * Keeps tables of JSON rows in memory, loaded from a directory, and answers requests on them in
 * PostgREST's manner. handle() identifies the caller, passes the request to a table or a
 * registered procedure and turns a thrown rest::Failure into its answer. Lookups by text go
 * through column indexes built on first use, which hold row positions, so code that changes rows
 * must extend or drop them. Changes made by insertRow(), updateRows(), updateRowsWhere() and
 * deleteRows() are announced to the change feed. reset() reads the tables again but leaves
 * policies and procedures as they are.
 */
#include "rest_module.h"

#include "rest_filter.h"
#include "stand_in_tokens.h"
#include "standin_logging.h"

#include "change_feed.h"
#include "demo_data.h"
#include "standin_server.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <numeric>

namespace standin {

// ---- callers ------------------------------------------------------------------------------------

std::optional<Caller> callerOf(const IncomingRequest &request, Answer *refusal, TokenRefusal *why)
{
    // A missing API key leaves this at None, so callers can tell it from a token that was refused.
    // Both out parameters may be null.
    if (why)
        *why = TokenRefusal::None;
    const QString apikey = QString::fromUtf8(request.header("apikey")).trimmed();
    if (apikey.isEmpty()) {
        if (refusal)
            *refusal =
                Answer::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("No API key found in request")},
                                         {QStringLiteral("hint"),
                                          QStringLiteral("No `apikey` request header or url param was found.")}},
                             401);
        return std::nullopt;
    }
    const QString bearer = request.bearerToken();
    // Clients that are not signed in send the API key as bearer token as well. That is no user
    // token, so it is not verified and the caller has no user id.
    if (bearer.isEmpty() || bearer == apikey)
        return Caller{};
    TokenRefusal reason = TokenRefusal::None;
    const std::optional<AccessTokenClaims> claims = verifyAccessToken(bearer, {}, &reason);
    if (claims)
        return Caller{claims->sub};
    if (why)
        *why = reason;
    if (refusal) {
        // PostgREST's answers: claims that fail their checks (an expired token) are PGRST303,
        // a token that cannot be decoded or verified PGRST301; both with the reason in
        // WWW-Authenticate.
        const qsizetype parts = bearer.trimmed().split(QLatin1Char('.')).size();
        // The expiry test comes first because an expired token is otherwise well formed. Next the
        // number of parts picks the message: "abc" gives "got 1". A token with three parts is then
        // told apart as undecodable or, by default, as failing verification.
        QString code = QStringLiteral("PGRST301");
        QString message = QStringLiteral("JWT cryptographic operation failed");
        if (reason == TokenRefusal::Expired) {
            code = QStringLiteral("PGRST303");
            message = QStringLiteral("JWT expired");
        } else if (parts != 3) {
            message = QStringLiteral("Expected 3 parts in JWT; got %1").arg(parts);
        } else if (reason == TokenRefusal::Malformed) {
            message = QStringLiteral("JWT couldn't be decoded");
        }
        *refusal = RestModule::errorAnswer(401, code, message);
        refusal->headers.append(
            {QByteArrayLiteral("WWW-Authenticate"),
             QByteArrayLiteral("Bearer error=\"invalid_token\", error_description=\"") + message.toUtf8() + '"'});
    }
    return std::nullopt;
}

// ---- module -------------------------------------------------------------------------------------

namespace {

template<typename Index>
void indexRow(Index &index, const QString &column, const QJsonObject &row, qsizetype at)
{
    const QJsonValue v = row.value(column);
    // Null and missing values go under the empty key and leave the column usable, as no text
    // equality matches them. Numbers, booleans and structures land there too but clear allText,
    // since a filter can match them by value where a lookup by text finds nothing. Rows under the
    // empty key are thus candidates to be checked, not proven matches.
    if (!v.isString() && !v.isNull() && !v.isUndefined())
        index.allText = false;
    index.positions[v.isString() ? v.toString() : QString()].append(at);
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

RestModule::RestModule(QString dataDir) : m_dir(std::move(dataDir))
{
    // The tables are ready as soon as the module exists.
    load();
}

// Null when the module at that mount is of another type.
RestModule *RestModule::of(StandinServer *server)
{
    return dynamic_cast<RestModule *>(server->moduleAt(QStringLiteral("/supabase/rest/v1")));
}

Answer RestModule::errorAnswer(int status, const QString &code, const QString &message, const QString &details,
                               const QString &hint)
{
    // A null QString, which is what omitted arguments give, becomes JSON null, while an empty but
    // non-null one is sent as an empty text.
    return Answer::json(
        QJsonObject{{QStringLiteral("code"), code},
                    {QStringLiteral("message"), message},
                    {QStringLiteral("details"), details.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(details)},
                    {QStringLiteral("hint"), hint.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(hint)}},
        status);
}

void RestModule::load()
{
    // Drops all tables first, including those defined or filled by code, so that what remains
    // comes from the files alone. Rows are taken as they are: no ids or times are generated and
    // nothing is published.
    m_tables.clear();
    const QDir dir(m_dir);
    for (const QFileInfo &file : dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QString error;
        const std::optional<QJsonValue> json = readDemoJson(file.absoluteFilePath(), &error);
        // An unreadable file costs its own table and a warning; the others still load.
        if (!json) {
            qCWarning(lcStandin).noquote() << file.fileName() + QStringLiteral(": ") + error;
            continue;
        }
        Table table;
        QJsonArray rows;
        // A file is either a bare array of rows, which keeps the default options, or an object
        // with "rows" and options beside them.
        if (json->isArray()) {
            rows = json->toArray();
        } else {
            const QJsonObject o = json->toObject();
            rows = o.value(QStringLiteral("rows")).toArray();
            if (o.contains(QStringLiteral("unique"))) {
                // The file's list replaces the default keys, so "unique": [] means no unique key.
                // Each entry is itself a list of columns, and empty ones are dropped.
                table.options.uniqueKeys.clear();
                for (const QJsonValue &key : o.value(QStringLiteral("unique")).toArray()) {
                    QStringList cols;
                    for (const QJsonValue &c : key.toArray())
                        cols.append(c.toString());
                    if (!cols.isEmpty())
                        table.options.uniqueKeys.append(cols);
                }
            }
            for (const QJsonValue &c : o.value(QStringLiteral("columns")).toArray())
                table.options.columns.append(c.toString());
            // Generation stays on unless the file says false.
            table.options.generateId = o.value(QStringLiteral("generateId")).toBool(true);
            table.options.generateCreatedAt = o.value(QStringLiteral("generateCreatedAt")).toBool(true);
        }
        for (const QJsonValue &r : rows)
            table.rows.append(r.toObject());
        // The table is named after the file without its last suffix: "order_items.json" becomes
        // "order_items".
        m_tables.insert(file.completeBaseName(), table);
    }
}

void RestModule::reset()
{
    load();
}

void RestModule::defineTable(const QString &name, TableOptions options)
{
    // Creates the table when it is new; an existing one keeps its rows, which are not checked
    // against the new options.
    m_tables[name].options = std::move(options);
}

void RestModule::setRows(const QString &name, const QJsonArray &rows)
{
    Table &t = m_tables[name];
    t.rows.clear();
    // The positions belong to the old rows and would point at wrong rows or past the end. The
    // options stay, and no change is published.
    t.indexes.clear();
    for (const QJsonValue &r : rows)
        t.rows.append(r.toObject());
}

QJsonArray RestModule::rows(const QString &name) const
{
    // An unknown table reads as an empty one.
    QJsonArray out;
    const auto it = m_tables.constFind(name);
    if (it != m_tables.constEnd())
        for (const QJsonObject &r : it->rows)
            out.append(r);
    return out;
}

// Builds the index of a column on first request and stores it in the table, even though the table
// is const here. The reference points into that store, so it must not be used after the indexes
// have changed. Positions are filed from the first row on and thus stand in table order.
const RestModule::ColumnIndex &RestModule::indexOf(const Table &table, const QString &column)
{
    const auto it = table.indexes.constFind(column);
    if (it != table.indexes.constEnd())
        return *it;
    ColumnIndex index;
    for (qsizetype i = 0; i < table.rows.size(); ++i)
        indexRow(index, column, table.rows.at(i), i);
    return *table.indexes.insert(column, std::move(index));
}

// Extends the indexes that exist by the rows from `from` to the end, which is cheaper than
// building them anew. It must run once after each append: leaving it out hides the new rows from
// lookups, running it twice lists them twice.
void RestModule::indexAppended(Table &table, qsizetype from)
{
    for (auto it = table.indexes.begin(); it != table.indexes.end(); ++it)
        for (qsizetype i = from; i < table.rows.size(); ++i)
            indexRow(*it, it.key(), table.rows.at(i), i);
}

std::optional<QList<qsizetype>> RestModule::candidatesOf(const Table &table,
                                                         const QList<std::pair<QString, QString>> &terms)
{
    // None means that no term could use an index and the whole table has to be read; an empty list
    // means that no row can match.
    std::optional<QList<qsizetype>> best;
    for (const auto &[column, value] : terms) {
        const ColumnIndex &index = indexOf(table, column);
        if (!index.allText)
            continue;
        QList<qsizetype> found = index.positions.value(value);
        // All terms must hold, so the shortest list is enough: with 400 rows for one term and 2
        // for another, the 2 are returned. They satisfy that one term, and the caller still has to
        // test the rest.
        if (!best || found.size() < best->size())
            best = std::move(found);
    }
    return best;
}

// Finds text values alone, in table order. A number 5 in the column is not found under "5".
QList<QJsonObject> RestModule::rowsWhere(const QString &tableName, const QString &column, const QString &value) const
{
    QList<QJsonObject> out;
    const auto it = m_tables.constFind(tableName);
    if (it == m_tables.constEnd())
        return out;
    for (qsizetype i : indexOf(*it, column).positions.value(value))
        out.append(it->rows.at(i));
    return out;
}

std::optional<QJsonObject> RestModule::firstWhere(const QString &tableName, const QString &column,
                                                  const QString &value) const
{
    const auto it = m_tables.constFind(tableName);
    if (it == m_tables.constEnd())
        return std::nullopt;
    const auto found = indexOf(*it, column).positions.constFind(value);
    if (found == indexOf(*it, column).positions.constEnd() || found->isEmpty())
        return std::nullopt;
    // Positions ascend, so this is the earliest matching row of the table.
    return it->rows.at(found->first());
}

QJsonObject RestModule::withGenerated(const Table &table, QJsonObject row, bool nullIsMissing) const
{
    // A missing key always counts as absent, an explicit null only when asked. Values the row
    // already has are kept.
    const auto absent = [&row, nullIsMissing](const QString &key) {
        const QJsonValue v = row.value(key);
        return v.isUndefined() || (nullIsMissing && v.isNull());
    };
    if (table.options.generateId && absent(QStringLiteral("id")))
        row.insert(QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (table.options.generateCreatedAt && absent(QStringLiteral("created_at")))
        row.insert(QStringLiteral("created_at"), nowText());
    return row;
}

void RestModule::publish(const QString &table, const QString &type, const QJsonObject &record, const QJsonObject &old)
{
    // A module without a server has no feed to announce to; the change itself is already made.
    if (!server())
        return;
    RowChange change;
    change.table = table;
    change.type = type;
    change.record = record;
    change.oldRecord = old;
    change.commitTimestamp = nowText();
    const auto it = m_tables.constFind(table);
    // The first unique key of the table serves as its primary key in the announcement.
    change.primaryKey =
        it != m_tables.cend() && !it->options.uniqueKeys.isEmpty() ? it->options.uniqueKeys.first() : QStringList();
    if (const auto policy = m_policies.constFind(table); policy != m_policies.cend() && policy->visible) {
        // The rule and the row are copied into the function, so it stays valid after the table or
        // the policy changes. A deletion comes with an empty record, and the old row is then the
        // one judged.
        const auto visible = policy->visible;
        const QJsonObject row = record.isEmpty() ? old : record;
        change.visibleTo = [visible, row](const QString &userId) { return visible(row, userId); };
    }
    ChangeFeed::of(server())->publish(change);
}

// Creates the table if need be and returns the row with its generated id and time. Unique keys and
// row policies are not consulted here. The row is stored and indexed before the announcement, so a
// reader that reacts to it finds the row.
QJsonObject RestModule::insertRow(const QString &tableName, QJsonObject row)
{
    Table &table = m_tables[tableName];
    row = withGenerated(table, std::move(row));
    table.rows.append(row);
    indexAppended(table, table.rows.size() - 1);
    publish(tableName, QStringLiteral("INSERT"), row, {});
    return row;
}

int RestModule::updateRows(const QString &tableName, const std::function<bool(const QJsonObject &)> &match,
                           const QJsonObject &values)
{
    auto it = m_tables.find(tableName);
    if (it == m_tables.end())
        return 0;
    // Offers each position from 0 to the last row to updateAt(), which tests them with `match`.
    QList<qsizetype> all(it->rows.size());
    std::iota(all.begin(), all.end(), qsizetype(0));
    return updateAt(tableName, *it, all, match, values);
}

int RestModule::updateRowsWhere(const QString &tableName, const QString &column, const QString &value,
                                const std::function<bool(const QJsonObject &)> &match, const QJsonObject &values)
{
    auto it = m_tables.find(tableName);
    if (it == m_tables.end())
        return 0;
    // A copy and not a reference, because updateAt() drops the index of each column it writes,
    // possibly this very one. The index narrows the rows and `match` still decides.
    const QList<qsizetype> positions = indexOf(*it, column).positions.value(value);
    return updateAt(tableName, *it, positions, match, values);
}

int RestModule::updateAt(const QString &tableName, Table &table, const QList<qsizetype> &positions,
                         const std::function<bool(const QJsonObject &)> &match, const QJsonObject &values)
{
    int n = 0;
    for (qsizetype i : positions) {
        if (!match(table.rows.at(i)))
            continue;
        // Taken before the write, as the announcement carries the row both before and after.
        const QJsonObject old = table.rows.at(i);
        QJsonObject &row = table.rows[i];
        // Merges the values into the row and leaves other columns alone. Rows keep their
        // positions, so indexes of columns that are not written remain right.
        for (auto v = values.begin(); v != values.end(); ++v) {
            row.insert(v.key(), v.value());
            table.indexes.remove(v.key()); // rebuilt when next asked
        }
        publish(tableName, QStringLiteral("UPDATE"), row, old);
        ++n;
    }
    return n;
}

int RestModule::deleteRows(const QString &tableName, const std::function<bool(const QJsonObject &)> &match)
{
    auto it = m_tables.find(tableName);
    if (it == m_tables.end())
        return 0;
    int n = 0;
    // Runs from the end so that removing a row does not shift those still to be visited: of rows 0
    // to 3, taking 3 and then 1 needs no correction. The deletions are therefore announced last
    // row first.
    for (qsizetype i = it->rows.size() - 1; i >= 0; --i) {
        if (!match(it->rows.at(i)))
            continue;
        const QJsonObject old = it->rows.takeAt(i);
        it->indexes.clear(); // the positions moved
        publish(tableName, QStringLiteral("DELETE"), {}, old);
        ++n;
    }
    return n;
}

void RestModule::setRowPolicy(const QString &table, RowPolicy policy)
{
    // A policy without any function removes the table's entry, so an empty RowPolicy lifts the
    // restriction. Any other replaces the former policy as a whole.
    if (!policy.visible && !policy.check && !policy.beforeDelete)
        m_policies.remove(table);
    else
        m_policies.insert(table, std::move(policy));
}

Answer RestModule::rowSecurityRefusal(const QString &table)
{
    return errorAnswer(403, QStringLiteral("42501"),
                       QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table));
}

void RestModule::registerProcedure(const QString &name, Procedure procedure)
{
    // A procedure of the same name is replaced.
    m_procedures.insert(name, std::move(procedure));
}

void RestModule::unregisterProcedure(const QString &name)
{
    m_procedures.remove(name);
}

std::optional<Answer> RestModule::handle(const IncomingRequest &request, const QStringList &segments)
{
    // Answered before the caller is looked at, so a probe needs no API key. The paths list the
    // tables and procedures of the moment.
    if (segments.isEmpty()) {
        // The root: the description of the interface, which tells a probe the service is up.
        QJsonObject paths;
        for (auto it = m_tables.constBegin(); it != m_tables.constEnd(); ++it)
            paths.insert(QLatin1Char('/') + it.key(), QJsonObject{});
        for (auto it = m_procedures.constBegin(); it != m_procedures.constEnd(); ++it)
            paths.insert(QStringLiteral("/rpc/") + it.key(), QJsonObject{});
        return Answer::json(
            QJsonObject{{QStringLiteral("swagger"), QStringLiteral("2.0")},
                        {QStringLiteral("info"), QJsonObject{{QStringLiteral("title"), QStringLiteral("standin REST")},
                                                             {QStringLiteral("version"), QStringLiteral("1")}}},
                        {QStringLiteral("paths"), paths}});
    }
    Answer refusal;
    const std::optional<Caller> caller = callerOf(request, &refusal);
    // callerOf() has filled the refusal whenever it returns none.
    if (!caller)
        return refusal;
    // Reading a filter and evaluating it can both throw from deep within, and this is where such a
    // refusal becomes an ordinary answer.
    try {
        // Two segments are valid only with "rpc" in front. A lone "rpc" has one segment and is
        // taken as a table name.
        if (segments.size() == 2 && segments.first() == QLatin1String("rpc"))
            return procedureRequest(request, segments.at(1), *caller);
        if (segments.size() == 1)
            return tableRequest(request, segments.first(), *caller);
        return errorAnswer(404, QStringLiteral("PGRST125"), QStringLiteral("Invalid path specified in request URL"));
    } catch (const rest::Failure &f) {
        return f.answer;
    }
}

} // namespace standin
