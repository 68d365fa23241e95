#include "core/locale/l10n_singleton.h"

#include "core/locale/app_locale_controller.h"
#include "l10n/app_localizations.h"
#include "presentation/theme/theme_choice_l10n.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace verta::l10n {

L10n::L10n(locale::AppLocaleController &controller)
    : m_controller(controller), m_current(&lookupAppLocalizations(controller.shownLanguageCode()))
{
    connect(&m_controller, &locale::AppLocaleController::changed, this, &L10n::refresh);
}

L10n *L10n::instance()
{
    static L10n *const object = new L10n(locale::AppLocaleController::instance());
    return object;
}

L10n *L10n::create(QQmlEngine *, QJSEngine *)
{
    L10n *object = instance();
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

void L10n::refresh()
{
    const AppLocalizations *next = &lookupAppLocalizations(m_controller.shownLanguageCode());
    if (next == m_current)
        return;
    m_current = next;
    Q_EMIT changed();
}

QString L10n::localeName() const { return m_current->localeName(); }

QString L10n::themeChoiceTitle(const QString &themeId) const
{
    return theme::ThemeChoiceL10n::themeChoiceTitle(*m_current, themeId);
}

QString L10n::themeChoiceSubtitle(const QString &themeId) const
{
    return theme::ThemeChoiceL10n::themeChoiceSubtitle(*m_current, themeId);
}

} // namespace verta::l10n
