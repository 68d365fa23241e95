/*
 * Keeps the table of localized texts that the interface reads and swaps it when the shown language
 * changes. The locale controller's changed signal leads to refresh(), which looks the table up
 * again; the getters read through m_current, so they follow the swap at once.
 */
#include "core/locale/l10n_singleton.h"

#include "core/locale/app_locale_controller.h"
#include "platform/state/app_container.h"
#include "l10n/app_localizations.h"
#include "presentation/theme/theme_choice_l10n.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace verta::l10n {

L10n::L10n(std::shared_ptr<locale::AppLocaleController> controller, QObject *parent)
    : QObject(parent), m_controller(std::move(controller)),
      m_current(&lookupAppLocalizations(m_controller->shownLanguageCode()))
{
    connect(m_controller.get(), &locale::AppLocaleController::changed, this, &L10n::refresh);
}

L10n *L10n::create(QQmlEngine *, QJSEngine *)
{
    return new L10n(app::appContainer().read(locale::appLocaleControllerProvider));
}

// Tables are compared by address, so a controller change that resolves to the same table ends here
// without a signal.
void L10n::refresh()
{
    const AppLocalizations *next = &lookupAppLocalizations(m_controller->shownLanguageCode());
    if (next == m_current)
        return;
    // Set before the signal, so that a slot reading a text already gets the new language.
    m_current = next;
    Q_EMIT changed();
}

QString L10n::localeName() const
{
    return m_current->localeName();
}

QString L10n::themeChoiceTitle(const QString &themeId) const
{
    return theme::ThemeChoiceL10n::themeChoiceTitle(*m_current, themeId);
}

QString L10n::themeChoiceSubtitle(const QString &themeId) const
{
    return theme::ThemeChoiceL10n::themeChoiceSubtitle(*m_current, themeId);
}

} // namespace verta::l10n
