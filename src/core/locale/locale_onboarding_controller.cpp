/*
 * Drives the first-run language screen, keeping the marked code apart from the language of the
 * screen's own texts. Both start from the controller's system rule; afterwards select() moves only
 * the mark and refreshTexts() only the texts. continueOnboarding() starts submit(), which hands
 * the mark to the locale controller and reports the outcome as completed or failed.
 */
#include "core/locale/locale_onboarding_controller.h"

#include "core/core_logging.h"
#include "core/locale/app_locale_controller.h"
#include "platform/state/app_container.h"
#include "l10n/app_localizations.h"
#include "platform/errors/errors.h"

#include <QVariantMap>

namespace verta::locale {

LocaleOnboardingController::LocaleOnboardingController(QObject *parent)
    : LocaleOnboardingController(app::appContainer().read(appLocaleControllerProvider), parent)
{
}

// Members are initialised in the order of their declaration: m_controller must come before
// m_selectedCode, which is asked from it, and m_selectedCode before m_textsLocale, which copies
// it.
LocaleOnboardingController::LocaleOnboardingController(std::shared_ptr<AppLocaleController> controller, QObject *parent)
    : QObject(parent), m_controller(std::move(controller)),
      m_selectedCode(m_controller->materialLocaleBeforeOnboardingComplete()), m_textsLocale(m_selectedCode)
{
    // The texts follow the system language (it may change while the screen is shown).
    connect(m_controller.get(), &AppLocaleController::changed, this, &LocaleOnboardingController::refreshTexts);
}

void LocaleOnboardingController::refreshTexts()
{
    // The controller's changed signal also comes for a stored choice, so the system rule is asked
    // again and an equal code ends here.
    const QString code = m_controller->materialLocaleBeforeOnboardingComplete();
    if (code == m_textsLocale)
        return;
    m_textsLocale = code;
    Q_EMIT textsChanged();
}

QString LocaleOnboardingController::title() const
{
    return l10n::lookupAppLocalizations(m_textsLocale).localeOnboardingTitle();
}

QString LocaleOnboardingController::hint() const
{
    return l10n::lookupAppLocalizations(m_textsLocale).localeOnboardingHint();
}

QString LocaleOnboardingController::continueLabel() const
{
    return l10n::lookupAppLocalizations(m_textsLocale).localeOnboardingContinue();
}

QVariantList LocaleOnboardingController::options() const
{
    const auto option = [](const char *code, const QString &title) {
        return QVariantMap{{QStringLiteral("code"), QString::fromLatin1(code)}, {QStringLiteral("title"), title}};
    };
    return {option("en", QStringLiteral("English")), option("ru", QStringLiteral("Русский")),
            option("kk", QStringLiteral("Қазақша"))};
}

void LocaleOnboardingController::select(const QString &code)
{
    // Marking the marked option again emits nothing, so a binding that writes the value back
    // cannot loop.
    if (!isSupportedLanguageCode(code) || code == m_selectedCode)
        return;
    m_selectedCode = code;
    Q_EMIT selectedCodeChanged();
}

void LocaleOnboardingController::continueOnboarding()
{
    // The task runs to its end on its own; submit() handles every failure itself.
    submit();
}

QCoro::Task<> LocaleOnboardingController::submit()
{
    // A copy, because the call below notifies listeners, and one that calls select() would change
    // m_selectedCode while it is still in use.
    const QString code = m_selectedCode;
    try {
        m_controller->completeOnboardingWithLocale(code);
    } catch (const std::exception &error) {
        const QString text = errorText(error);
        qCInfo(lcLocale).noquote() << QStringLiteral("language choice not stored: ") + text;
        Q_EMIT failed(text);
        // Leaving here keeps completed from following failed.
        co_return;
    }
    Q_EMIT completed();
}

} // namespace verta::locale
