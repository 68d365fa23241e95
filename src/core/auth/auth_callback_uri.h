#pragma once

#include <QString>
#include <QUrl>

namespace verta::auth {

// The scheme of the sign-in callback link: that of the platform's e-mail redirect, else
// "com.example.verta".
QString expectedCallbackScheme();
QString expectedCallbackScheme(const QString &emailRedirect);

// True for a callback link of the expected scheme whose proof-key code came in the fragment
// ("...#code=...") rather than the query.
bool needsFragmentPkceNormalization(const QUrl &uri);
bool needsFragmentPkceNormalization(const QUrl &uri, const QString &expectedScheme);

// Such a link with the fragment's parameters moved behind the query's own (the fragment's value
// wins for a key in both) and no fragment; any other link unchanged.
QUrl normalizeSupabaseAuthCallbackUri(const QUrl &uri);
QUrl normalizeSupabaseAuthCallbackUri(const QUrl &uri, const QString &expectedScheme);

} // namespace verta::auth
