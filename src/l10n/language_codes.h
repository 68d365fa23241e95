#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// The languages the interface has texts in, and the language codes of locale names. They are the
// locale controller's vocabulary (hence its namespace) and the key of the localisations.
namespace verta::locale {

// The interface languages in the order the root view lists them: "en", "ru", "kk".
const QStringList &supportedLanguageCodes();
// Whether `code` is exactly one of the supported codes.
bool isSupportedLanguageCode(const QString &code);

// The canonical language code of a locale name or bare language code: the language subtag,
// lower-cased, with deprecated subtags replaced by their current ones ("iw_IL" -> "he",
// "kk-KZ" -> "kk", "RU" -> "ru"). A subtag the toolkit does not know is returned lower-cased.
QString canonicalLanguageCode(const QString &localeName);
QString canonicalLanguageCode(const QLocale &locale);

// The root view's language resolution: the first supported language whose code equals the
// requested one's canonical code; English when none does.
QString resolveSupportedLanguage(const QString &requested);

} // namespace verta::locale
