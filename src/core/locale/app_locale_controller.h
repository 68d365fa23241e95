#pragma once

#include "l10n/language_codes.h"
#include "platform/state/provider_container.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace verta::prefs {
class PreferenceStore;
}

namespace verta::locale {

// Preference keys of the interface language.
inline const QString kOnboardingDoneKey = QStringLiteral("app_locale_onboarding_done_v1");
inline const QString kLocaleCodeKey = QStringLiteral("app_locale_code_v1");

// The holder of the interface language and of whether the first-run language choice has been
// made, kept in the preference store it is given. The application has one, made by its
// composition root and reached through appLocaleControllerProvider. Store failures are thrown to
// the caller (verta::AppException) and leave the state as it was. `languageChosen` tells when the
// member chose a language on this device (not when one was taken over from the profile).
class AppLocaleController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY changed)
    Q_PROPERTY(bool onboardingDone READ onboardingDone NOTIFY changed)
    Q_PROPERTY(QString locale READ locale NOTIFY changed)
    Q_PROPERTY(QString shownLanguageCode READ shownLanguageCode NOTIFY changed)

public:
    using SystemLocaleSource = std::function<QLocale()>;

    // Over `store` (which must not be null); the system locale is asked from `systemLocale`
    // (none: QLocale::system()).
    explicit AppLocaleController(std::shared_ptr<prefs::PreferenceStore> store, SystemLocaleSource systemLocale = {},
                                 QObject *parent = nullptr);

    // True once the stored preferences have been read.
    bool isInitialized() const { return m_isInitialized; }
    // True once a language has been chosen (onboarding, settings or the profile); never turns back.
    bool onboardingDone() const { return m_onboardingDone; }
    // The chosen language code, "ru" until one is read or chosen.
    QString locale() const { return m_locale; }

    // Reads the stored flag and code (an unknown or missing code gives "ru"), marks the controller
    // initialised and notifies.
    void initialize();
    // Who writes a chosen language into the member's profile: the application, on languageChosen
    // (the onboarding), or the caller itself, which awaits the write to show its outcome (the
    // settings); then languageChosen is not emitted, so the profile is written once.
    enum class ProfileWrite { ByApplication, ByCaller };

    // Chooses `code` ("en", "ru" or "kk", any region is dropped) and marks the onboarding done,
    // stores both, then notifies (changed, then languageChosen unless the caller writes the
    // profile). Any other language is a programming error: throws std::invalid_argument.
    void completeOnboardingWithLocale(const QString &code, ProfileWrite profileWrite = ProfileWrite::ByApplication);
    // Applies a profile's language: `code` trimmed, when exactly "en", "ru" or "kk", becomes the
    // chosen language with the onboarding done, both stored, then notifies. Anything else changes
    // nothing and does not notify.
    void applyStoredLocaleFromAccount(const QString &code);

    // The language shown before the onboarding is done: the system language when it is one of
    // the supported ones, else "en".
    QString materialLocaleBeforeOnboardingComplete() const;
    // The canonical language code of the system's current locale.
    QString systemLanguageCode() const;
    // The language the interface shows now: the system rule before the onboarding is done, the
    // chosen language after it, resolved among the supported languages.
    QString shownLanguageCode() const;

    // The system's locale changed (the language shown before the onboarding follows it): notifies.
    void notifySystemLocaleChanged();

Q_SIGNALS:
    void changed();
    // The member chose `code` on this device and the application is to write it into the
    // profile (the language onboarding).
    void languageChosen(const QString &code);

private:
    // Writes both preferences: the flag, then the canonical code.
    void _persist();
    QLocale systemLocale() const;

    bool m_isInitialized = false;
    bool m_onboardingDone = false;
    QString m_locale = QStringLiteral("ru");
    std::shared_ptr<prefs::PreferenceStore> m_store;
    SystemLocaleSource m_systemLocale;
};

// The application's locale controller. The composition root provides its own; without one a
// controller over the container's preference store is made (not initialised).
extern const state::Provider<std::shared_ptr<AppLocaleController>> appLocaleControllerProvider;

} // namespace verta::locale
