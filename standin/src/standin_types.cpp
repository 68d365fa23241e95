/*
 * Reads a stored request on demand and builds the plain answers modules return. The request keeps
 * its path, query and body as raw text, and each accessor decodes afresh and caches nothing, so a
 * recorded request stays exactly as it arrived. JSON goes through a one-element array in both
 * directions where a bare value has to be handled.
 */
#include "standin_types.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace standin {

namespace {
// The plus signs must go before percent-decoding: "a%2Bb+c" becomes "a+b c", while the reverse
// order would also turn the encoded plus into a space.
QString formDecode(QString text)
{
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(text.toUtf8());
}
} // namespace

QStringList IncomingRequest::segments() const
{
    QStringList out;
    const QStringList raw = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &s : raw)
        out.append(QUrl::fromPercentEncoding(s.toUtf8()));
    return out;
}

QString IncomingRequest::decodedPath() const
{
    return QUrl::fromPercentEncoding(path.toUtf8());
}

QList<QPair<QString, QString>> IncomingRequest::queryItems() const
{
    QList<QPair<QString, QString>> out;
    const QStringList pairs = rawQuery.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &pair : pairs) {
        // Only the first "=" separates key and value, so "filter=a=b" yields "filter" and "a=b".
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq < 0)
            out.append({formDecode(pair), QString(QLatin1String(""))});
        else
            out.append({formDecode(pair.left(eq)), formDecode(pair.mid(eq + 1))});
    }
    return out;
}

QString IncomingRequest::queryValue(const QString &key) const
{
    for (const auto &[k, v] : queryItems())
        if (k == key)
            return v;
    return QString();
}

bool IncomingRequest::hasQueryItem(const QString &key) const
{
    for (const auto &item : queryItems())
        if (item.first == key)
            return true;
    return false;
}

QByteArray IncomingRequest::header(const QByteArray &name) const
{
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

QString IncomingRequest::bearerToken() const
{
    const QByteArray value = header("authorization").trimmed();
    // 7 is the length of "bearer " with its space. As the value is trimmed first, a scheme without
    // a token has 6 characters and fails the size test.
    if (value.size() > 7 && value.left(7).compare("bearer ", Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(value.mid(7)).trimmed();
    return QString();
}

QJsonValue IncomingRequest::json() const
{
    const QByteArray trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    QJsonParseError error{};
    // The brackets let a bare value such as 5 parse, as "[5]". They would also make "1,2" valid,
    // hence the check for exactly one element.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + trimmed + "]", &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().at(0);
}

Answer Answer::json(const QJsonValue &value, int status)
{
    Answer a;
    a.status = status;
    a.contentType = QByteArrayLiteral("application/json; charset=utf-8");
    if (value.isObject())
        a.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        a.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else {
        // Serialises a scalar inside an array and strips the two brackets: ["x"] leaves "x" with
        // its quotes.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        a.body = wrapped.mid(1, wrapped.size() - 2);
    }
    return a;
}

Answer Answer::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    Answer a;
    a.status = status;
    a.body = body;
    a.contentType = contentType;
    return a;
}

Answer Answer::empty(int status)
{
    Answer a;
    a.status = status;
    return a;
}

// The prefix is compared as plain text, not by segment: "/directus/items/news" also matches
// "/directus/items/news2", and an empty prefix matches every path.
bool Fault::matches(const QByteArray &requestMethod, const QString &decodedPath) const
{
    if (!method.isEmpty() && method.compare(requestMethod, Qt::CaseInsensitive) != 0)
        return false;
    return decodedPath.startsWith(pathPrefix);
}

} // namespace standin
