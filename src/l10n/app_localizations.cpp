#include "l10n/app_localizations.h"

#include "core/locale/app_locale_controller.h"
#include "l10n/app_localizations_en.h"
#include "l10n/app_localizations_kk.h"
#include "l10n/app_localizations_ru.h"

#include <stdexcept>

namespace verta::l10n {

const AppLocalizations &lookupAppLocalizations(const QString &locale)
{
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
    throw std::invalid_argument(
        ("AppLocalizations: unsupported locale \"" + locale + "\"").toStdString());
}

} // namespace verta::l10n
