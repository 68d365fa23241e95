/*
 * Rewrites a sign-in callback link whose code sits in the fragment into one that carries it in the
 * query. The expected scheme comes from the configured e-mail redirect, and links of another
 * scheme pass through untouched. Both query and fragment are split while still percent-encoded,
 * then decoded, merged and encoded again. The one-argument overloads only supply the configured
 * scheme.
 */
#include "core/auth/auth_callback_uri.h"

#include "core/config/auth_redirect_config.h"

#include <QList>
#include <QPair>
#include <QUrlQuery>

namespace verta::auth {

namespace {

// Used when the redirect is blank, does not parse strictly or has no scheme.
const QString kFallbackScheme = QStringLiteral("com.example.verta");

using Pairs = QList<QPair<QString, QString>>;

// "+" is replaced before percent-decoding, so an escaped plus survives: "a+b%2Bc" becomes "a b+c".
QString decodeComponent(QString text)
{
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// A query string split into decoded pairs, in order; an empty piece is skipped and a piece
// without "=" is a key with an empty value.
Pairs splitQueryString(const QString &text)
{
    Pairs pairs;
    for (const QString &piece : text.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Only the first "=" separates, so "a=b=c" gives the key "a" and the value "b=c".
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? piece : piece.left(eq);
        const QString value = eq < 0 ? QString() : piece.mid(eq + 1);
        pairs.append({decodeComponent(key), decodeComponent(value)});
    }
    return pairs;
}

// Keys are compared decoded and case-sensitively, and the value does not matter: "code=" counts as
// having the key.
bool hasKey(const Pairs &pairs, const QString &key)
{
    for (const auto &p : pairs) {
        if (p.first == key)
            return true;
    }
    return false;
}

QString encodeComponent(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

QString expectedCallbackScheme(const QString &emailRedirect)
{
    const QString trimmed = emailRedirect.trimmed();
    if (trimmed.isEmpty())
        return kFallbackScheme;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return kFallbackScheme;
    return url.scheme();
}

QString expectedCallbackScheme()
{
    return expectedCallbackScheme(config::AuthRedirectConfig::emailRedirectToForPlatform());
}

bool needsFragmentPkceNormalization(const QUrl &uri, const QString &expectedScheme)
{
    if (uri.scheme().compare(expectedScheme, Qt::CaseInsensitive) != 0)
        return false;
    // A code already in the query leaves the link alone, even when the fragment has one too. The
    // fully encoded form keeps an escaped "&" inside a value from splitting it.
    if (hasKey(splitQueryString(uri.query(QUrl::FullyEncoded)), QStringLiteral("code")))
        return false;
    const QString fragment = uri.fragment(QUrl::FullyEncoded);
    if (fragment.isEmpty())
        return false;
    return hasKey(splitQueryString(fragment), QStringLiteral("code"));
}

bool needsFragmentPkceNormalization(const QUrl &uri)
{
    return needsFragmentPkceNormalization(uri, expectedCallbackScheme());
}

QUrl normalizeSupabaseAuthCallbackUri(const QUrl &uri, const QString &expectedScheme)
{
    if (!needsFragmentPkceNormalization(uri, expectedScheme))
        return uri;
    // Like one map filled from the query, then from the fragment: a key keeps its first place
    // and takes its last value.
    Pairs merged;
    // For "?state=1&x=a#code=9&x=b" the list grows to state=1, x=a, then code=9 is appended and x
    // takes "b" in place, giving "state=1&x=b&code=9".
    auto put = [&merged](const QPair<QString, QString> &pair) {
        for (auto &m : merged) {
            if (m.first == pair.first) {
                m.second = pair.second;
                return;
            }
        }
        merged.append(pair);
    };
    for (const auto &p : splitQueryString(uri.query(QUrl::FullyEncoded)))
        put(p);
    for (const auto &p : splitQueryString(uri.fragment(QUrl::FullyEncoded)))
        put(p);
    QStringList encoded;
    for (const auto &p : merged)
        encoded.append(encodeComponent(p.first) + QLatin1Char('=') + encodeComponent(p.second));
    QUrl result = uri;
    // A null string removes the fragment together with its "#".
    result.setFragment(QString());
    result.setQuery(encoded.join(QLatin1Char('&')), QUrl::StrictMode);
    return result;
}

QUrl normalizeSupabaseAuthCallbackUri(const QUrl &uri)
{
    return normalizeSupabaseAuthCallbackUri(uri, expectedCallbackScheme());
}

} // namespace verta::auth
