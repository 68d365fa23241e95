#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>

#include "platform/http/http_client.h"

namespace verta::supabase {

class SupabaseClient;

// Where the table interface lives and how a request is authorised. With a client, the bearer is
// its valid access token at the moment the query is executed (a query built before a token
// refresh goes out with the new one; one about to expire is refreshed first), and an answer that
// refuses it as expired is retried once after a refresh. Without one, `accessToken` as given.
struct RestTarget {
    QString restUrl;     // "<project URL>/rest/v1"
    QString anonKey;     // sent as "apikey" always, and as the bearer while nobody is signed in
    QString accessToken; // the access token without a client; empty: the anon key is the bearer
    QPointer<SupabaseClient> client;
};

// Time-outs of one table request unless the query names its own.
http::Timeouts defaultRestTimeouts();

enum class Count { None, Exact, Planned, Estimated };

// `is` filter operands.
enum class IsValue { Null, True, False, Unknown };

struct OrderOptions {
    bool ascending = true;
    std::optional<bool> nullsFirst; // none: the database's default (nulls last ascending, first descending)
    QString foreignTable;           // order an embedded resource: "<table>.order"
};

struct UpsertOptions {
    QString onConflict;            // the conflict target: "id" or "channel_id,user_id"
    bool ignoreDuplicates = false; // keep the existing row instead of merging the new values into it
};

// The outcome of a query: the decoded body (an array of rows, one object, a procedure's value or
// null when no representation was asked for), the exact count when one was asked for, and the status.
struct PostgrestResponse {
    QJsonValue data;
    std::optional<qint64> count;
    int status = 0;
};

// Builds an `or` (or `and`) logic string for PostgREST with every value quoted as needed:
//   LogicBuilder().eq("caller_id", a).eq("callee_id", a).toString()   -> "caller_id.eq.<a>,callee_id.eq.<a>"
//   LogicBuilder().ilike("key", id + "|%").and_(LogicBuilder().gt("n", 2).lt("n", 5))
class LogicBuilder {
public:
    LogicBuilder &eq(const QString &column, const QJsonValue &value) { return op(column, QStringLiteral("eq"), value); }
    LogicBuilder &neq(const QString &column, const QJsonValue &value)
    {
        return op(column, QStringLiteral("neq"), value);
    }
    LogicBuilder &gt(const QString &column, const QJsonValue &value) { return op(column, QStringLiteral("gt"), value); }
    LogicBuilder &gte(const QString &column, const QJsonValue &value)
    {
        return op(column, QStringLiteral("gte"), value);
    }
    LogicBuilder &lt(const QString &column, const QJsonValue &value) { return op(column, QStringLiteral("lt"), value); }
    LogicBuilder &lte(const QString &column, const QJsonValue &value)
    {
        return op(column, QStringLiteral("lte"), value);
    }
    LogicBuilder &like(const QString &column, const QString &pattern)
    {
        return op(column, QStringLiteral("like"), pattern);
    }
    LogicBuilder &ilike(const QString &column, const QString &pattern)
    {
        return op(column, QStringLiteral("ilike"), pattern);
    }
    LogicBuilder &is(const QString &column, IsValue value);
    LogicBuilder &in(const QString &column, const QJsonArray &values);
    // A nested group.
    LogicBuilder &and_(const LogicBuilder &group);
    LogicBuilder &raw(const QString &condition);

    bool isEmpty() const { return m_parts.isEmpty(); }
    QString toString() const { return m_parts.join(QLatin1Char(',')); }

private:
    LogicBuilder &op(const QString &column, const QString &op, const QJsonValue &value);
    QStringList m_parts;
};

// One query of the table interface (PostgREST), made by SupabaseClient::from() or rpc(). The
// builder only collects; execute() (or rows(), object(), ...) sends it. Copyable: a query may be
// kept and executed again. Filter values are written as PostgREST reads them and the HTTP layer
// percent-encodes them whole, so "+", "&", "," and letters of any script arrive unchanged.
class PostgrestQuery {
public:
    PostgrestQuery(RestTarget target, QString table);
    static PostgrestQuery procedure(RestTarget target, QString name, QJsonObject args);

    // Columns to return ("*", "id,title", "id, author:profiles(first_name)"); white space outside
    // double quotes is dropped, embedded resources pass through as written. After insert, update,
    // upsert or delete it asks for the written rows back.
    PostgrestQuery &select(const QString &columns = QStringLiteral("*"), Count count = Count::None, bool head = false);

    PostgrestQuery &insert(const QJsonValue &rowOrRows);
    PostgrestQuery &upsert(const QJsonValue &rowOrRows, UpsertOptions options = {});
    PostgrestQuery &update(const QJsonObject &values);
    PostgrestQuery &remove();

    // Filters (all of them must hold).
    PostgrestQuery &eq(const QString &column, const QJsonValue &value)
    {
        return filter(column, QStringLiteral("eq"), value);
    }
    PostgrestQuery &neq(const QString &column, const QJsonValue &value)
    {
        return filter(column, QStringLiteral("neq"), value);
    }
    PostgrestQuery &gt(const QString &column, const QJsonValue &value)
    {
        return filter(column, QStringLiteral("gt"), value);
    }
    PostgrestQuery &gte(const QString &column, const QJsonValue &value)
    {
        return filter(column, QStringLiteral("gte"), value);
    }
    PostgrestQuery &lt(const QString &column, const QJsonValue &value)
    {
        return filter(column, QStringLiteral("lt"), value);
    }
    PostgrestQuery &lte(const QString &column, const QJsonValue &value)
    {
        return filter(column, QStringLiteral("lte"), value);
    }
    PostgrestQuery &like(const QString &column, const QString &pattern)
    {
        return filter(column, QStringLiteral("like"), pattern);
    }
    PostgrestQuery &ilike(const QString &column, const QString &pattern)
    {
        return filter(column, QStringLiteral("ilike"), pattern);
    }
    PostgrestQuery &is(const QString &column, IsValue value);
    PostgrestQuery &isNull(const QString &column) { return is(column, IsValue::Null); }
    // The column's value is one of `values` (texts holding reserved characters are quoted).
    PostgrestQuery &in(const QString &column, const QJsonArray &values);
    PostgrestQuery &in(const QString &column, const QStringList &values);
    // Array (or JSON) columns: the column holds every element of `value` / is held by it.
    PostgrestQuery &contains(const QString &column, const QJsonValue &value);
    PostgrestQuery &containedBy(const QString &column, const QJsonValue &value);
    // "<column>=not.<op>.<value>"; `value` is written as the operator expects (for "in" a JSON array,
    // for "is" one of "null", "true", "false").
    PostgrestQuery &notFilter(const QString &column, const QString &op, const QJsonValue &value);
    // One of the conditions must hold: a raw PostgREST logic string ("a.eq.1,b.is.null"), best
    // built with LogicBuilder. `foreignTable` applies it to an embedded resource.
    PostgrestQuery &orFilter(const QString &logic, const QString &foreignTable = {});
    PostgrestQuery &orFilter(const LogicBuilder &logic, const QString &foreignTable = {});
    // Every column of `values` equals its value.
    PostgrestQuery &match(const QJsonObject &values);
    // "<column>=<op>.<value>" for an operator not covered above.
    PostgrestQuery &filter(const QString &column, const QString &op, const QJsonValue &value);

    // Orders accumulate: the first given is the primary key of the order.
    PostgrestQuery &order(const QString &column, OrderOptions options = {});
    PostgrestQuery &limit(int count, const QString &foreignTable = {});
    // Rows `from` to `to`, both included, counted from 0.
    PostgrestQuery &range(qint64 from, qint64 to, const QString &foreignTable = {});

    // Exactly one row is expected: the answer is that object, anything else a BackendQueryError
    // with code "PGRST116".
    PostgrestQuery &single();
    // None or one row: the answer is the object or null; several rows are an error (PGRST116).
    PostgrestQuery &maybeSingle();

    // Time-outs of this request (connect, send and receive each).
    PostgrestQuery &timeout(std::chrono::milliseconds limit);
    PostgrestQuery &timeouts(http::Timeouts timeouts);
    // Cancelling `token` ends the query's request under way (a TransportError of Kind::Cancel).
    PostgrestQuery &cancelWith(http::CancelToken token);

    // Sends the query. PostgREST errors raise BackendQueryError (code, message, details, hint,
    // status); failures without an answer raise TransportError.
    QCoro::Task<PostgrestResponse> execute() const;
    // The rows of the answer; a BackendQueryError when the answer is not an array.
    QCoro::Task<QJsonArray> rows() const;
    // single() applied: the one row.
    QCoro::Task<QJsonObject> object() const;
    // maybeSingle() applied: the row, or none.
    QCoro::Task<std::optional<QJsonObject>> maybeObject() const;
    // The decoded body as it is (a procedure's result).
    QCoro::Task<QJsonValue> value() const;

    // The request execute() sends (tests read its method, path, query and headers).
    http::Request request() const;

private:
    enum class Method { Select, Insert, Upsert, Update, Delete, Rpc };
    enum class Shape { Many, Single, MaybeSingle };

    PostgrestQuery &param(const QString &key, const QString &value);

    RestTarget m_target;
    QString m_table; // the table, or the procedure's name
    Method m_method = Method::Select;
    QJsonValue m_body;
    QString m_select;
    bool m_selectGiven = false;
    Count m_count = Count::None;
    bool m_head = false;
    UpsertOptions m_upsert;
    QList<QPair<QString, QString>> m_params; // filters, order, limit, offset in the order given
    Shape m_shape = Shape::Many;
    std::optional<http::Timeouts> m_timeouts;
    http::CancelToken m_cancel;
};

namespace postgrest {
// The value as written in a filter: texts as they are, whole numbers without a fraction, true,
// false, null, arrays and objects as compact JSON.
QString formatValue(const QJsonValue &value);
// One element of an `in` list or a logic string, double-quoted (with `"` and `\` escaped) when it
// holds a character PostgREST reserves there (, . : ( ) " \ or white space) or is empty.
QString quoteIfReserved(const QString &text);
// `in.(a,"b,c")`-style list body "(a,\"b,c\")".
QString inList(const QJsonArray &values);
// A PostgreSQL array literal "{a,\"b c\"}" for contains / containedBy.
QString arrayLiteral(const QJsonArray &values);
// The select list without white space outside double quotes.
QString cleanColumns(const QString &columns);
} // namespace postgrest

} // namespace verta::supabase
