#pragma once

#include "rest_filter.h"
#include "standin_module.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// What a request to the table interface asks besides its filters: the columns, order and window
// of its query, its "Prefer" header, and the shaping of the rows it answers with.
namespace standin::rest {

struct OrderTerm {
    QString column;
    bool ascending = true;
    bool nullsFirst = false;
};

struct SelectItem {
    QString name; // output key
    QString column;
    bool star = false;
};

// What a query asks besides its body: the filters (one AND node), order, window and columns.
struct Query {
    Node where{Node::Kind::And, false, {}, {}, {}, {}};
    QList<OrderTerm> order;
    std::optional<qint64> limit;
    qint64 offset = 0;
    QList<SelectItem> select; // empty: every column
    bool selectGiven = false;
    QStringList onConflict;
    std::optional<QStringList> insertColumns;
};

// The query keys that are no filters (nor a procedure's arguments).
const QSet<QString> &reservedKeys();
Query parseQuery(const IncomingRequest &request);

struct Prefer {
    bool representation = false;
    bool countExact = false;
    bool missingDefault = false; // missing=default
    QString resolution;
};

Prefer parsePrefer(const IncomingRequest &request);
// "Accept: application/vnd.pgrst.object+json": exactly one row is asked for, as an object.
bool wantsObject(const IncomingRequest &request);
// The row with the columns `q` selects.
QJsonObject project(const QJsonObject &row, const Query &q);
void sortRows(QList<QJsonObject> &rows, const QList<OrderTerm> &order);

} // namespace standin::rest
