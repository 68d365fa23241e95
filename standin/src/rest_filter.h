#pragma once

#include "standin_module.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// The filters of the table interface (PostgREST's query language) and the comparison of values
// as the database makes it: parsing "column=op.operand" and or/and trees, and evaluating them
// against a row in SQL's three-valued logic. A malformed filter throws Failure with the answer
// the service gives for it.
namespace standin::rest {

// A request refused while it is read or carried out; its answer is the refusal.
struct Failure {
    Answer answer;
};

[[noreturn]] void fail(int status, const QString &code, const QString &message, const QString &details = {},
                       const QString &hint = {});

enum class Tri { False, True, Unknown };

struct Node {
    enum class Kind { Leaf, And, Or } kind = Kind::Leaf;
    bool negate = false;
    QString column;
    QString op;
    QString operand;
    QList<Node> children;
};

QString unquote(const QString &text);
// Splits at commas outside double quotes and parentheses (and braces).
QStringList splitTop(const QString &text);

// "[not.]op.operand" for `column`; `inLogic` unquotes the operand as logic trees do.
Node parseLeaf(const QString &column, QString text, bool inLogic, const QString &whole);
Node parseLogic(const QString &kind, const QString &body, bool negate, const QString &whole);

QString textOf(const QJsonValue &v);
std::optional<QDateTime> instantOf(const QString &text);
int sign(double d);
// The instant a text names, in microseconds since the epoch; none when it names none. Tables
// compare the same timestamps again and again (every filter and order by time), so the
// answers are kept for the thread, up to a bound.
std::optional<qint64> instantMicros(const QString &text);
int compareValues(const QJsonValue &a, const QJsonValue &b);

Tri evaluate(const Node &n, const QJsonObject &row);
void collectColumns(const Node &n, QStringList &out);
// The plain equalities of a filter's top level that hold exactly when the column holds the
// operand's text: "eq" on a text that is no instant (instants compare as times).
QList<std::pair<QString, QString>> textEqualities(const Node &where);

} // namespace standin::rest
