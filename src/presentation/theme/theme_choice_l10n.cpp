/*
 * Finds a theme's localised title and subtitle through a table of pointers to AppLocalizations
 * getters. Both public methods normalise the id in textsFor(), pick the row and call its getter on
 * the localisation passed in, so no text is cached and the language is that of the argument.
 */
#include "presentation/theme/theme_choice_l10n.h"

#include "l10n/app_localizations.h"
#include "presentation/theme/app_theme_manager.h"

namespace verta::theme {

namespace {
using Getter = QString (l10n::AppLocalizations::*)() const;
struct ThemeTexts {
    const char *id;
    Getter title;
    Getter subtitle;
};
using L = l10n::AppLocalizations;
constexpr ThemeTexts kThemeTexts[] = {
    {"brakmoor", &L::themeChoiceBrakmoorTitle, &L::themeChoiceBrakmoorSubtitle},
    {"ostrevan", &L::themeChoiceOstrevanTitle, &L::themeChoiceOstrevanSubtitle},
    {"pallumet", &L::themeChoicePallumetTitle, &L::themeChoicePallumetSubtitle},
    {"ulvenar", &L::themeChoiceUlvenarTitle, &L::themeChoiceUlvenarSubtitle},
    {"nerrowin", &L::themeChoiceNerrowinTitle, &L::themeChoiceNerrowinSubtitle},
    {"essardin", &L::themeChoiceEssardinTitle, &L::themeChoiceEssardinSubtitle},
    {"zobrenna", &L::themeChoiceZobrennaTitle, &L::themeChoiceZobrennaSubtitle},
    {"ildrasse", &L::themeChoiceIldrasseTitle, &L::themeChoiceIldrasseSubtitle},
};

const ThemeTexts &textsFor(const QString &themeId)
{
    const QString id = normalizeAppThemeId(themeId);
    for (const ThemeTexts &texts : kThemeTexts)
        if (id == QLatin1String(texts.id))
            return texts;
    // Reached only if the catalogue gains an id that has no row here; the first row must stay
    // "brakmoor" to match the fallback of normalizeAppThemeId().
    return kThemeTexts[0];
}
} // namespace

QString ThemeChoiceL10n::themeChoiceTitle(const l10n::AppLocalizations &l10n, const QString &themeId)
{
    return (l10n.*textsFor(themeId).title)();
}

QString ThemeChoiceL10n::themeChoiceSubtitle(const l10n::AppLocalizations &l10n, const QString &themeId)
{
    return (l10n.*textsFor(themeId).subtitle)();
}

} // namespace verta::theme
