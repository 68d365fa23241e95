/*
 * Maps a locale to one of three shared text objects, and a language to its short locale name.
 * lookupAppLocalizations() reduces the locale to its canonical code first, so the comparisons need
 * only bare codes.
 */
#include "l10n/app_localizations.h"

#include "l10n/language_codes.h"

#include <stdexcept>

namespace verta::l10n {

namespace {
QString localeNameOf(AppLocalizations::Language language)
{
    switch (language) {
    case AppLocalizations::Language::Ru: return QStringLiteral("ru");
    case AppLocalizations::Language::Kk: return QStringLiteral("kk");
    case AppLocalizations::Language::En: return QStringLiteral("en");
    }
    // Reached only by a value outside the enum, which is undefined behaviour.
    Q_UNREACHABLE();
    return {};
}
} // namespace

AppLocalizations::AppLocalizations(Language language) : m_language(language), m_localeName(localeNameOf(language)) {}

const AppLocalizations &lookupAppLocalizations(const QString &locale)
{
    // Built on the first call, once even when threads race, then shared by later calls.
    static const AppLocalizationsEn en;
    static const AppLocalizationsKk kk;
    static const AppLocalizationsRu ru;
    const QString code = locale::canonicalLanguageCode(locale);
    if (code == QLatin1String("en"))
        return en;
    if (code == QLatin1String("kk"))
        return kk;
    if (code == QLatin1String("ru"))
        return ru;
    throw std::invalid_argument(("AppLocalizations: unsupported locale \"" + locale + "\"").toStdString());
}

} // namespace verta::l10n
