/*
 * Splits a location into path, segments and query, and converts single components to and from
 * percent-encoding. Parsing cuts the fragment first, then the query, so a "?" behind "#" starts no
 * query. Segments stay encoded until decodeSegment is called on them.
 */
#include "platform/router/route_location.h"

#include <QUrl>

namespace verta::router {

namespace {

QString decodeQueryComponent(QString text)
{
    // Must come before the percent-decoding, or an escaped plus would be lost: "a+b%2Bc" gives "a
    // b+c".
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(text.toUtf8());
}

} // namespace

ParsedLocation ParsedLocation::parse(const QString &location)
{
    ParsedLocation parsed;
    parsed.location = location;

    QString rest = location;
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.truncate(hash);
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    QString path = question >= 0 ? rest.left(question) : rest;
    if (question >= 0)
        parsed.queryString = rest.mid(question + 1);

    // The size check keeps the root: "/a//" becomes "/a", but "//" becomes "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    parsed.path = path;
    if (path.startsWith(QLatin1Char('/')) && path.size() > 1)
        parsed.segments = path.mid(1).split(QLatin1Char('/'));
    else if (!path.startsWith(QLatin1Char('/')) && !path.isEmpty())
        parsed.segments = path.split(QLatin1Char('/'));

    if (!parsed.queryString.isEmpty()) {
        const QStringList pairs = parsed.queryString.split(QLatin1Char('&'), Qt::SkipEmptyParts);
        for (const QString &pair : pairs) {
            // Only the first "=" separates, so "k=a=b" gives "k" the value "a=b"; a pair without
            // "=" gets an empty value.
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            const QString key = decodeQueryComponent(eq >= 0 ? pair.left(eq) : pair);
            const QString value = eq >= 0 ? decodeQueryComponent(pair.mid(eq + 1)) : QString();
            if (!parsed.query.contains(key))
                parsed.query.insert(key, value);
        }
    }
    return parsed;
}

QString decodeSegment(const QString &segment)
{
    return QUrl::fromPercentEncoding(segment.toUtf8());
}

QString encodeSegment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString encodeQueryComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace verta::router
