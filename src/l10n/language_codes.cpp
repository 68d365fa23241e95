/*
 * Reduces locale names to language codes and matches them against one fixed list, whose first
 * entry doubles as the fallback.
 */
#include "l10n/language_codes.h"

#include <QRegularExpression>

namespace verta::locale {

const QStringList &supportedLanguageCodes()
{
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("kk")};
    return codes;
}

bool isSupportedLanguageCode(const QString &code)
{
    return supportedLanguageCodes().contains(code);
}

QString canonicalLanguageCode(const QString &localeName)
{
    static const QRegularExpression separators(QStringLiteral("[-_.@]"));
    // Cuts at the first separator: " kk_KZ.UTF-8" becomes "kk", and a name that starts with a
    // separator gives an empty subtag.
    const QString subtag = localeName.trimmed().section(separators, 0, 0).toLower();
    if (subtag.isEmpty())
        return {};
    const QLocale::Language language = QLocale::codeToLanguage(subtag);
    if (language == QLocale::AnyLanguage)
        return subtag;
    return QLocale::languageToCode(language);
}

QString canonicalLanguageCode(const QLocale &locale)
{
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return {};
    return QLocale::languageToCode(locale.language());
}

QString resolveSupportedLanguage(const QString &requested)
{
    const QString code = canonicalLanguageCode(requested);
    for (const QString &supported : supportedLanguageCodes())
        if (supported == code)
            return supported;
    // Reached for an empty or unsupported code such as "de"; the answer is "en" only while that
    // stays first in the list.
    return supportedLanguageCodes().first();
}

} // namespace verta::locale
