#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// The content server's read queries, as far as the stand-in understands them.
//
// Query parameters of GET /items/<collection> (and, where they make sense, of one item):
//   fields   "id,title", "*", dotted paths into nested rows ("translations.title",
//            "image.id"); also fields[]=... . A dotted path into a plain value (an unexpanded
//            relation) gives {"id": value}.
//   sort     comma list, "-" for descending ("-published_at,id"); also sort[]=... . Nulls sort
//            first ascending and last descending, as the server on SQLite does; numbers by
//            value, date-times by instant, other texts by character codes.
//   limit    default 100, -1 for all; offset; page (1-based, with limit).
//   search   rows where some text field holds the text (any letter case).
//   meta     total_count, filter_count or "*": adds {"meta": {...}}.
//   filter   bracket form filter[field][_op]=value, nested (filter[_or][0][status][_eq]=...,
//            filter[relation][field][_eq]=...), or JSON filter={"status":{"_eq":"published"}};
//            several parameters combine with AND. Operators: _eq _neq _lt _lte _gt _gte _in _nin
//            _null _nnull _empty _nempty _contains _ncontains _icontains _nicontains
//            _starts_with _nstarts_with _istarts_with _nistarts_with _ends_with _nends_with
//            _iends_with _niends_with _between _nbetween _regex, logical _and _or, and _some /
//            _none over lists of nested rows (a nested field condition on a list means _some).
//            Values "true", "false" and "null" are read as those values; "$NOW" and
//            "$NOW(-1 day)" (units: second, minute, hour, day, week, month, year) as the
//            current instant moved by that much; _in/_nin/_between take lists or comma texts.
//            Comparisons follow the stored value's type: numbers as numbers, booleans as
//            booleans, date-times as instants, else text; an expanded relation ({"id": ...})
//            compares by its id. As in SQL, a stored null passes no comparison but the null
//            and empty tests (so _neq and _nin leave null rows out).
//   deep     deep[relation][_filter|_sort|_limit|_offset]... on lists of nested rows, bracket
//            or JSON form.
// Names the collection lacks are handled as the content server handles them: an unknown
// `fields` entry is left out of the answer, an unknown sort field fails in the database (500
// INTERNAL_SERVER_ERROR), an unknown filter field is 400 INVALID_QUERY; so are unknown
// operators and malformed values. aggregate and groupBy are not supported and refused with 400.
//
// A Files field (many files through a junction collection, `<collection>_files`) is stored as a
// list of file ids (or of {"directus_files_id"} / {"id"} objects) and read as the server reads
// it: "*" and the bare field give the junction rows' ids, nested paths ("gallery.directus_files_id",
// "gallery.*") the junction rows {"id", "<collection>_id", "directus_files_id"}.
namespace standin::directus {

struct QueryError {
    int status = 400;
    QString code; // "INVALID_QUERY", "FORBIDDEN"
    QString message;

    QJsonObject toJson() const; // {"errors": [{"message": ..., "extensions": {"code": ...}}]}
};

struct Collection {
    QString name;
    QJsonArray rows;
    QSet<QString> fields;      // the schema: every column a query may name
    QSet<QString> filesFields; // the fields among them that are Files relations (above)
    QJsonObject publicRead;    // a filter: the rows the public role may read (empty: all)
    // The fields the public role may read; none: every field. A query that names another one, in
    // `fields` or in a filter, is refused with 403 FORBIDDEN (an unknown name too, as the server
    // cannot tell the two apart then); "*" gives the readable ones. Sorting by any field works.
    std::optional<QSet<QString>> publicFields;
};

struct ParsedQuery {
    QStringList fields; // empty: "*"
    QStringList sort;
    std::optional<int> limit; // none: the default of 100
    int offset = 0;
    std::optional<int> page;
    QJsonObject filter;
    QJsonObject deep;
    QString search;
    QStringList meta;
};

std::variant<ParsedQuery, QueryError> parseQuery(const QList<QPair<QString, QString>> &items);

// Checks the names a query uses against the collection's schema.
std::optional<QueryError> validate(const ParsedQuery &query, const Collection &collection, const QString &name);

// {"data": [...], "meta"?: {...}} for a list read, or the error of a filter that cannot be applied.
std::variant<QJsonObject, QueryError> listItems(const Collection &collection, const ParsedQuery &query);

// The stored rows as the server holds them: each Files field as its junction rows.
QList<QJsonObject> rowsWithJunctions(const Collection &collection);

// The row without the fields the public role may not read.
QJsonObject publicColumns(const QJsonObject &row, const Collection &collection);

// One row (of rowsWithJunctions) shaped by the query's fields and deep parameters.
QJsonObject projectRow(const QJsonObject &row, const ParsedQuery &query, const QSet<QString> &filesFields = {});

// Whether a row passes a filter; an unknown operator sets `error`.
bool matchesFilter(const QJsonObject &row, const QJsonObject &filter, std::optional<QueryError> *error);

// The text form of an id (numbers without a fraction as integers).
QString idText(const QJsonValue &value);

// "$NOW", "$NOW(+3 days)", ... as an instant; none when the text is no such expression.
std::optional<QDateTime> dynamicNow(const QString &text);

} // namespace standin::directus
