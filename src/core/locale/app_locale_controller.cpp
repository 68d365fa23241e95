/*
 * Keeps the chosen interface language and the onboarding flag, and mirrors both in the preference
 * store. initialize() loads them; after that a choice by the member or a language from the account
 * replaces both and is saved before anything is announced. Until onboarding is done, the shown
 * language follows the system and not the stored choice.
 */
#include "core/locale/app_locale_controller.h"

#include "platform/prefs/preference_store.h"
#include "platform/prefs/shared_preferences_provider.h"

#include <stdexcept>

namespace verta::locale {

AppLocaleController::AppLocaleController(std::shared_ptr<prefs::PreferenceStore> store, SystemLocaleSource systemLocale,
                                         QObject *parent)
    : QObject(parent), m_store(std::move(store)), m_systemLocale(std::move(systemLocale))
{
    Q_ASSERT(m_store);
}

void AppLocaleController::initialize()
{
    const auto &store = m_store;
    const bool done = store->getBool(kOnboardingDoneKey).value_or(false);
    const QString stored = store->getString(kLocaleCodeKey).value_or(QString());
    m_onboardingDone = done;
    // A missing or unsupported stored code becomes "ru" in memory only; nothing is written back
    // here.
    m_locale = isSupportedLanguageCode(stored) ? stored : QStringLiteral("ru");
    m_isInitialized = true;
    Q_EMIT changed();
}

void AppLocaleController::completeOnboardingWithLocale(const QString &code, ProfileWrite profileWrite)
{
    const QString canonical = canonicalLanguageCode(code);
    // Checked before any field changes, so a rejected code leaves the state as it was.
    if (!isSupportedLanguageCode(canonical))
        throw std::invalid_argument(("AppLocaleController: unsupported language \"" + code + "\"").toStdString());
    const QString previousLocale = m_locale;
    const bool previousDone = m_onboardingDone;
    m_locale = canonical;
    m_onboardingDone = true;
    try {
        // The fields are set beforehand because _persist() reads them, which is why a failure has
        // to restore them.
        _persist();
    } catch (...) {
        // Nothing was announced: the interface keeps showing the old state, so the fields do too.
        m_locale = previousLocale;
        m_onboardingDone = previousDone;
        throw;
    }
    // Sent first, so the new language is already announced when languageChosen asks for the
    // profile write.
    Q_EMIT changed();
    if (profileWrite == ProfileWrite::ByApplication)
        Q_EMIT languageChosen(canonical);
}

void AppLocaleController::applyStoredLocaleFromAccount(const QString &code)
{
    const QString trimmed = code.trimmed();
    // An unsupported account value is ignored, unlike a direct choice, which throws.
    // languageChosen is not sent either, as the value came from the account.
    if (!isSupportedLanguageCode(trimmed))
        return;
    const QString previousLocale = m_locale;
    const bool previousDone = m_onboardingDone;
    m_locale = trimmed;
    m_onboardingDone = true;
    try {
        _persist();
    } catch (...) {
        m_locale = previousLocale;
        m_onboardingDone = previousDone;
        throw;
    }
    Q_EMIT changed();
}

void AppLocaleController::_persist()
{
    const auto &store = m_store;
    store->setBool(kOnboardingDoneKey, m_onboardingDone);
    store->setString(kLocaleCodeKey, canonicalLanguageCode(m_locale));
}

QLocale AppLocaleController::systemLocale() const
{
    return m_systemLocale ? m_systemLocale() : QLocale::system();
}

QString AppLocaleController::systemLanguageCode() const
{
    return canonicalLanguageCode(systemLocale());
}

QString AppLocaleController::materialLocaleBeforeOnboardingComplete() const
{
    const QString code = systemLanguageCode();
    return isSupportedLanguageCode(code) ? code : QStringLiteral("en");
}

QString AppLocaleController::shownLanguageCode() const
{
    // With onboarding unfinished, m_locale is ignored even if it holds a stored language.
    return resolveSupportedLanguage(m_onboardingDone ? m_locale : materialLocaleBeforeOnboardingComplete());
}

void AppLocaleController::notifySystemLocaleChanged()
{
    // No field changes; listeners have to ask shownLanguageCode() again, which reads the system
    // locale anew.
    Q_EMIT changed();
}

// The controller is created without calling initialize(), so stored values count only once that
// has been called.
const state::Provider<std::shared_ptr<AppLocaleController>> appLocaleControllerProvider{
    QStringLiteral("appLocaleControllerProvider"),
    [](state::Ref ref) { return std::make_shared<AppLocaleController>(ref.read(prefs::preferenceStoreProvider)); }};

} // namespace verta::locale
