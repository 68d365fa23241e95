/*
 * Turns recorded query calls into one PostgREST request, sends it and converts the answer. The
 * builder methods just store a method, a body and an ordered list of URL parameters, with helpers
 * that quote values to suit the place they stand in. request() builds the HTTP request from that
 * state, and execute() passes it to the coroutine runQuery(), which settles the bearer, sends and
 * decodes. rows(), object(), maybeObject() and value() wrap that task and check the answer's
 * shape.
 */
#include "platform/supabase/postgrest.h"

#include "platform/json/json_text.h"

#include "platform/errors/errors.h"
#include "platform/log/platform_logging.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QSet>
#include <QUrl>
#include <cmath>

namespace verta::supabase {

using namespace std::chrono_literals;

http::Timeouts defaultRestTimeouts()
{
    return http::Timeouts{10000ms, 20000ms, 20000ms};
}

namespace postgrest {

// No quoting happens here: a plain filter sends this text as its whole operand. Lists, logic
// strings and array literals have separators and add quotes on top.
QString formatValue(const QJsonValue &value)
{
    // Filter values take the rows' text form; a missing value is written as null.
    if (!utils::jsonValuePresent(value))
        return QStringLiteral("null");
    return utils::jsonValueText(value);
}

namespace {
QString quoted(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}
} // namespace

// A bare separator would split the text: a,b must be written "a,b" to stay one element, while ab
// needs no quotes. An empty text is quoted so that something stands there.
QString quoteIfReserved(const QString &text)
{
    bool reserved = text.isEmpty();
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char(':') || c == QLatin1Char('(')
            || c == QLatin1Char(')') || c == QLatin1Char('"') || c == QLatin1Char('\\') || c.isSpace()) {
            reserved = true;
            break;
        }
    }
    return reserved ? quoted(text) : text;
}

// Example: "a", "b,c", null, "NULL", "a" give (a,"b,c",null,"NULL"); an empty array gives ().
QString inList(const QJsonArray &values)
{
    QStringList parts;
    QSet<QString> seen;
    for (const QJsonValue &v : values) {
        // A null element stays the bare word null; texts that read "null" are quoted.
        QString part;
        if (v.isNull() || v.isUndefined())
            part = QStringLiteral("null");
        else if (v.isString() && v.toString().compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
            part = quoted(v.toString());
        else
            part = quoteIfReserved(formatValue(v));
        // Duplicates are compared in written form, after quoting, so a null and the text "null"
        // stay distinct.
        if (seen.contains(part))
            continue;
        seen.insert(part);
        parts.append(part);
    }
    return QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Braces force quotes here, while dots, colons and parentheses do not, and duplicates are kept.
// Example: "a", "b c", null, "" give {a,"b c",NULL,""}.
QString arrayLiteral(const QJsonArray &values)
{
    QStringList parts;
    for (const QJsonValue &v : values) {
        if (v.isNull() || v.isUndefined()) {
            parts.append(QStringLiteral("NULL"));
            continue;
        }
        const QString text = formatValue(v);
        // PostgreSQL reads an unquoted NULL in any letter case as a null element, so a text
        // spelling that word needs quotes, as does an empty one.
        bool needsQuotes = text.isEmpty() || text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
        for (const QChar c : text) {
            if (c == QLatin1Char(',') || c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char('"')
                || c == QLatin1Char('\\') || c.isSpace()) {
                needsQuotes = true;
                break;
            }
        }
        parts.append(needsQuotes ? quoted(text) : text);
    }
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Quotes are copied and just switch the mode: id, "full name" becomes id,"full name". Blank input
// becomes "*", which suits a select list but not a conflict target.
QString cleanColumns(const QString &columns)
{
    QString out;
    bool inQuotes = false;
    for (const QChar c : columns) {
        if (c.isSpace() && !inQuotes)
            continue;
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        out += c;
    }
    return out.isEmpty() ? QStringLiteral("*") : out;
}

} // namespace postgrest

// ---- LogicBuilder -------------------------------------------------------------------------------

LogicBuilder &LogicBuilder::op(const QString &column, const QString &op, const QJsonValue &value)
{
    m_parts.append(column + QLatin1Char('.') + op + QLatin1Char('.')
                   + postgrest::quoteIfReserved(postgrest::formatValue(value)));
    return *this;
}

LogicBuilder &LogicBuilder::is(const QString &column, IsValue value)
{
    // Indexed by the enumerator's number, so the words must keep the order of IsValue.
    // PostgrestQuery::is() has a second table to change along with this one.
    static const char *const words[] = {"null", "true", "false", "unknown"};
    m_parts.append(column + QStringLiteral(".is.") + QLatin1String(words[int(value)]));
    return *this;
}

LogicBuilder &LogicBuilder::in(const QString &column, const QJsonArray &values)
{
    m_parts.append(column + QStringLiteral(".in.") + postgrest::inList(values));
    return *this;
}

LogicBuilder &LogicBuilder::and_(const LogicBuilder &group)
{
    // The group's text is taken now, so conditions added to it later are not seen. Example:
    // and(n.gt.2,n.lt.5).
    m_parts.append(QStringLiteral("and(") + group.toString() + QLatin1Char(')'));
    return *this;
}

LogicBuilder &LogicBuilder::raw(const QString &condition)
{
    m_parts.append(condition);
    return *this;
}

// ---- PostgrestQuery -----------------------------------------------------------------------------

PostgrestQuery::PostgrestQuery(RestTarget target, QString table)
    : m_target(std::move(target)), m_table(std::move(table))
{
}

PostgrestQuery PostgrestQuery::procedure(RestTarget target, QString name, QJsonObject args)
{
    PostgrestQuery q(std::move(target), std::move(name));
    q.m_method = Method::Rpc;
    q.m_body = args;
    return q;
}

// Leaves m_method alone, so a write stays a write and m_selectGiven makes it return rows. A second
// call replaces columns, count and head together, including those left at their defaults.
PostgrestQuery &PostgrestQuery::select(const QString &columns, Count count, bool head)
{
    m_select = postgrest::cleanColumns(columns);
    m_selectGiven = true;
    m_count = count;
    m_head = head;
    return *this;
}

PostgrestQuery &PostgrestQuery::insert(const QJsonValue &rowOrRows)
{
    m_method = Method::Insert;
    m_body = rowOrRows;
    return *this;
}

PostgrestQuery &PostgrestQuery::upsert(const QJsonValue &rowOrRows, UpsertOptions options)
{
    m_method = Method::Upsert;
    m_body = rowOrRows;
    m_upsert = std::move(options);
    return *this;
}

PostgrestQuery &PostgrestQuery::update(const QJsonObject &values)
{
    m_method = Method::Update;
    m_body = values;
    return *this;
}

// The filters alone decide which rows go; without one the request addresses the whole table.
PostgrestQuery &PostgrestQuery::remove()
{
    m_method = Method::Delete;
    m_body = QJsonValue();
    return *this;
}

// Appends without looking for the key, because a column may carry several conditions: gte 2 and lt
// 5 on n send both n=gte.2 and n=lt.5.
PostgrestQuery &PostgrestQuery::param(const QString &key, const QString &value)
{
    m_params.append({key, value});
    return *this;
}

PostgrestQuery &PostgrestQuery::filter(const QString &column, const QString &op, const QJsonValue &value)
{
    return param(column, op + QLatin1Char('.') + postgrest::formatValue(value));
}

PostgrestQuery &PostgrestQuery::is(const QString &column, IsValue value)
{
    static const char *const words[] = {"null", "true", "false", "unknown"};
    return param(column, QStringLiteral("is.") + QLatin1String(words[int(value)]));
}

PostgrestQuery &PostgrestQuery::in(const QString &column, const QJsonArray &values)
{
    return param(column, QStringLiteral("in.") + postgrest::inList(values));
}

PostgrestQuery &PostgrestQuery::in(const QString &column, const QStringList &values)
{
    return in(column, QJsonArray::fromStringList(values));
}

PostgrestQuery &PostgrestQuery::contains(const QString &column, const QJsonValue &value)
{
    if (value.isArray())
        return param(column, QStringLiteral("cs.") + postgrest::arrayLiteral(value.toArray()));
    return param(column, QStringLiteral("cs.") + postgrest::formatValue(value));
}

PostgrestQuery &PostgrestQuery::containedBy(const QString &column, const QJsonValue &value)
{
    if (value.isArray())
        return param(column, QStringLiteral("cd.") + postgrest::arrayLiteral(value.toArray()));
    return param(column, QStringLiteral("cd.") + postgrest::formatValue(value));
}

// The operator decides the notation: the array 1, 2 gives not.in.(1,2) for "in" and not.cs.{1,2}
// for "cs". A value that is not an array is written as plain text.
PostgrestQuery &PostgrestQuery::notFilter(const QString &column, const QString &op, const QJsonValue &value)
{
    QString operand;
    if (op == QLatin1String("in") && value.isArray())
        operand = postgrest::inList(value.toArray());
    else if ((op == QLatin1String("cs") || op == QLatin1String("cd") || op == QLatin1String("ov")) && value.isArray())
        operand = postgrest::arrayLiteral(value.toArray());
    else
        operand = postgrest::formatValue(value);
    return param(column, QStringLiteral("not.") + op + QLatin1Char('.') + operand);
}

PostgrestQuery &PostgrestQuery::orFilter(const QString &logic, const QString &foreignTable)
{
    const QString key = foreignTable.isEmpty() ? QStringLiteral("or") : foreignTable + QStringLiteral(".or");
    return param(key, QLatin1Char('(') + logic + QLatin1Char(')'));
}

PostgrestQuery &PostgrestQuery::orFilter(const LogicBuilder &logic, const QString &foreignTable)
{
    return orFilter(logic.toString(), foreignTable);
}

PostgrestQuery &PostgrestQuery::match(const QJsonObject &values)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        eq(it.key(), it.value());
    return *this;
}

// Terms for one table join a single parameter: a, then b descending, gives order=a.asc,b.desc. An
// embedded table has its own key, so its terms stay apart.
PostgrestQuery &PostgrestQuery::order(const QString &column, OrderOptions options)
{
    const QString key =
        options.foreignTable.isEmpty() ? QStringLiteral("order") : options.foreignTable + QStringLiteral(".order");
    QString term = column + (options.ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
    // An optional holding false still writes .nullslast; an empty one writes nothing.
    if (options.nullsFirst)
        term += *options.nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast");
    for (auto &[k, v] : m_params) {
        if (k == key) {
            v += QLatin1Char(',') + term;
            return *this;
        }
    }
    return param(key, term);
}

namespace {
// Replaces an existing value in place, so repeated limit() or range() calls leave one parameter
// with the latest value.
void setParam(QList<QPair<QString, QString>> &params, const QString &key, const QString &value)
{
    for (auto &[k, v] : params) {
        if (k == key) {
            v = value;
            return;
        }
    }
    params.append({key, value});
}
} // namespace

PostgrestQuery &PostgrestQuery::limit(int count, const QString &foreignTable)
{
    setParam(m_params, foreignTable.isEmpty() ? QStringLiteral("limit") : foreignTable + QStringLiteral(".limit"),
             QString::number(count));
    return *this;
}

// Both ends count: 20 to 29 gives offset 20 and limit 10. With 10 to 5 the sum is -4, so the limit
// becomes 0. A later limit() replaces the limit and keeps the offset.
PostgrestQuery &PostgrestQuery::range(qint64 from, qint64 to, const QString &foreignTable)
{
    const QString prefix = foreignTable.isEmpty() ? QString() : foreignTable + QLatin1Char('.');
    setParam(m_params, prefix + QStringLiteral("offset"), QString::number(from));
    setParam(m_params, prefix + QStringLiteral("limit"), QString::number(qMax<qint64>(0, to - from + 1)));
    return *this;
}

PostgrestQuery &PostgrestQuery::single()
{
    m_shape = Shape::Single;
    return *this;
}

PostgrestQuery &PostgrestQuery::maybeSingle()
{
    m_shape = Shape::MaybeSingle;
    return *this;
}

// Sets the same limit for each phase, not for the query as a whole; a resend in runQuery() carries
// the same values again.
PostgrestQuery &PostgrestQuery::timeout(std::chrono::milliseconds limit)
{
    m_timeouts = http::Timeouts{limit, limit, limit};
    return *this;
}

PostgrestQuery &PostgrestQuery::timeouts(http::Timeouts timeouts)
{
    m_timeouts = timeouts;
    return *this;
}

// The token travels in the request and so covers both sends; the session's token calls in
// runQuery() are not given it.
PostgrestQuery &PostgrestQuery::cancelWith(http::CancelToken token)
{
    m_cancel = std::move(token);
    return *this;
}

// Changes nothing in the query, so it can be called repeatedly. The bearer set here is
// provisional: runQuery() replaces it while the client exists.
http::Request PostgrestQuery::request() const
{
    http::Request r;
    QString base = m_target.restUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString name = QString::fromLatin1(QUrl::toPercentEncoding(m_table));
    r.path = m_method == Method::Rpc ? base + QStringLiteral("/rpc/") + name : base + QLatin1Char('/') + name;

    QStringList prefer;
    const bool write = m_method == Method::Insert || m_method == Method::Upsert || m_method == Method::Update
                       || m_method == Method::Delete;
    switch (m_method) {
    case Method::Select:
        r.method = m_head ? "HEAD" : "GET";
        r.query.append({QStringLiteral("select"), m_selectGiven ? m_select : QStringLiteral("*")});
        break;
    case Method::Insert:
    case Method::Upsert: r.method = "POST"; break;
    case Method::Update: r.method = "PATCH"; break;
    case Method::Delete: r.method = "DELETE"; break;
    case Method::Rpc:
        r.method = m_head ? "HEAD" : "POST";
        if (m_selectGiven)
            r.query.append({QStringLiteral("select"), m_select});
        break;
    }
    if (write) {
        if (m_selectGiven)
            r.query.append({QStringLiteral("select"), m_select});
        // return=minimal brings an empty body, which runQuery() turns into null, so rows() after
        // such a write gives an empty list.
        prefer.append(m_selectGiven ? QStringLiteral("return=representation") : QStringLiteral("return=minimal"));
    }
    if (m_method == Method::Upsert) {
        prefer.append(m_upsert.ignoreDuplicates ? QStringLiteral("resolution=ignore-duplicates")
                                                : QStringLiteral("resolution=merge-duplicates"));
        // Without a target PostgREST goes by the primary key. The test is needed because
        // cleanColumns() would turn a blank text into "*".
        if (!m_upsert.onConflict.trimmed().isEmpty())
            r.query.append({QStringLiteral("on_conflict"), postgrest::cleanColumns(m_upsert.onConflict)});
    }
    if ((m_method == Method::Insert || m_method == Method::Upsert) && m_body.isArray()) {
        // Several rows: name every column any of them has, so that rows with differing keys are
        // accepted. A row without one of them gets NULL there, not the column's default (the
        // database is handed the column; only "Prefer: missing=default" would change that).
        QStringList columns;
        // Rows with keys a, b and b, c give "a","b","c". If no row has a key, the columns
        // parameter is left out.
        for (const QJsonValue &row : m_body.toArray())
            for (const QString &key : row.toObject().keys())
                if (!columns.contains(key))
                    columns.append(key);
        if (!columns.isEmpty()) {
            QStringList quotedColumns;
            for (const QString &c : columns)
                quotedColumns.append(QLatin1Char('"') + c + QLatin1Char('"'));
            r.query.append({QStringLiteral("columns"), quotedColumns.join(QLatin1Char(','))});
        }
    }
    switch (m_count) {
    case Count::None: break;
    case Count::Exact: prefer.append(QStringLiteral("count=exact")); break;
    case Count::Planned: prefer.append(QStringLiteral("count=planned")); break;
    case Count::Estimated: prefer.append(QStringLiteral("count=estimated")); break;
    }
    r.query += m_params;

    r.headers.append(http::Header{"apikey", m_target.anonKey.toUtf8()});
    r.bearerToken = m_target.accessToken.trimmed().isEmpty() ? m_target.anonKey : m_target.accessToken;
    // With the object type PostgREST itself refuses anything but one row. A maybe-single read asks
    // for a list, so that runQuery() can count and accept none; a maybe-single write keeps the
    // object type and has its refusal handled there.
    if (m_shape == Shape::Single || (m_shape == Shape::MaybeSingle && m_method != Method::Select))
        r.headers.append(http::Header{"Accept", "application/vnd.pgrst.object+json"});
    else
        r.headers.append(http::Header{"Accept", "application/json"});
    if (!prefer.isEmpty())
        r.headers.append(http::Header{"Prefer", prefer.join(QLatin1Char(',')).toUtf8()});
    if (m_method != Method::Select && m_method != Method::Delete && !(m_method == Method::Rpc && m_head)) {
        r.body = m_body.isArray() ? QJsonDocument(m_body.toArray()).toJson(QJsonDocument::Compact)
                                  : QJsonDocument(m_body.toObject()).toJson(QJsonDocument::Compact);
        r.contentType = "application/json";
    }
    r.timeouts = m_timeouts.value_or(defaultRestTimeouts());
    r.cancel = m_cancel;
    // Every answer is judged here: an error status carries PostgREST's error body.
    r.statusPolicy = http::StatusPolicy::Below600;
    return r;
}

namespace {

// Missing and null fields become empty, not the word null that formatValue() writes, because
// errorFromAnswer() tests for emptiness before trying its next source.
QString detailText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isNull() || v.isUndefined())
        return QString();
    return postgrest::formatValue(v);
}

// Makes an error from whatever body arrives. For a JSON object the message comes from "message",
// then "error", then the status, as in HTTP 502.
BackendQueryError errorFromAnswer(const http::Response &response)
{
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parse);
    if (parse.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonObject o = doc.object();
        QString message = detailText(o.value(QStringLiteral("message")));
        if (message.isEmpty())
            message = detailText(o.value(QStringLiteral("error")));
        if (message.isEmpty())
            message = QStringLiteral("HTTP %1").arg(response.status);
        return BackendQueryError(message, detailText(o.value(QStringLiteral("code"))),
                                 detailText(o.value(QStringLiteral("details"))),
                                 detailText(o.value(QStringLiteral("hint"))), response.status);
    }
    // Not PostgREST's error body (a proxy's page, a cut-off answer): the status is the code.
    QString text = QString::fromUtf8(response.body).trimmed();
    if (text.size() > 300)
        text = text.left(300) + QStringLiteral("…");
    return BackendQueryError(text.isEmpty() ? QStringLiteral("HTTP %1").arg(response.status) : text,
                             QString::number(response.status), QStringLiteral("HTTP %1").arg(response.status), {},
                             response.status);
}

std::optional<qint64> countOf(const http::Response &response)
{
    const QByteArray range = response.header("content-range");
    const qsizetype slash = range.lastIndexOf('/');
    if (slash < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 n = range.mid(slash + 1).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Carries PostgREST's own code, so callers test for one code whether the server or this client
// counted the rows.
BackendQueryError notOneRow(qsizetype rows, int status)
{
    return BackendQueryError(QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                             QStringLiteral("PGRST116"), QStringLiteral("The result contains %1 rows").arg(rows), {},
                             status);
}

// A 401 whose body says the bearer has expired.
bool expiredTokenAnswer(const http::Response &response)
{
    if (response.status != 401)
        return false;
    const QJsonValue json = response.json();
    return refusedAsExpired(response.status, json.toObject().value(QStringLiteral("message")).toString());
}

// Inputs are taken by value because the coroutine goes on after execute() returns, when the query
// may be gone. The client can be destroyed during a wait; the QPointer then turns null, so it is
// tested again before use.
QCoro::Task<PostgrestResponse> runQuery(http::Request request, QString table, bool maybeSingleSelect,
                                        bool maybeSingleWrite, QPointer<SupabaseClient> session, QString anonKey)
{
    http::HttpClient client;
    const QByteArray method = request.method;
    // Decided before the first wait, and reused below to allow a retry. Without a client neither
    // branch runs and the bearer from request() stays.
    const bool forMember = session && session->currentSession();
    if (forMember) {
        auto valid = session->validAccessToken();
        const QString token = co_await std::move(valid);
        // With an empty token the query goes out under the anon key, not with an empty bearer.
        request.bearerToken = token.isEmpty() ? anonKey : token;
    } else if (session) {
        request.bearerToken = anonKey; // signed out since the query was built
    }
    http::Response response = co_await client.send(request);
    // At most one resend: the second answer is judged below even if it is another 401. Without a
    // renewed token the first answer stands.
    if (forMember && session && expiredTokenAnswer(response)) {
        auto renewal = session->tokenAfterExpiry(request.bearerToken);
        const std::optional<QString> renewed = co_await std::move(renewal);
        if (renewed) {
            request.bearerToken = *renewed;
            response = co_await client.send(request);
        }
    }

    PostgrestResponse out;
    out.status = response.status;
    out.count = countOf(response);
    // Redirects count as failures too; StatusPolicy::Below600 leaves that judgement to this test.
    if (response.status < 200 || response.status >= 300) {
        BackendQueryError error = errorFromAnswer(response);
        // maybe-single of a write asked for one object: "no row" is the empty answer then.
        if (maybeSingleWrite && error.code() == QLatin1String("PGRST116")
            && error.details().contains(QLatin1String("0 rows"))) {
            out.status = 200;
            out.data = QJsonValue(QJsonValue::Null);
            co_return out;
        }
        // The message and details stay out of the log, since PostgreSQL can quote row values
        // there, as for a duplicate key.
        qCWarning(lcSupabase).noquote() << QStringLiteral("%1 %2 failed: HTTP %3 %4")
                                               .arg(QString::fromLatin1(method), table,
                                                    QString::number(response.status), error.code());
        throw error;
    }
    const QByteArray body = response.body.trimmed();
    // A HEAD answer has no body; its count was already read from the header.
    if (body.isEmpty() || method == "HEAD") {
        out.data = QJsonValue(QJsonValue::Null);
    } else {
        // Scalars ("5", "true", "\"text\"") are valid answers of procedures; wrap to parse them.
        QJsonParseError parse{};
        // 5 becomes [5], and a row list becomes the sole element of an outer list. The size test
        // refuses a body such as 1,2, which parses just because of the added brackets.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + body + "]", &parse);
        if (parse.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
            qCWarning(lcSupabase).noquote()
                << QStringLiteral("%1 %2: the answer is not JSON").arg(QString::fromLatin1(method), table);
            throw BackendQueryError(
                QStringLiteral("The answer of the back end is not valid JSON (HTTP %1)").arg(response.status),
                QString(), QStringLiteral("JSON parse error: ") + parse.errorString(), {}, response.status);
        }
        out.data = doc.array().at(0);
    }
    // Counts the list that request() asked for: no row gives null, one row gives that row, two
    // throw PGRST116 with status 406.
    if (maybeSingleSelect) {
        const QJsonArray rows = out.data.toArray();
        if (!out.data.isArray() || rows.size() > 1)
            throw notOneRow(out.data.isArray() ? rows.size() : 0, 406);
        out.data = rows.isEmpty() ? QJsonValue(QJsonValue::Null) : rows.at(0);
    }
    co_return out;
}

// Taking the task by value keeps it in this coroutine's frame while it is awaited. Null counts as
// no rows; an object, as after single(), is refused.
QCoro::Task<QJsonArray> rowsOf(QCoro::Task<PostgrestResponse> task)
{
    const PostgrestResponse r = co_await task;
    if (r.data.isNull())
        co_return QJsonArray();
    if (!r.data.isArray())
        throw BackendQueryError(QStringLiteral("Rows were expected, the answer is not a list"), QString(), {}, {},
                                r.status);
    co_return r.data.toArray();
}

QCoro::Task<QJsonObject> objectOf(QCoro::Task<PostgrestResponse> task)
{
    const PostgrestResponse r = co_await task;
    if (!r.data.isObject())
        throw notOneRow(r.data.isArray() ? r.data.toArray().size() : 0, r.status);
    co_return r.data.toObject();
}

// Null means no row on both paths of runQuery(): the counted read and the write whose refusal
// became null.
QCoro::Task<std::optional<QJsonObject>> maybeObjectOf(QCoro::Task<PostgrestResponse> task)
{
    const PostgrestResponse r = co_await task;
    if (r.data.isNull() || r.data.isUndefined())
        co_return std::nullopt;
    if (!r.data.isObject())
        throw notOneRow(r.data.isArray() ? r.data.toArray().size() : 0, r.status);
    co_return r.data.toObject();
}

QCoro::Task<QJsonValue> valueOf(QCoro::Task<PostgrestResponse> task)
{
    const PostgrestResponse r = co_await task;
    co_return r.data;
}

} // namespace

// Not a coroutine itself: request() runs at once, so later changes to the query do not touch the
// one under way. At most one of the two flags is true.
QCoro::Task<PostgrestResponse> PostgrestQuery::execute() const
{
    const bool maybe = m_shape == Shape::MaybeSingle;
    return runQuery(request(), m_table, maybe && m_method == Method::Select, maybe && m_method != Method::Select,
                    m_target.client, m_target.anonKey);
}

QCoro::Task<QJsonArray> PostgrestQuery::rows() const
{
    return rowsOf(execute());
}

QCoro::Task<QJsonObject> PostgrestQuery::object() const
{
    // Working on a copy keeps this query's own shape for its next use. The copy may go on return,
    // since runQuery() holds its own inputs.
    PostgrestQuery q = *this;
    q.single();
    return objectOf(q.execute());
}

QCoro::Task<std::optional<QJsonObject>> PostgrestQuery::maybeObject() const
{
    PostgrestQuery q = *this;
    q.maybeSingle();
    return maybeObjectOf(q.execute());
}

QCoro::Task<QJsonValue> PostgrestQuery::value() const
{
    return valueOf(execute());
}

// ---- SupabaseClient accessors --------------------------------------------------------------------

namespace {
RestTarget restTargetOf(const SupabaseClient &client)
{
    RestTarget t;
    t.restUrl = client.url() + QStringLiteral("/rest/v1");
    t.anonKey = client.anonKey();
    // A snapshot for request(); without a session it stays empty and the anon key becomes the
    // bearer.
    if (const std::optional<Session> session = client.currentSession())
        t.accessToken = session->accessToken;
    // The token is the client's at execution; reading it may refresh the session.
    t.client = const_cast<SupabaseClient *>(&client);
    return t;
}
} // namespace

// The query holds a guarded pointer and does not own the client; if it outlives the client, the
// token read here is sent.
PostgrestQuery SupabaseClient::from(const QString &table) const
{
    return PostgrestQuery(restTargetOf(*this), table);
}

PostgrestQuery SupabaseClient::rpc(const QString &name, const QJsonObject &args) const
{
    return PostgrestQuery::procedure(restTargetOf(*this), name, args);
}

} // namespace verta::supabase
