#pragma once

#include <QString>

namespace verta::l10n {
class AppLocalizations;
}

namespace verta::theme {

// The name and description of a theme in a localisation's language. Older ids give the theme
// they stand for; any other id gives those of "brakmoor".
struct ThemeChoiceL10n {
    static QString themeChoiceTitle(const l10n::AppLocalizations &l10n, const QString &themeId);
    static QString themeChoiceSubtitle(const l10n::AppLocalizations &l10n, const QString &themeId);
};

} // namespace verta::theme
