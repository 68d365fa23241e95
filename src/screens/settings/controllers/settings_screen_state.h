#pragma once

#include "features/profile/domain/profile.h"
#include "features/publishing/data/publishing_providers.h"
#include "features/publishing/data/publishing_rights.h"
#include "platform/state/provider_container.h"
#include "presentation/theme/app_theme_manager.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace verta::l10n {
class AppLocalizations;
}
namespace verta::locale {
class AppLocaleController;
}

namespace verta::settings {

// The state of the settings screen: which rows are shown, the four sections' contents (language,
// theme, news reminders, publishing entry points) and the rows' actions. Every choice takes effect
// at once through the part that owns it: the language through the locale controller (and the
// member's profile), the theme through the theme manager, the switches through the publishing
// preferences. Snack bars and navigation are asked for through signals, and only while this
// object (the screen) exists. Failures of the theme, the switches and the deletion of the saved
// sign-in data are not shown; a failure of the language change clears the pending language only.
class SettingsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(verta::theme::AppThemeManager *themeManager READ themeManager WRITE setThemeManager NOTIFY themeChanged)
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY languageChanged)
    Q_PROPERTY(QString pendingCode READ pendingCode NOTIFY languageChanged)
    Q_PROPERTY(QString languageSubtitle READ languageSubtitle NOTIFY languageChanged)
    // [{code, title, current, pending}] in the order "en", "ru", "kk".
    Q_PROPERTY(QVariantList languageOptions READ languageOptions NOTIFY languageChanged)
    Q_PROPERTY(QString themeId READ themeId NOTIFY themeChanged)
    Q_PROPERTY(QString themeSubtitle READ themeSubtitle NOTIFY themeChanged)
    // [{id, title, subtitle, chosen}] in catalogue order.
    Q_PROPERTY(QVariantList themeOptions READ themeOptions NOTIFY themeChanged)
    Q_PROPERTY(PrefsStatus prefsStatus READ prefsStatus NOTIFY prefsChanged)
    Q_PROPERTY(QString prefsError READ prefsError NOTIFY prefsChanged)
    Q_PROPERTY(bool reminderBanner READ reminderBanner NOTIFY prefsChanged)
    Q_PROPERTY(bool notificationSound READ notificationSound NOTIFY prefsChanged)
    Q_PROPERTY(bool publishingSwitchChecked READ publishingSwitchChecked NOTIFY prefsChanged)
    Q_PROPERTY(bool publishingSwitchEnabled READ publishingSwitchEnabled NOTIFY prefsChanged)
    Q_PROPERTY(QString publishingSwitchSubtitle READ publishingSwitchSubtitle NOTIFY prefsChanged)
    Q_PROPERTY(bool adminRowShown READ adminRowShown NOTIFY profileChanged)
    Q_PROPERTY(bool savedSignInRowShown READ savedSignInRowShown NOTIFY savedSignInChanged)
    Q_PROPERTY(QString releaseCheckSubtitle READ releaseCheckSubtitle CONSTANT)

public:
    enum class PrefsStatus { Loading, Loaded, Failed };
    Q_ENUM(PrefsStatus)

    // Whether the hosted back end holds a signed-in member.
    using SignedIn = std::function<bool()>;

    explicit SettingsScreenState(QObject *parent = nullptr);
    // Over `container` and its locale controller (appLocaleControllerProvider).
    SettingsScreenState(state::ProviderContainer &container, SignedIn signedIn, QString portalBaseUrl,
                        QObject *parent = nullptr);
    ~SettingsScreenState() override;

    // The name of a language in a localisation's language.
    static QString languageTitle(const l10n::AppLocalizations &texts, const QString &code);
    // The publishing switch's subtitle for the profile's state and whether the switch may change.
    static QString publishingSwitchSubtitleFor(const l10n::AppLocalizations &texts,
                                               const state::AsyncValue<std::optional<profile::Profile>> &profile,
                                               bool toggleable);

    theme::AppThemeManager *themeManager() const { return m_themeManager; }
    void setThemeManager(theme::AppThemeManager *manager);

    QString languageCode() const;
    QString pendingCode() const { return m_pendingCode.value_or(QString()); }
    QString languageSubtitle() const;
    QVariantList languageOptions() const;
    QString themeId() const;
    QString themeSubtitle() const;
    QVariantList themeOptions() const;
    PrefsStatus prefsStatus() const;
    QString prefsError() const;
    bool reminderBanner() const;
    bool notificationSound() const;
    bool publishingSwitchChecked() const;
    bool publishingSwitchEnabled() const { return m_rights->menuItemsToggleable(); }
    QString publishingSwitchSubtitle() const;
    bool adminRowShown() const;
    bool savedSignInRowShown() const;
    QString releaseCheckSubtitle() const;

    // The rows' actions.
    Q_INVOKABLE void selectLanguage(const QString &code);
    Q_INVOKABLE void selectTheme(const QString &id);
    Q_INVOKABLE void setReminderBanner(bool on);
    Q_INVOKABLE void setNotificationSound(bool on);
    Q_INVOKABLE void setShowPublishingMenuItems(bool on);
    Q_INVOKABLE void checkForUpdate();
    Q_INVOKABLE void clearSavedSignIn();
    Q_INVOKABLE void open(const QString &location);

    QCoro::Task<void> runSelectLanguage(QString code);
    QCoro::Task<void> runSelectTheme(QString id);
    QCoro::Task<void> runClearSavedSignIn();

Q_SIGNALS:
    void languageChanged();
    void themeChanged();
    void prefsChanged();
    void profileChanged();
    void savedSignInChanged();
    void message(const QString &text);
    void pushLocation(const QString &location);

private:
    const l10n::AppLocalizations &texts() const;
    void setPending(std::optional<QString> code);

    state::ProviderContainer &m_container;
    std::shared_ptr<locale::AppLocaleController> m_locale;
    std::shared_ptr<publishing::PublishingRights> m_rights;
    SignedIn m_signedIn;
    QString m_portalBaseUrl;
    QPointer<theme::AppThemeManager> m_themeManager;
    QMetaObject::Connection m_themeConnection;
    std::optional<QString> m_pendingCode;
    state::AsyncValue<publishing::PublishingPrefs> m_prefs;
    state::AsyncValue<std::optional<profile::Profile>> m_profile;
    state::AsyncValue<bool> m_savedSignIn;
    state::Subscription m_prefsSub;
    state::Subscription m_profileSub;
    state::Subscription m_savedSignInSub;
};

} // namespace verta::settings
