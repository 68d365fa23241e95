#pragma once

#include "stand_in_tokens.h"
#include "standin_module.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace standin {

// Who sent a request to the hosted back end's services: the signed-in user's id, or empty for the
// anon key. A request without "apikey", or with a bearer that is neither the apikey nor a valid
// access token, is refused with PostgREST's answer in `refusal` and the token's fault in `why`.
struct Caller {
    QString userId;
};
std::optional<Caller> callerOf(const IncomingRequest &request, Answer *refusal, TokenRefusal *why = nullptr);

// The hosted back end's table interface (PostgREST), mounted at "/supabase/rest/v1":
//   GET|HEAD /<table>?select=..&<column>=<op>.<value>&or=(..)&order=..&limit=..&offset=..
//   POST     /<table>            insert; with Prefer resolution=merge-duplicates|ignore-duplicates
//                                and on_conflict=<columns> an upsert. A list of rows writes the
//                                columns of `columns` (else every key of any row): a row without
//                                one gets NULL, its default only with Prefer missing=default
//   PATCH    /<table>?<filters>  update
//   DELETE   /<table>?<filters>  delete
//   POST     /rpc/<name>         a procedure registered with registerProcedure (GET: arguments
//                                from the query)
// Filters: eq, neq, gt, gte, lt, lte (numbers numerically, ISO times as instants, texts by code
// unit), like, ilike (% or * any run, _ one character), is (null, true, false, unknown), in, cs,
// cd, ov, each negatable with "not."; or/and trees nested at any depth ("not.or" too). SQL's null
// logic holds: a comparison with null is unknown and selects nothing, also under "not".
// order: several terms, asc/desc, nullsfirst/nullslast (the database's defaults otherwise).
// select: columns, "alias:column", "column::cast" (the cast is ignored); embedded resources
// ("author:profiles(name)") are accepted and left out of the rows: the stand-in does not join.
// Prefer: return=representation|minimal, count=exact (Content-Range "<from>-<to>/<total>", 206
// when the rows returned are fewer than the total), resolution=... . "Accept:
// application/vnd.pgrst.object+json" asks for exactly one row (else 406 PGRST116, and a write is
// not applied).
// Tables exist when seeded (standin/demo/tables/<name>.json: a list of rows, or {"rows": [...],
// "unique": [["id"], ["a", "b"]], "columns": [...]}) or made through the C++ interface; others
// answer 404 PGRST205. Inserted rows get a uuid "id" and a "created_at" when they lack them.
// Unique keys (by default "id") make a conflicting insert or update answer 409 with code 23505.
// Row-level security is simulated only for tables given a RowPolicy (setRowPolicy); others may be
// read and written by every caller. Procedures receive the caller's user id and, like the C++
// interface, are not subject to the policies (they run with the owner's rights).
// How a table of the stand-in behaves.
struct RestTableOptions {
    QList<QStringList> uniqueKeys{QStringList{QStringLiteral("id")}}; // the first is the primary key
    QStringList columns;    // when given, filters and rows naming other columns are refused (42703)
    bool generateId = true; // a uuid "id" for rows inserted without one
    bool generateCreatedAt = true;
};

// The row-level security of one table, as the hosted back end's policies would have it. Rows the
// caller may not see are left out of reads, updates and deletes; a row written (inserted, or as
// it is after an update) that `check` refuses is not written and the whole request answers the
// refusal; `beforeDelete` may refuse a deletion the same way. Every function may be empty.
struct RowPolicy {
    std::function<bool(const QJsonObject &row, const QString &callerUserId)> visible;
    std::function<std::optional<Answer>(const QJsonObject &row, const QString &callerUserId)> check;
    std::function<std::optional<Answer>(const QJsonObject &row, const QString &callerUserId)> beforeDelete;
};

class RestModule : public Module {
public:
    // A procedure's answer: Answer::json(value) for a result, errorAnswer(...) for a refusal.
    using Procedure = std::function<Answer(const QJsonObject &args, const QString &callerUserId)>;

    using TableOptions = RestTableOptions;

    explicit RestModule(QString dataDir);

    static RestModule *of(class StandinServer *server);

    QString mountPath() const override { return QStringLiteral("/supabase/rest/v1"); }
    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;
    void reset() override;

    // Tables (tests and procedures). Changes made through these are published like any other.
    void defineTable(const QString &name, TableOptions options = {});
    void setRows(const QString &name, const QJsonArray &rows); // creates the table when new
    QJsonArray rows(const QString &name) const;
    // The rows whose `column` holds the text `value` (a column that holds no text counts as
    // empty), in the table's order. Read through an index of the column, built on first use and
    // kept by every write, so a lookup costs what it finds, not the table's size.
    QList<QJsonObject> rowsWhere(const QString &table, const QString &column, const QString &value) const;
    std::optional<QJsonObject> firstWhere(const QString &table, const QString &column, const QString &value) const;
    bool hasTable(const QString &name) const { return m_tables.contains(name); }
    QStringList tableNames() const { return m_tables.keys(); }
    QJsonObject insertRow(const QString &table, QJsonObject row);
    int updateRows(const QString &table, const std::function<bool(const QJsonObject &)> &match,
                   const QJsonObject &values);
    // The same, among the rows whose `column` holds `value` (as rowsWhere()).
    int updateRowsWhere(const QString &table, const QString &column, const QString &value,
                        const std::function<bool(const QJsonObject &)> &match, const QJsonObject &values);
    int deleteRows(const QString &table, const std::function<bool(const QJsonObject &)> &match);

    // Policies survive reset(), like procedures. An empty policy removes the table's.
    void setRowPolicy(const QString &table, RowPolicy policy);
    // The refusal of a write by a row-level policy: 403 42501.
    static Answer rowSecurityRefusal(const QString &table);

    // Procedures survive reset(): they are code, not data.
    void registerProcedure(const QString &name, Procedure procedure);
    void unregisterProcedure(const QString &name);
    bool hasProcedure(const QString &name) const { return m_procedures.contains(name); }

    // An error in PostgREST's shape: {"code", "message", "details", "hint"}.
    static Answer errorAnswer(int status, const QString &code, const QString &message, const QString &details = {},
                              const QString &hint = {});

private:
    // The positions of a column's rows by the text they hold (ascending, as the rows lie).
    struct ColumnIndex {
        QHash<QString, QList<qsizetype>> positions;
        bool allText = true; // no row holds a number, boolean, array or object there
    };
    struct Table {
        TableOptions options;
        QList<QJsonObject> rows;
        mutable QHash<QString, ColumnIndex> indexes; // by column, built on first use
    };

    static const ColumnIndex &indexOf(const Table &table, const QString &column);
    static void indexAppended(Table &table, qsizetype from);
    // The positions of the rows whose columns hold these texts (column, text), through the
    // indexes: those of the term that finds the fewest. None when no term has a usable index
    // (the column holds other than text); every row is then a candidate.
    static std::optional<QList<qsizetype>> candidatesOf(const Table &table,
                                                        const QList<std::pair<QString, QString>> &terms);
    int updateAt(const QString &tableName, Table &table, const QList<qsizetype> &positions,
                 const std::function<bool(const QJsonObject &)> &match, const QJsonObject &values);

    void load();
    Answer tableRequest(const IncomingRequest &request, const QString &name, const Caller &caller);
    Answer procedureRequest(const IncomingRequest &request, const QString &name, const Caller &caller);
    void publish(const QString &table, const QString &type, const QJsonObject &record, const QJsonObject &old);
    // The generated columns (id, created_at) filled where the row lacks them (or, unless a bulk
    // insert wrote NULL there, holds null).
    QJsonObject withGenerated(const Table &table, QJsonObject row, bool nullIsMissing = true) const;

    QString m_dir;
    QHash<QString, Table> m_tables;
    QHash<QString, Procedure> m_procedures;
    QHash<QString, RowPolicy> m_policies;
};

} // namespace standin
