/*
 * Turns filter texts into trees of Node and decides for a row whether a tree holds. parseLogic()
 * splits a group and calls itself for nested groups and parseLeaf() for single conditions;
 * evaluate() walks the result and leaves each leaf to evaluateLeaf(). Leaves compare through
 * compareOperand(), which treats texts as instants when both sides name one. Operand errors such
 * as a bad number show up during evaluation, when a row reaches that leaf, while a wrong shape or
 * operator is refused in parsing. Both leave through fail(). The one state kept between calls is
 * the per-thread cache of parsed instants.
 */
#include "rest_filter.h"

#include "rest_module.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace standin::rest {

// ---- query language -----------------------------------------------------------------------------

[[noreturn]] void fail(int status, const QString &code, const QString &message, const QString &details,
                       const QString &hint)
{
    // Leaves by exception, so parsers and evaluators need no error result of their own;
    // RestModule::handle() catches it and sends the answer inside. Callers rely on it not
    // returning, as compareOperand() does where a boolean would otherwise stay unset.
    throw Failure{RestModule::errorAnswer(status, code, message, details, hint)};
}

namespace {

// Unknown stays Unknown when negated: a null age fails both "age=eq.5" and "age=not.eq.5", as in
// SQL.
Tri triNot(Tri t)
{
    return t == Tri::True ? Tri::False : t == Tri::False ? Tri::True : Tri::Unknown;
}

} // namespace

// Strips one pair of enclosing double quotes and resolves backslash escapes: "a\"b" in quotes
// becomes a"b. Text without both quotes comes back unchanged, backslashes included.
QString unquote(const QString &text)
{
    if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"')))
        return text;
    QString out;
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        // The bound keeps a backslash right before the closing quote as a plain character;
        // skipping it would step onto the closing quote and copy that.
        if (text.at(i) == QLatin1Char('\\') && i + 2 < text.size())
            ++i;
        out += text.at(i);
    }
    return out;
}

// Returns the pieces untrimmed and with their quotes and escapes, which callers trim and unquote
// themselves. a,or(b,c),"d,e" gives three pieces. An empty text gives one empty piece, so callers
// that accept empty lists test for that first.
QStringList splitTop(const QString &text)
{
    QStringList out;
    QString current;
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes a backslash takes the next character along, so an escaped quote does
            // not end the quoted part and brackets or commas there count for nothing.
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
    // The last piece has no comma after it; a trailing comma therefore yields an empty last piece.
    out.append(current);
    return out;
}

namespace {

// The operators evaluateLeaf() has a branch for. A name added here alone would pass parsing and
// then evaluate to Unknown for each row.
const QStringList &knownOperators()
{
    static const QStringList ops{QStringLiteral("eq"),   QStringLiteral("neq"),   QStringLiteral("gt"),
                                 QStringLiteral("gte"),  QStringLiteral("lt"),    QStringLiteral("lte"),
                                 QStringLiteral("like"), QStringLiteral("ilike"), QStringLiteral("is"),
                                 QStringLiteral("in"),   QStringLiteral("cs"),    QStringLiteral("cd"),
                                 QStringLiteral("ov"),   QStringLiteral("match"), QStringLiteral("imatch")};
    return ops;
}

} // namespace

// Cuts at the first dot after an optional "not.", so later dots belong to the operand:
// "not.eq.1.5" gives negate, op "eq" and operand "1.5". An operator without a dot is refused,
// while "eq." is accepted with an empty operand. `whole` serves the error message alone.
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
    // The list of "in" keeps its quotes, because parseInList() needs them to find the commas that
    // separate items and to tell a quoted null from a bare one.
    if (inLogic && n.op != QLatin1String("in"))
        n.operand = unquote(n.operand);
    return n;
}

// `body` is the group with its parentheses. In "(a.eq.1,not.or(b.is.null,c.gt.2))" the first item
// becomes a leaf and the second a negated Or with two leaves. `whole` is handed down unchanged so
// that an error deep in the tree still quotes the full filter.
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
        // The opening parenthesis is part of the test, so a column whose name merely begins with
        // "and" or "or" is still read as a leaf. A leaf carries its own "not." after the column,
        // as in "a.not.eq.1", which parseLeaf() handles.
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
            // Refuses an item without a dot and one with an empty column name. An empty group "()"
            // ends here as well, since splitTop() returns one empty item for it.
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
    // The text form used for indexes of array elements, pattern matching and comparison of JSON
    // values. Null and undefined give a null QString; arrays and objects give compact JSON.
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers print without an exponent, so 1000000 becomes "1000000" and not "1e+06".
        // The bound lies below 2^53, where a double still holds each integer exactly and the cast
        // cannot overflow. Other numbers take the shortest digits that read back as the same
        // value.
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

namespace {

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

} // namespace

std::optional<QDateTime> instantOf(const QString &text)
{
    // A cheap test for the "yyyy-" shape turns most ordinary texts away before the date parser
    // runs; the length test also makes the fixed positions read below valid.
    if (text.size() < 10 || !text.at(0).isDigit() || text.at(4) != QLatin1Char('-'))
        return std::nullopt;
    QString t = text;
    // A space between date and time is accepted by turning it into the "T" of ISO 8601, so
    // "2024-05-01 10:00:00" parses like "2024-05-01T10:00:00".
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

// Reduces a difference, or the result of a string comparison of whatever size, to -1, 0 or 1.
int sign(double d)
{
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

namespace {

// The digits of a fraction of a second past the milliseconds, as microseconds (0 to 999):
// timestamps are kept to the microsecond, as in the database.
qint64 microsPastMillis(const QString &text)
{
    // One to three digits are captured and padded on the right, since they are decimal places:
    // ".1234" leaves "4", which means 400 microseconds, and ".123456" leaves 456. Digits after the
    // sixth are ignored.
    static const QRegularExpression fraction(QStringLiteral("[T ]\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{1,3})"));
    if (!hasLongFraction(text))
        return 0;
    const QRegularExpressionMatch m = fraction.match(text);
    return m.hasMatch() ? m.captured(1).leftJustified(3, QLatin1Char('0')).toLongLong() : 0;
}

} // namespace

std::optional<qint64> instantMicros(const QString &text)
{
    // The same shape test as in instantOf(), repeated here so that texts which cannot be instants
    // do not fill the cache.
    if (text.size() < 10 || !text.at(0).isDigit() || text.at(4) != QLatin1Char('-'))
        return std::nullopt;
    // Failed parses are stored too, so a text that only looks like a date is parsed once. One map
    // per thread needs no lock.
    thread_local QHash<QString, std::optional<qint64>> known;
    if (const auto it = known.constFind(text); it != known.constEnd())
        return *it;
    std::optional<qint64> micros;
    // instantOf() cuts to milliseconds, so the lost digits are read from the original text and
    // added: a time ending in .123456 contributes 123000 + 456 microseconds.
    if (const auto dt = instantOf(text))
        micros = dt->toMSecsSinceEpoch() * 1000 + microsPastMillis(text);
    // Emptying the whole map keeps memory bounded; the cost is parsing again, not a different
    // result.
    if (known.size() >= 200000)
        known.clear();
    known.insert(text, micros);
    return micros;
}

namespace {

int compareTexts(const QString &a, const QString &b)
{
    // Two instants compare by time, so "2024-01-01T00:00:00Z" equals "2024-01-01T01:00:00+01:00"
    // although the texts differ. If either side names no instant, both compare as plain text by
    // character code.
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
        // The operand is parsed and written again so that spacing and key order do not matter:
        // {"b":1, "a":2} becomes {"a":2,"b":1}, the form textOf() gives the row value. An operand
        // that is no JSON is compared as it stands.
        const QJsonDocument doc = QJsonDocument::fromJson(operand.toUtf8());
        const QString mine = textOf(v);
        const QString theirs = doc.isNull() ? operand : QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
        return sign(mine.compare(theirs));
    }
    }
    return std::nullopt;
}

} // namespace

// Gives a total order for two row values, unlike compareOperand(), which reads a filter text by
// the type of the row value. Values of different types order by Qt's type number, so null comes
// before booleans, numbers and texts in that order; nothing is refused here.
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

namespace {

// A LIKE pattern as an anchored expression: % and * for any run, _ for one character.
QRegularExpression likeExpression(const QString &pattern, bool caseInsensitive)
{
    QString re = QStringLiteral("^");
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // An escaped character is taken literally, so 50\%* matches texts that start with "50%".
        // Each literal goes through escape(), otherwise a dot or bracket in the pattern would act
        // as expression syntax.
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
    // Without this option a "%" would stop at a line break in the value.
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
    // Returned before splitting, which would make one empty item out of "()". An empty list
    // matches no row.
    if (body.trimmed().isEmpty())
        return out;
    for (const QString &item : splitTop(body)) {
        const QString t = item.trimmed();
        // Tested before unquoting, so a quoted "null" stays the four-letter text while a bare one,
        // in either case of letters, is the absent value.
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
    // A text that does not parse as a JSON array yields an empty list here, since array() of such
    // a document is empty.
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
    // "{}" is the empty array, not an array holding one empty text.
    if (body.trimmed().isEmpty())
        return out;
    for (const QString &item : splitTop(body))
        out.append(unquote(item.trimmed()));
    return out;
}

// Elements become texts because the operand's elements are texts too; a number 5 in the row thus
// equals 5 in "{5,6}".
QStringList elementsOf(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out.append(textOf(e));
    return out;
}

// Containment in the manner of PostgreSQL's jsonb: an object must have each key of the inner one
// with a containing value, extra keys are fine. For arrays each inner element needs some outer
// element that contains it, so order and repeats do not count: [1,2] contains [2,2,1]. Scalars
// must be equal.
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

// A column missing from the row counts as null. The order of the branches matters: "is" comes
// first because it gives a definite result for null, then null ends all other operators as
// Unknown, so the branches below can rely on a value.
Tri evaluateLeaf(const Node &n, const QJsonObject &row)
{
    const QJsonValue v = row.value(n.column);
    const bool isNull = v.isNull() || v.isUndefined();
    Tri r = Tri::Unknown;
    const QString &op = n.op;
    if (op == QLatin1String("is")) {
        const QString w = n.operand.trimmed().toLower();
        // "unknown" is treated as null. For "true" and "false" a null or a value of another type
        // gives False, not Unknown, so "not.is.true" holds for a null.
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
        // A null in the list could have been the value sought, so without a match the result is
        // Unknown: 3 against (1,2,null) passes neither "in" nor "not.in", while 1 against the same
        // list is True at once.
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
        // A JSON array in the row with an operand such as {a,b} is compared as a set of texts. An
        // operand starting with "[" and values that are no arrays go the JSON way below, where
        // nested structures are compared too.
        if (v.isArray() && !n.operand.trimmed().startsWith(QLatin1Char('['))) {
            const QStringList mine = elementsOf(v);
            const QStringList theirs = parseArrayOperand(n.operand);
            // An empty operand {} makes "cs" True and "ov" False, following all_of and any_of on
            // an empty range; an empty row array makes "cd" True in the same way.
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
            // "cd" asks whether the row value lies within the operand, hence the swapped sides.
            r = (op == QLatin1String("cd") ? jsonContains(other, v) : jsonContains(v, other)) ? Tri::True : Tri::False;
        }
    } else {
        // The sign of one comparison serves all six remaining operators.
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
    // Negation comes last, on the finished three-valued result, so Unknown passes through
    // unchanged.
    return n.negate ? triNot(r) : r;
}

} // namespace

// Combines the children in three-valued logic. The neutral start values make a group without
// children True for And and False for Or. A row passes a filter when the result is True; Unknown
// is kept apart so that a negation further up does not turn it into a match.
Tri evaluate(const Node &n, const QJsonObject &row)
{
    if (n.kind == Node::Kind::Leaf)
        return evaluateLeaf(n, row);
    const bool isAnd = n.kind == Node::Kind::And;
    Tri r = isAnd ? Tri::True : Tri::False;
    for (const Node &c : n.children) {
        const Tri t = evaluate(c, row);
        // False settles an And at once and True an Or. Unknown is noted but the loop goes on,
        // since a later child can still decide: Unknown and False is False, Unknown or True is
        // True. Children after a deciding one are not evaluated, so their operand errors do not
        // surface for that row.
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

// Appends in the order of the filter, depth first, and keeps repeats; what `out` already holds
// stays.
void collectColumns(const Node &n, QStringList &out)
{
    if (n.kind == Node::Kind::Leaf)
        out.append(n.column);
    for (const Node &c : n.children)
        collectColumns(c, out);
}

QList<std::pair<QString, QString>> textEqualities(const Node &where)
{
    QList<std::pair<QString, QString>> out;
    // Only the terms of a plain And must all hold for a match. Under Or or a negation a row can
    // match without them, so narrowing by them would lose rows.
    if (where.kind != Node::Kind::And || where.negate)
        return out;
    for (const Node &c : where.children)
        if (c.kind == Node::Kind::Leaf && !c.negate && c.op == QLatin1String("eq") && !instantOf(c.operand))
            out.append({c.column, c.operand});
    return out;
}

} // namespace standin::rest
