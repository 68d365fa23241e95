#include "rest_module.h"

#include "stand_in_tokens.h"

#include "change_feed.h"
#include "demo_data.h"
#include "standin_server.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace standin {

// ---- callers ------------------------------------------------------------------------------------

std::optional<Caller> callerOf(const IncomingRequest &request, Answer *refusal, TokenRefusal *why)
{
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

// ---- query language -----------------------------------------------------------------------------

namespace {

struct Failure {
    Answer answer;
};

[[noreturn]] void fail(int status, const QString &code, const QString &message, const QString &details = {},
                       const QString &hint = {})
{
    throw Failure{RestModule::errorAnswer(status, code, message, details, hint)};
}

enum class Tri { False, True, Unknown };

Tri triNot(Tri t)
{
    return t == Tri::True ? Tri::False : t == Tri::False ? Tri::True : Tri::Unknown;
}

struct Node {
    enum class Kind { Leaf, And, Or } kind = Kind::Leaf;
    bool negate = false;
    QString column;
    QString op;
    QString operand;
    QList<Node> children;
};

QString unquote(const QString &text)
{
    if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return text;
    QString out;
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\') && i + 2 < text.size())
            ++i;
        out += text.at(i);
    }
    return out;
}

// Splits at commas outside double quotes and parentheses (and braces).
QStringList splitTop(const QString &text)
{
    QStringList out;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            current += c;
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                current += text.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = true;
        else if (c == QLatin1Char('(') || c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char('}'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            out.append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    out.append(current);
    return out;
}

const QStringList &knownOperators()
{
    static const QStringList ops{QStringLiteral("eq"),   QStringLiteral("neq"),   QStringLiteral("gt"),
                                 QStringLiteral("gte"),  QStringLiteral("lt"),    QStringLiteral("lte"),
                                 QStringLiteral("like"), QStringLiteral("ilike"), QStringLiteral("is"),
                                 QStringLiteral("in"),   QStringLiteral("cs"),    QStringLiteral("cd"),
                                 QStringLiteral("ov"),   QStringLiteral("match"), QStringLiteral("imatch")};
    return ops;
}

// "[not.]op.operand" for `column`; `inLogic` unquotes the operand as logic trees do.
Node parseLeaf(const QString &column, QString text, bool inLogic, const QString &whole)
{
    Node n;
    n.column = column;
    if (text.startsWith(QLatin1String("not."))) {
        n.negate = true;
        text = text.mid(4);
    }
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    n.op = dot < 0 ? text : text.left(dot);
    n.operand = dot < 0 ? QString() : text.mid(dot + 1);
    if (dot < 0 || !knownOperators().contains(n.op))
        fail(400, QStringLiteral("PGRST100"),
             QStringLiteral("\"failed to parse filter (%1)\" (line 1, column 1)").arg(whole),
             QStringLiteral("unexpected \"%1\" expecting an operator").arg(n.op));
    if (inLogic && n.op != QLatin1String("in"))
        n.operand = unquote(n.operand);
    return n;
}

Node parseLogic(const QString &kind, const QString &body, bool negate, const QString &whole)
{
    if (!body.startsWith(QLatin1Char('(')) || !body.endsWith(QLatin1Char(')')))
        fail(400, QStringLiteral("PGRST100"),
             QStringLiteral("\"failed to parse logic tree (%1)\" (line 1, column 1)").arg(whole),
             QStringLiteral("expecting \"(\""));
    Node n;
    n.kind = kind == QLatin1String("and") ? Node::Kind::And : Node::Kind::Or;
    n.negate = negate;
    for (const QString &item : splitTop(body.mid(1, body.size() - 2))) {
        const QString part = item.trimmed();
        bool neg = false;
        QString rest = part;
        if (rest.startsWith(QLatin1String("not.and(")) || rest.startsWith(QLatin1String("not.or("))) {
            neg = true;
            rest = rest.mid(4);
        }
        if (rest.startsWith(QLatin1String("and(")))
            n.children.append(parseLogic(QStringLiteral("and"), rest.mid(3), neg, whole));
        else if (rest.startsWith(QLatin1String("or(")))
            n.children.append(parseLogic(QStringLiteral("or"), rest.mid(2), neg, whole));
        else {
            const qsizetype dot = part.indexOf(QLatin1Char('.'));
            if (dot <= 0)
                fail(400, QStringLiteral("PGRST100"),
                     QStringLiteral("\"failed to parse logic tree (%1)\" (line 1, column 1)").arg(whole),
                     QStringLiteral("unexpected \"%1\"").arg(part));
            n.children.append(parseLeaf(part.left(dot), part.mid(dot + 1), true, whole));
        }
    }
    return n;
}

// ---- values -------------------------------------------------------------------------------------

QString textOf(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (d == std::floor(d) && std::fabs(d) < 9e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default: break;
    }
    return QString();
}

// Whether a fraction of a second runs past the milliseconds somewhere in the text: a '.' with
// four digits after it (what the expressions below look for, tested cheaply first).
bool hasLongFraction(const QString &text)
{
    for (qsizetype dot = text.indexOf(QLatin1Char('.')); dot >= 0; dot = text.indexOf(QLatin1Char('.'), dot + 1)) {
        qsizetype digits = 0;
        while (dot + 1 + digits < text.size() && text.at(dot + 1 + digits).isDigit())
            ++digits;
        if (digits > 3)
            return true;
    }
    return false;
}

std::optional<QDateTime> instantOf(const QString &text)
{
    if (text.size() < 10 || !text.at(0).isDigit() || text.at(4) != QLatin1Char('-'))
        return std::nullopt;
    QString t = text;
    if (t.size() > 10 && t.at(10) == QLatin1Char(' '))
        t[10] = QLatin1Char('T');
    // Drop fractions beyond milliseconds ("…12.123456+00:00"), which the parser refuses.
    static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
    if (hasLongFraction(t))
        t.replace(longFraction, QStringLiteral("\\1"));
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        return std::nullopt;
    if (dt.timeSpec() == Qt::LocalTime && t.size() > 10)
        dt.setTimeSpec(Qt::UTC); // a time without zone is read as UTC (timestamp without time zone)
    return dt;
}

int sign(double d)
{
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// The digits of a fraction of a second past the milliseconds, as microseconds (0 to 999):
// timestamps are kept to the microsecond, as in the database.
qint64 microsPastMillis(const QString &text)
{
    static const QRegularExpression fraction(QStringLiteral("[T ]\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{1,3})"));
    if (!hasLongFraction(text))
        return 0;
    const QRegularExpressionMatch m = fraction.match(text);
    return m.hasMatch() ? m.captured(1).leftJustified(3, QLatin1Char('0')).toLongLong() : 0;
}

// The instant a text names, in microseconds since the epoch; none when it names none. Tables
// compare the same timestamps again and again (every filter and order by time), so the
// answers are kept for the thread, up to a bound.
std::optional<qint64> instantMicros(const QString &text)
{
    if (text.size() < 10 || !text.at(0).isDigit() || text.at(4) != QLatin1Char('-'))
        return std::nullopt;
    thread_local QHash<QString, std::optional<qint64>> known;
    if (const auto it = known.constFind(text); it != known.constEnd())
        return *it;
    std::optional<qint64> micros;
    if (const auto dt = instantOf(text))
        micros = dt->toMSecsSinceEpoch() * 1000 + microsPastMillis(text);
    if (known.size() >= 200000)
        known.clear();
    known.insert(text, micros);
    return micros;
}

int compareTexts(const QString &a, const QString &b)
{
    if (const auto ua = instantMicros(a)) {
        if (const auto ub = instantMicros(b))
            return *ua < *ub ? -1 : (*ua > *ub ? 1 : 0);
    }
    return sign(a.compare(b));
}

// The row value against a filter operand; none when the value is null. Numbers compare
// numerically (a text that is no number is the database's "invalid input syntax").
std::optional<int> compareOperand(const QJsonValue &v, const QString &operand)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: return std::nullopt;
    case QJsonValue::Double: {
        bool ok = false;
        const double d = operand.trimmed().toDouble(&ok);
        if (!ok)
            fail(400, QStringLiteral("22P02"),
                 QStringLiteral("invalid input syntax for type numeric: \"%1\"").arg(operand));
        return sign(v.toDouble() - d);
    }
    case QJsonValue::Bool: {
        const QString o = operand.trimmed().toLower();
        bool b;
        if (o == QLatin1String("true") || o == QLatin1String("t") || o == QLatin1String("1"))
            b = true;
        else if (o == QLatin1String("false") || o == QLatin1String("f") || o == QLatin1String("0"))
            b = false;
        else
            fail(400, QStringLiteral("22P02"),
                 QStringLiteral("invalid input syntax for type boolean: \"%1\"").arg(operand));
        return int(v.toBool()) - int(b);
    }
    case QJsonValue::String: return compareTexts(v.toString(), operand);
    case QJsonValue::Array:
    case QJsonValue::Object: {
        const QJsonDocument doc = QJsonDocument::fromJson(operand.toUtf8());
        const QString mine = textOf(v);
        const QString theirs = doc.isNull() ? operand : QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
        return sign(mine.compare(theirs));
    }
    }
    return std::nullopt;
}

int compareValues(const QJsonValue &a, const QJsonValue &b)
{
    if (a.isDouble() && b.isDouble())
        return sign(a.toDouble() - b.toDouble());
    if (a.isBool() && b.isBool())
        return int(a.toBool()) - int(b.toBool());
    if (a.isString() && b.isString())
        return compareTexts(a.toString(), b.toString());
    if (a.type() != b.type())
        return int(a.type()) < int(b.type()) ? -1 : 1;
    return sign(textOf(a).compare(textOf(b)));
}

// A LIKE pattern as an anchored expression: % and * for any run, _ for one character.
QRegularExpression likeExpression(const QString &pattern, bool caseInsensitive)
{
    QString re = QStringLiteral("^");
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\\') && i + 1 < pattern.size())
            re += QRegularExpression::escape(QString(pattern.at(++i)));
        else if (c == QLatin1Char('%') || c == QLatin1Char('*'))
            re += QStringLiteral(".*");
        else if (c == QLatin1Char('_'))
            re += QLatin1Char('.');
        else
            re += QRegularExpression::escape(QString(c));
    }
    re += QLatin1Char('$');
    QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
    if (caseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(re, options);
}

// "(a,\"b,c\",null)" -> items; a bare null is an absent value.
QList<std::optional<QString>> parseInList(const QString &operand)
{
    QString body = operand.trimmed();
    if (!body.startsWith(QLatin1Char('(')) || !body.endsWith(QLatin1Char(')')))
        fail(400, QStringLiteral("PGRST100"),
             QStringLiteral("\"failed to parse filter (in.%1)\" (line 1, column 4)").arg(operand),
             QStringLiteral("expecting \"(\""));
    QList<std::optional<QString>> out;
    body = body.mid(1, body.size() - 2);
    if (body.trimmed().isEmpty())
        return out;
    for (const QString &item : splitTop(body)) {
        const QString t = item.trimmed();
        if (t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
            out.append(std::nullopt);
        else
            out.append(unquote(t));
    }
    return out;
}

// A PostgreSQL array literal "{a,\"b c\"}" or a JSON array, as texts.
QStringList parseArrayOperand(const QString &operand)
{
    const QString t = operand.trimmed();
    if (t.startsWith(QLatin1Char('['))) {
        QStringList out;
        for (const QJsonValue &v : QJsonDocument::fromJson(t.toUtf8()).array())
            out.append(textOf(v));
        return out;
    }
    if (!t.startsWith(QLatin1Char('{')) || !t.endsWith(QLatin1Char('}')))
        fail(400, QStringLiteral("22P02"), QStringLiteral("malformed array literal: \"%1\"").arg(operand),
             QStringLiteral("Array value must start with \"{\" or dimension information."));
    QStringList out;
    const QString body = t.mid(1, t.size() - 2);
    if (body.trimmed().isEmpty())
        return out;
    for (const QString &item : splitTop(body))
        out.append(unquote(item.trimmed()));
    return out;
}

QStringList elementsOf(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out.append(textOf(e));
    return out;
}

bool jsonContains(const QJsonValue &outer, const QJsonValue &inner)
{
    if (inner.isObject()) {
        if (!outer.isObject())
            return false;
        const QJsonObject o = outer.toObject(), i = inner.toObject();
        for (auto it = i.begin(); it != i.end(); ++it)
            if (!o.contains(it.key()) || !jsonContains(o.value(it.key()), it.value()))
                return false;
        return true;
    }
    if (inner.isArray()) {
        if (!outer.isArray())
            return false;
        for (const QJsonValue &e : inner.toArray()) {
            bool found = false;
            for (const QJsonValue &f : outer.toArray())
                found = found || jsonContains(f, e);
            if (!found)
                return false;
        }
        return true;
    }
    return outer == inner;
}

Tri evaluateLeaf(const Node &n, const QJsonObject &row)
{
    const QJsonValue v = row.value(n.column);
    const bool isNull = v.isNull() || v.isUndefined();
    Tri r = Tri::Unknown;
    const QString &op = n.op;
    if (op == QLatin1String("is")) {
        const QString w = n.operand.trimmed().toLower();
        if (w == QLatin1String("null") || w == QLatin1String("unknown"))
            r = isNull ? Tri::True : Tri::False;
        else if (w == QLatin1String("true"))
            r = v.isBool() && v.toBool() ? Tri::True : Tri::False;
        else if (w == QLatin1String("false"))
            r = v.isBool() && !v.toBool() ? Tri::True : Tri::False;
        else
            fail(400, QStringLiteral("PGRST100"),
                 QStringLiteral("\"failed to parse filter (is.%1)\" (line 1, column 4)").arg(n.operand),
                 QStringLiteral("unexpected \"%1\" expecting null or trilean value (unknown, true, false)")
                     .arg(n.operand));
    } else if (isNull) {
        r = Tri::Unknown;
    } else if (op == QLatin1String("in")) {
        bool sawNull = false;
        r = Tri::False;
        for (const std::optional<QString> &item : parseInList(n.operand)) {
            if (!item) {
                sawNull = true;
                continue;
            }
            if (compareOperand(v, *item) == 0) {
                r = Tri::True;
                break;
            }
        }
        if (r == Tri::False && sawNull)
            r = Tri::Unknown;
    } else if (op == QLatin1String("like") || op == QLatin1String("ilike")) {
        r = likeExpression(n.operand, op == QLatin1String("ilike")).match(textOf(v)).hasMatch() ? Tri::True
                                                                                                : Tri::False;
    } else if (op == QLatin1String("match") || op == QLatin1String("imatch")) {
        QRegularExpression re(n.operand, op == QLatin1String("imatch") ? QRegularExpression::CaseInsensitiveOption
                                                                       : QRegularExpression::NoPatternOption);
        r = re.match(textOf(v)).hasMatch() ? Tri::True : Tri::False;
    } else if (op == QLatin1String("cs") || op == QLatin1String("cd") || op == QLatin1String("ov")) {
        if (v.isArray() && !n.operand.trimmed().startsWith(QLatin1Char('['))) {
            const QStringList mine = elementsOf(v);
            const QStringList theirs = parseArrayOperand(n.operand);
            bool ok;
            if (op == QLatin1String("cs"))
                ok = std::all_of(theirs.begin(), theirs.end(), [&](const QString &e) { return mine.contains(e); });
            else if (op == QLatin1String("cd"))
                ok = std::all_of(mine.begin(), mine.end(), [&](const QString &e) { return theirs.contains(e); });
            else
                ok = std::any_of(theirs.begin(), theirs.end(), [&](const QString &e) { return mine.contains(e); });
            r = ok ? Tri::True : Tri::False;
        } else {
            const QJsonDocument doc = QJsonDocument::fromJson(n.operand.toUtf8());
            if (doc.isNull())
                fail(400, QStringLiteral("22P02"), QStringLiteral("invalid input syntax for type json"),
                     QStringLiteral("The input string ended unexpectedly."));
            const QJsonValue other = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
            r = (op == QLatin1String("cd") ? jsonContains(other, v) : jsonContains(v, other)) ? Tri::True : Tri::False;
        }
    } else {
        const std::optional<int> c = compareOperand(v, n.operand);
        if (!c)
            r = Tri::Unknown;
        else if (op == QLatin1String("eq"))
            r = *c == 0 ? Tri::True : Tri::False;
        else if (op == QLatin1String("neq"))
            r = *c != 0 ? Tri::True : Tri::False;
        else if (op == QLatin1String("gt"))
            r = *c > 0 ? Tri::True : Tri::False;
        else if (op == QLatin1String("gte"))
            r = *c >= 0 ? Tri::True : Tri::False;
        else if (op == QLatin1String("lt"))
            r = *c < 0 ? Tri::True : Tri::False;
        else if (op == QLatin1String("lte"))
            r = *c <= 0 ? Tri::True : Tri::False;
    }
    return n.negate ? triNot(r) : r;
}

Tri evaluate(const Node &n, const QJsonObject &row)
{
    if (n.kind == Node::Kind::Leaf)
        return evaluateLeaf(n, row);
    const bool isAnd = n.kind == Node::Kind::And;
    Tri r = isAnd ? Tri::True : Tri::False;
    for (const Node &c : n.children) {
        const Tri t = evaluate(c, row);
        if (isAnd) {
            if (t == Tri::False) {
                r = Tri::False;
                break;
            }
            if (t == Tri::Unknown)
                r = Tri::Unknown;
        } else {
            if (t == Tri::True) {
                r = Tri::True;
                break;
            }
            if (t == Tri::Unknown)
                r = Tri::Unknown;
        }
    }
    return n.negate ? triNot(r) : r;
}

void collectColumns(const Node &n, QStringList &out)
{
    if (n.kind == Node::Kind::Leaf)
        out.append(n.column);
    for (const Node &c : n.children)
        collectColumns(c, out);
}

// The plain equalities of a filter's top level that hold exactly when the column holds the
// operand's text: "eq" on a text that is no instant (instants compare as times).
QList<std::pair<QString, QString>> textEqualities(const Node &where)
{
    QList<std::pair<QString, QString>> out;
    if (where.kind != Node::Kind::And || where.negate)
        return out;
    for (const Node &c : where.children)
        if (c.kind == Node::Kind::Leaf && !c.negate && c.op == QLatin1String("eq") && !instantOf(c.operand))
            out.append({c.column, c.operand});
    return out;
}

template<typename Index>
void indexRow(Index &index, const QString &column, const QJsonObject &row, qsizetype at)
{
    const QJsonValue v = row.value(column);
    if (!v.isString() && !v.isNull() && !v.isUndefined())
        index.allText = false;
    index.positions[v.isString() ? v.toString() : QString()].append(at);
}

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

const QSet<QString> &reservedKeys()
{
    static const QSet<QString> keys{QStringLiteral("select"), QStringLiteral("order"),       QStringLiteral("limit"),
                                    QStringLiteral("offset"), QStringLiteral("on_conflict"), QStringLiteral("columns")};
    return keys;
}

QList<SelectItem> parseSelect(const QString &text)
{
    QList<SelectItem> out;
    for (const QString &raw : splitTop(text)) {
        QString item = raw.trimmed();
        if (item.isEmpty())
            continue;
        // Embedded resources ("author:profiles(first_name)", "profiles!inner(*)") are accepted
        // and left out: the stand-in keeps tables apart and does not join them.
        if (item.contains(QLatin1Char('(')))
            continue;
        if (item == QLatin1String("*")) {
            out.append(SelectItem{{}, {}, true});
            continue;
        }
        const qsizetype cast = item.indexOf(QLatin1String("::"));
        if (cast >= 0)
            item = item.left(cast);
        QString alias;
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            alias = item.left(colon);
            item = item.mid(colon + 1);
        }
        item = unquote(item);
        out.append(SelectItem{alias.isEmpty() ? item : alias, item, false});
    }
    return out;
}

QList<OrderTerm> parseOrder(const QString &text)
{
    QList<OrderTerm> out;
    for (const QString &raw : splitTop(text)) {
        const QStringList parts = raw.trimmed().split(QLatin1Char('.'));
        if (parts.isEmpty() || parts.first().isEmpty())
            continue;
        OrderTerm t;
        t.column = unquote(parts.first());
        std::optional<bool> nulls;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString &p = parts.at(i);
            if (p == QLatin1String("asc"))
                t.ascending = true;
            else if (p == QLatin1String("desc"))
                t.ascending = false;
            else if (p == QLatin1String("nullsfirst"))
                nulls = true;
            else if (p == QLatin1String("nullslast"))
                nulls = false;
            else
                fail(400, QStringLiteral("PGRST100"),
                     QStringLiteral("\"failed to parse order (%1)\" (line 1, column 1)").arg(text),
                     QStringLiteral("unexpected \"%1\" expecting \"asc\", \"desc\", \"nullsfirst\" or \"nullslast\"")
                         .arg(p));
        }
        // The database's defaults: nulls sort as if larger than every value.
        t.nullsFirst = nulls.value_or(!t.ascending);
        out.append(t);
    }
    return out;
}

Query parseQuery(const IncomingRequest &request)
{
    Query q;
    for (const auto &[key, value] : request.queryItems()) {
        if (key == QLatin1String("select")) {
            q.select = parseSelect(value);
            q.selectGiven = true;
        } else if (key == QLatin1String("order")) {
            q.order += parseOrder(value);
        } else if (key == QLatin1String("limit")) {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            if (!ok || n < 0)
                fail(400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse limit (%1)\"").arg(value));
            q.limit = n;
        } else if (key == QLatin1String("offset")) {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            if (!ok || n < 0)
                fail(400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse offset (%1)\"").arg(value));
            q.offset = n;
        } else if (key == QLatin1String("on_conflict")) {
            for (const QString &c : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                q.onConflict.append(unquote(c.trimmed()));
        } else if (key == QLatin1String("columns")) {
            QStringList cols;
            for (const QString &c : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                cols.append(unquote(c.trimmed()));
            q.insertColumns = cols;
        } else if (key == QLatin1String("or") || key == QLatin1String("and") || key == QLatin1String("not.or")
                   || key == QLatin1String("not.and")) {
            const bool neg = key.startsWith(QLatin1String("not."));
            q.where.children.append(parseLogic(neg ? key.mid(4) : key, value, neg, key + QLatin1Char('=') + value));
        } else if (key.contains(QLatin1Char('.'))) {
            // "<embedded>.order", "<embedded>.limit", "<embedded>.or": options of embedded
            // resources, which the stand-in leaves out.
            continue;
        } else {
            q.where.children.append(parseLeaf(key, value, false, key + QLatin1Char('=') + value));
        }
    }
    return q;
}

struct Prefer {
    bool representation = false;
    bool countExact = false;
    bool missingDefault = false; // missing=default
    QString resolution;
};

Prefer parsePrefer(const IncomingRequest &request)
{
    Prefer p;
    for (const QByteArray &raw : request.header("prefer").split(',')) {
        const QByteArray t = raw.trimmed();
        if (t == "return=representation")
            p.representation = true;
        else if (t == "count=exact" || t == "count=planned" || t == "count=estimated")
            p.countExact = true;
        else if (t == "missing=default")
            p.missingDefault = true;
        else if (t.startsWith("resolution="))
            p.resolution = QString::fromLatin1(t.mid(11));
    }
    return p;
}

bool wantsObject(const IncomingRequest &request)
{
    return request.header("accept").contains("application/vnd.pgrst.object+json");
}

QJsonObject project(const QJsonObject &row, const Query &q)
{
    if (!q.selectGiven || q.select.isEmpty())
        return row;
    QJsonObject out;
    for (const SelectItem &item : q.select) {
        if (item.star) {
            for (auto it = row.begin(); it != row.end(); ++it)
                out.insert(it.key(), it.value());
        } else {
            out.insert(item.name,
                       row.value(item.column).isUndefined() ? QJsonValue(QJsonValue::Null) : row.value(item.column));
        }
    }
    return out;
}

void sortRows(QList<QJsonObject> &rows, const QList<OrderTerm> &order)
{
    if (order.isEmpty())
        return;
    // Each row's values to order by, read once (and its instants with them), not at every comparison.
    struct Key {
        QJsonValue value;
        std::optional<qint64> micros; // a text naming an instant
        bool null = false;
    };
    const qsizetype terms = order.size();
    std::vector<Key> keys(size_t(rows.size() * terms));
    for (qsizetype i = 0; i < rows.size(); ++i)
        for (qsizetype t = 0; t < terms; ++t) {
            Key &k = keys[size_t(i * terms + t)];
            k.value = rows.at(i).value(order.at(t).column);
            k.null = k.value.isNull() || k.value.isUndefined();
            if (k.value.isString())
                k.micros = instantMicros(k.value.toString());
        }
    const auto compare = [](const Key &a, const Key &b) {
        if (a.value.isString() && b.value.isString()) {
            if (a.micros && b.micros)
                return *a.micros < *b.micros ? -1 : (*a.micros > *b.micros ? 1 : 0);
            return sign(a.value.toString().compare(b.value.toString()));
        }
        return compareValues(a.value, b.value);
    };
    std::vector<qsizetype> sorted(size_t(rows.size()));
    std::iota(sorted.begin(), sorted.end(), qsizetype(0));
    std::stable_sort(sorted.begin(), sorted.end(), [&](qsizetype ia, qsizetype ib) {
        for (qsizetype t = 0; t < terms; ++t) {
            const Key &a = keys[size_t(ia * terms + t)], &b = keys[size_t(ib * terms + t)];
            if (a.null && b.null)
                continue;
            if (a.null != b.null)
                return a.null ? order.at(t).nullsFirst : !order.at(t).nullsFirst;
            const int c = compare(a, b);
            if (c != 0)
                return order.at(t).ascending ? c < 0 : c > 0;
        }
        return false;
    });
    QList<QJsonObject> out;
    out.reserve(rows.size());
    for (qsizetype i : sorted)
        out.append(rows.at(i));
    rows = std::move(out);
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

// ---- module -------------------------------------------------------------------------------------

RestModule::RestModule(QString dataDir) : m_dir(std::move(dataDir))
{
    load();
}

RestModule *RestModule::of(StandinServer *server)
{
    return dynamic_cast<RestModule *>(server->moduleAt(QStringLiteral("/supabase/rest/v1")));
}

Answer RestModule::errorAnswer(int status, const QString &code, const QString &message, const QString &details,
                               const QString &hint)
{
    return Answer::json(
        QJsonObject{{QStringLiteral("code"), code},
                    {QStringLiteral("message"), message},
                    {QStringLiteral("details"), details.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(details)},
                    {QStringLiteral("hint"), hint.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(hint)}},
        status);
}

void RestModule::load()
{
    m_tables.clear();
    const QDir dir(m_dir);
    for (const QFileInfo &file : dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QString error;
        const std::optional<QJsonValue> json = readDemoJson(file.absoluteFilePath(), &error);
        if (!json) {
            qWarning("[standin] %s: %s", qPrintable(file.fileName()), qPrintable(error));
            continue;
        }
        Table table;
        QJsonArray rows;
        if (json->isArray()) {
            rows = json->toArray();
        } else {
            const QJsonObject o = json->toObject();
            rows = o.value(QStringLiteral("rows")).toArray();
            if (o.contains(QStringLiteral("unique"))) {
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
            table.options.generateId = o.value(QStringLiteral("generateId")).toBool(true);
            table.options.generateCreatedAt = o.value(QStringLiteral("generateCreatedAt")).toBool(true);
        }
        for (const QJsonValue &r : rows)
            table.rows.append(r.toObject());
        m_tables.insert(file.completeBaseName(), table);
    }
}

void RestModule::reset()
{
    load();
}

void RestModule::defineTable(const QString &name, TableOptions options)
{
    m_tables[name].options = std::move(options);
}

void RestModule::setRows(const QString &name, const QJsonArray &rows)
{
    Table &t = m_tables[name];
    t.rows.clear();
    t.indexes.clear();
    for (const QJsonValue &r : rows)
        t.rows.append(r.toObject());
}

QJsonArray RestModule::rows(const QString &name) const
{
    QJsonArray out;
    const auto it = m_tables.constFind(name);
    if (it != m_tables.constEnd())
        for (const QJsonObject &r : it->rows)
            out.append(r);
    return out;
}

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

void RestModule::indexAppended(Table &table, qsizetype from)
{
    for (auto it = table.indexes.begin(); it != table.indexes.end(); ++it)
        for (qsizetype i = from; i < table.rows.size(); ++i)
            indexRow(*it, it.key(), table.rows.at(i), i);
}

std::optional<QList<qsizetype>> RestModule::candidatesOf(const Table &table,
                                                         const QList<std::pair<QString, QString>> &terms)
{
    std::optional<QList<qsizetype>> best;
    for (const auto &[column, value] : terms) {
        const ColumnIndex &index = indexOf(table, column);
        if (!index.allText)
            continue;
        QList<qsizetype> found = index.positions.value(value);
        if (!best || found.size() < best->size())
            best = std::move(found);
    }
    return best;
}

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
    return it->rows.at(found->first());
}

QJsonObject RestModule::withGenerated(const Table &table, QJsonObject row, bool nullIsMissing) const
{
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
    if (!server())
        return;
    RowChange change;
    change.table = table;
    change.type = type;
    change.record = record;
    change.oldRecord = old;
    change.commitTimestamp = nowText();
    const auto it = m_tables.constFind(table);
    change.primaryKey =
        it != m_tables.cend() && !it->options.uniqueKeys.isEmpty() ? it->options.uniqueKeys.first() : QStringList();
    if (const auto policy = m_policies.constFind(table); policy != m_policies.cend() && policy->visible) {
        const auto visible = policy->visible;
        const QJsonObject row = record.isEmpty() ? old : record;
        change.visibleTo = [visible, row](const QString &userId) { return visible(row, userId); };
    }
    ChangeFeed::of(server())->publish(change);
}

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
        const QJsonObject old = table.rows.at(i);
        QJsonObject &row = table.rows[i];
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
    m_procedures.insert(name, std::move(procedure));
}

void RestModule::unregisterProcedure(const QString &name)
{
    m_procedures.remove(name);
}

std::optional<Answer> RestModule::handle(const IncomingRequest &request, const QStringList &segments)
{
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
    if (!caller)
        return refusal;
    try {
        if (segments.size() == 2 && segments.first() == QLatin1String("rpc"))
            return procedureRequest(request, segments.at(1), *caller);
        if (segments.size() == 1)
            return tableRequest(request, segments.first(), *caller);
        return errorAnswer(404, QStringLiteral("PGRST125"), QStringLiteral("Invalid path specified in request URL"));
    } catch (const Failure &f) {
        return f.answer;
    }
}

namespace {

QString keyText(const QStringList &cols, const QJsonObject &row)
{
    QStringList values;
    for (const QString &c : cols)
        values.append(textOf(row.value(c)));
    return QStringLiteral("Key (%1)=(%2) already exists.")
        .arg(cols.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
}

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
    for (QJsonObject &row : rows)
        for (const QString &column : named)
            if (!row.contains(column))
                row.insert(column, QJsonValue::Null);
}

Answer rowsAnswer(const QList<QJsonObject> &rows, const Query &q, bool asObject, int status)
{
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
        QStringList used;
        collectColumns(q.where, used);
        for (const OrderTerm &t : q.order)
            used.append(t.column);
        for (const SelectItem &s : q.select)
            if (!s.star)
                used.append(s.column);
        checkColumns(name, table.options.columns, used, false);
    }
    const RowPolicy policy = m_policies.value(name);
    const auto visible = [&policy, &caller](const QJsonObject &row) {
        return !policy.visible || policy.visible(row, caller.userId);
    };
    const auto checkWrite = [&policy, &caller](const QJsonObject &row) {
        if (policy.check)
            if (std::optional<Answer> refusal = policy.check(row, caller.userId))
                throw Failure{*refusal};
    };
    const auto selected = [&q, &visible](const QJsonObject &row) {
        return evaluate(q.where, row) == Tri::True && visible(row);
    };
    const QByteArray method = request.method;

    if (method == "GET" || method == "HEAD") {
        QList<QJsonObject> rows;
        if (const auto candidates = candidatesOf(table, textEqualities(q.where))) {
            for (qsizetype i : *candidates)
                if (selected(table.rows.at(i)))
                    rows.append(table.rows.at(i));
        } else {
            for (const QJsonObject &r : table.rows)
                if (selected(r))
                    rows.append(r);
        }
        const qsizetype total = rows.size();
        sortRows(rows, q.order);
        rows = rows.mid(qMin<qint64>(q.offset, rows.size()));
        if (q.limit)
            rows = rows.mid(0, qsizetype(*q.limit));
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

    QList<QJsonObject> working = table.rows;
    QList<QJsonObject> returned;
    struct Change {
        QString type;
        QJsonObject record, old;
    };
    QList<Change> changes;

    if (method == "POST") {
        QList<QJsonObject> incoming = bodyRows(request, q.insertColumns);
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
                for (qsizetype i = 0; i < working.size() && existing < 0; ++i)
                    if (sameKey(target, working.at(i), row))
                        existing = i;
                if (existing >= 0) {
                    if (prefer.resolution == QLatin1String("ignore-duplicates"))
                        continue;
                    QJsonObject merged = working.at(existing);
                    for (auto v = row.begin(); v != row.end(); ++v)
                        merged.insert(v.key(), v.value());
                    checkUnique(name, table.options.uniqueKeys, working, merged, existing);
                    checkWrite(merged);
                    changes.append({QStringLiteral("UPDATE"), merged, working.at(existing)});
                    working[existing] = merged;
                    returned.append(merged);
                    continue;
                }
            }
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
    const qsizetype before = table.rows.size();
    table.rows = working;
    if (std::all_of(changes.begin(), changes.end(), [](const Change &c) { return c.type == u"INSERT"; }))
        indexAppended(table, before); // inserts only append
    else
        table.indexes.clear();
    for (const Change &c : changes)
        publish(name, c.type, c.record, c.old);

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
        if (!request.body.trimmed().isEmpty()) {
            const QJsonValue body = request.json();
            if (!body.isObject())
                return errorAnswer(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
            args = body.toObject();
        }
    } else if (request.method == "GET" || request.method == "HEAD") {
        for (const auto &[key, value] : request.queryItems())
            if (!reservedKeys().contains(key))
                args.insert(key, value);
    } else {
        return errorAnswer(405, QStringLiteral("PGRST101"),
                           QStringLiteral("Only GET and POST verbs are allowed for procedures"));
    }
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
    try {
        answer = (*it)(args, caller.userId);
    } catch (const Failure &) {
        throw;
    } catch (const std::exception &e) {
        return errorAnswer(500, QStringLiteral("P0001"), QString::fromUtf8(e.what()));
    }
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
            out.headers = answer.headers;
            return out;
        }
    }
    return answer;
}

} // namespace standin
