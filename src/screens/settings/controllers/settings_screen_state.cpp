/*
 * Feeds the settings screen from shared providers and carries out the actions of its rows.
 * Listeners on the container copy the preferences, the profile and the saved sign-in flag into
 * members and emit change signals; the getters then compute their values from those copies,
 * looking texts up in the language shown at that moment. Language, theme and sign-in actions start
 * detached coroutines that hold a guarded pointer to the screen, while switch writes hold only the
 * preferences controller. Outcomes worth telling leave through message(), and other failures go to
 * the log.
 */
#include "screens/settings/controllers/settings_screen_state.h"

#include "core/errors/error_texts.h"

#include "core/app_update/app_release_update.h"
#include "core/auth/auth_service.h"
#include "core/auth/sign_in_state.h"
#include "core/auth/offline_credentials_store.h"
#include "core/config/brakmoor_portal_config.h"
#include "core/locale/app_locale_controller.h"
#include "features/analytics/data/analytics_events_client.h"
#include "features/profile/data/locale_profile_sync.h"
#include "features/profile/data/profile_providers.h"
#include "l10n/app_localizations.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/state/app_container.h"
#include "presentation/theme/app_theme_manager.h"
#include "presentation/theme/theme_choice_l10n.h"

#include <QLoggingCategory>
#include <QUrl>
#include <QVariantMap>

namespace verta::settings {

namespace {
Q_LOGGING_CATEGORY(lcSettings, "verta.settings")
} // namespace

namespace {

// Serves twice: as the display order in languageOptions() and as the list of codes
// runSelectLanguage() accepts.
const QStringList kLanguageOrder{QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("kk")};

// Handed to the constructor as a function, not as a result, so the sign-in state is read when a
// language change ends and not when the screen opens.
bool signedInNow()
{
    return app::appContainer().read(auth::signInStateProvider)->signedIn();
}

// A member's profile as the rows see it: the value when there is one and no newer failure.
std::optional<profile::Profile> loadedProfile(const state::AsyncValue<std::optional<profile::Profile>> &value)
{
    // Loading, failure and a member without a profile all give an empty result, so a caller cannot
    // tell them apart; adminRowShown() hides its row in all three cases.
    return value.when([](const std::optional<profile::Profile> &row) { return row; },
                      [](std::exception_ptr) { return std::optional<profile::Profile>(); },
                      [] { return std::optional<profile::Profile>(); });
}

// The parameters are taken by value so that they live in the coroutine's frame, independent of the
// lambda that made the call. The check covers only the start: runSelectLanguage() has to guard
// itself again after its own wait.
QCoro::Task<void> awaitLanguage(QPointer<SettingsScreenState> self, QString code)
{
    if (!self)
        co_return;
    QCoro::Task<void> running = self->runSelectLanguage(std::move(code));
    co_await std::move(running);
}

// Guards the start of runSelectTheme() the same way, with its own copy of the id.
QCoro::Task<void> awaitTheme(QPointer<SettingsScreenState> self, QString id)
{
    if (!self)
        co_return;
    QCoro::Task<void> running = self->runSelectTheme(std::move(id));
    co_await std::move(running);
}

// Here too only the start is guarded; runClearSavedSignIn() handles a screen that closes while the
// deletion is running.
QCoro::Task<void> awaitClear(QPointer<SettingsScreenState> self)
{
    if (!self)
        co_return;
    QCoro::Task<void> running = self->runClearSavedSignIn();
    co_await std::move(running);
}

using SwitchWrite = QCoro::Task<void> (publishing::PublishingPrefsController::*)(bool);

// The shared pointer held in the frame keeps the controller alive until the write ends, so closing
// the settings screen does not cut off a switch change. The member pointer selects which of the
// controller's setters is called.
QCoro::Task<void> writeSwitch(std::shared_ptr<publishing::PublishingPrefsController> controller, SwitchWrite write,
                              bool on)
{
    QCoro::Task<void> writing = ((*controller).*write)(on);
    co_await std::move(writing);
}

void logFailure(const QString &what, std::exception_ptr error)
{
    // noquote() keeps Qt from putting quotes around the text and escaping its characters.
    qCWarning(lcSettings).noquote() << what + QStringLiteral(": ") + errorText(error);
}

} // namespace

SettingsScreenState::SettingsScreenState(QObject *parent)
    : SettingsScreenState(app::appContainer(), signedInNow, config::BrakmoorPortalConfig::baseUrl(), parent)
{
}

// The container is kept by reference and used by later actions, so it has to outlive the calls
// made on this object. The locale controller and the rights are shared pointers and stay alive
// with the screen.
SettingsScreenState::SettingsScreenState(state::ProviderContainer &container, SignedIn signedIn, QString portalBaseUrl,
                                         QObject *parent)
    : QObject(parent), m_container(container), m_locale(container.read(locale::appLocaleControllerProvider)),
      m_rights(container.read(publishing::publishingRightsProvider)), m_signedIn(std::move(signedIn)),
      m_portalBaseUrl(std::move(portalBaseUrl))
{
    connect(m_locale.get(), &locale::AppLocaleController::changed, this, [this] {
        Q_EMIT languageChanged();
        // Every localised text of the screen follows the language.
        Q_EMIT themeChanged();
        // publishingSwitchSubtitle is translated as well, but its property notifies through
        // prefsChanged.
        Q_EMIT prefsChanged();
    });
    // Firing immediately runs the callback inside the constructor, so m_prefs already holds the
    // provider's current state when the first property is read. The other two listeners rely on
    // the same.
    m_prefsSub = m_container.listen(
        publishing::publishingPrefsControllerProvider,
        [this](const state::AsyncValue<publishing::PublishingPrefs> &value) {
            m_prefs = value;
            Q_EMIT prefsChanged();
        },
        state::ListenMode::FireImmediately);
    m_profileSub = m_container.listen(
        profile::currentUserProfileProvider,
        [this](const state::AsyncValue<std::optional<profile::Profile>> &value) {
            m_profile = value;
            Q_EMIT profileChanged();
            // The publishing switch's subtitle is built from the profile, yet it belongs to the
            // preferences' signal; without this second signal it would keep its loading text.
            Q_EMIT prefsChanged();
        },
        state::ListenMode::FireImmediately);
    // The rights decide whether the publishing switch is enabled, checked and how it is described,
    // so a change in them refreshes the preference properties even when no preference changed.
    connect(m_rights.get(), &publishing::PublishingRights::changed, this, &SettingsScreenState::prefsChanged);
    // savedSignInRowShown() answers from the copy kept here; runClearSavedSignIn() invalidates
    // this provider after the deletion.
    m_savedSignInSub = m_container.listen(
        auth::hasOfflineStoredCredentialsProvider,
        [this](const state::AsyncValue<bool> &value) {
            m_savedSignIn = value;
            Q_EMIT savedSignInChanged();
        },
        state::ListenMode::FireImmediately);
}

SettingsScreenState::~SettingsScreenState()
{
    // The base class would drop this connection only after the members had been destroyed. With no
    // manager set the handle is empty and the call does nothing.
    QObject::disconnect(m_themeConnection);
}

const l10n::AppLocalizations &SettingsScreenState::texts() const
{
    // Looked up on each call instead of being cached, so a getter read after a language change
    // returns the new language.
    return l10n::lookupAppLocalizations(m_locale->shownLanguageCode());
}

// Names are given in the language of the passed texts, not in the language they name. A code other
// than "en" or "kk" gets the Russian name, unknown codes included.
QString SettingsScreenState::languageTitle(const l10n::AppLocalizations &texts, const QString &code)
{
    if (code == QLatin1String("en"))
        return texts.languageNameEnglish();
    if (code == QLatin1String("kk"))
        return texts.languageNameKazakh();
    return texts.languageNameRussian();
}

QString
SettingsScreenState::publishingSwitchSubtitleFor(const l10n::AppLocalizations &texts,
                                                 const state::AsyncValue<std::optional<profile::Profile>> &profile,
                                                 bool toggleable)
{
    return profile.when(
        [&](const std::optional<profile::Profile> &row) {
            // The order of the checks matters. A missing profile wins over everything, then a
            // switch that may change shows its hint whatever the role. Only for a fixed switch
            // does the role count: author and admin together, then author alone, and any remaining
            // profile gets the admin text.
            if (!row)
                return texts.settingsPublishingNoProfile();
            if (toggleable)
                return texts.settingsPublishingSwitchHint();
            if (row->isAuthor && row->isPortalAdmin())
                return texts.settingsPublishingAuthorAndAdmin();
            if (row->isAuthor)
                return texts.settingsPublishingAuthor();
            return texts.settingsPublishingAdmin();
        },
        [&](std::exception_ptr error) { return texts.settingsProfileLoadError(userFacingErrorMessage(error)); },
        [&] { return texts.settingsProfileLoading(); });
}

// ---- language ---------------------------------------------------------------------------------------

QString SettingsScreenState::languageCode() const
{
    return m_locale->shownLanguageCode();
}

QString SettingsScreenState::languageSubtitle() const
{
    const l10n::AppLocalizations &t = texts();
    return t.settingsLanguageSelected(languageTitle(t, languageCode()));
}

QVariantList SettingsScreenState::languageOptions() const
{
    const l10n::AppLocalizations &t = texts();
    const QString current = languageCode();
    QVariantList options;
    // An empty m_pendingCode equals no code, so no option is marked pending while no change is
    // running.
    for (const QString &code : kLanguageOrder)
        options.append(QVariantMap{{QStringLiteral("code"), code},
                                   {QStringLiteral("title"), languageTitle(t, code)},
                                   {QStringLiteral("current"), code == current},
                                   {QStringLiteral("pending"), m_pendingCode == code}});
    return options;
}

void SettingsScreenState::setPending(std::optional<QString> code)
{
    // Emitting only on a real change spares the bound views a needless rebuild of the options
    // list.
    if (m_pendingCode == code)
        return;
    m_pendingCode = std::move(code);
    Q_EMIT languageChanged();
}

void SettingsScreenState::selectLanguage(const QString &code)
{
    // The lambda is not a coroutine itself; it passes copies on to awaitLanguage(). Exceptions
    // rethrown by runSelectLanguage() end in the second function and are logged, not shown.
    async::fireAndForget([self = QPointer<SettingsScreenState>(this), code] { return awaitLanguage(self, code); },
                         [](std::exception_ptr error) { logFailure(QStringLiteral("language not applied"), error); });
}

QCoro::Task<void> SettingsScreenState::runSelectLanguage(QString code)
{
    // The pending code doubles as a lock: a second tap during a running change is dropped, not
    // queued. Choosing the current language or a code outside the list is ignored too, without a
    // message.
    if (m_pendingCode || code == languageCode() || !kLanguageOrder.contains(code))
        co_return;
    QPointer<SettingsScreenState> self(this);
    // Set before the first wait, so that a tap arriving during the profile write already finds the
    // lock.
    setPending(code);
    // The snack bar speaks the language of the moment of the tap.
    const l10n::AppLocalizations &before = texts();
    const QString languageName = languageTitle(before, code);
    // All the possible answers are prepared here, since which one applies is known only after the
    // profile write.
    const QString savedSignedOut = before.settingsLanguageSavedSignedOut();
    const QString saved = before.settingsLanguageSaved(languageName);
    const QString syncFailed = before.settingsLanguageProfileSyncFailed();
    std::optional<QString> pushError;
    try {
        // The screen writes the profile itself: it shows how the write went.
        m_locale->completeOnboardingWithLocale(code, locale::AppLocaleController::ProfileWrite::ByCaller);
        const profile::LocaleProfileSync sync = m_container.read(profile::localeProfileSyncProvider);
        // A returned text means that the profile write failed while the language chosen above
        // stays applied; nothing is rolled back. An exception takes the other way out, through the
        // catch block.
        QCoro::Task<std::optional<QString>> pushing = sync.pushIfSignedIn(code);
        pushError = co_await std::move(pushing);
    } catch (...) {
        // Without this reset the lock would stay set and later language choices would be refused.
        // The screen may have closed during the wait, hence the check.
        if (self)
            self->setPending(std::nullopt);
        // Passed on so that the handler given in selectLanguage() can log it.
        throw;
    }
    if (!self)
        co_return;
    if (pushError)
        Q_EMIT message(syncFailed);
    else
        Q_EMIT message(m_signedIn && m_signedIn() ? saved : savedSignedOut);
    setPending(std::nullopt);
}

// ---- theme ------------------------------------------------------------------------------------------

void SettingsScreenState::setThemeManager(theme::AppThemeManager *manager)
{
    if (manager == m_themeManager)
        return;
    // The old manager has to be disconnected first, or its changes would go on refreshing this
    // screen after the switch. A null manager is accepted and leaves no connection.
    QObject::disconnect(m_themeConnection);
    m_themeManager = manager;
    if (m_themeManager)
        m_themeConnection =
            connect(m_themeManager, &theme::AppThemeManager::changed, this, &SettingsScreenState::themeChanged);
    Q_EMIT themeChanged();
}

QString SettingsScreenState::themeId() const
{
    // The guarded pointer turns null when the manager is destroyed, so the fallback id also
    // applies then, not just before a manager is set.
    return m_themeManager ? m_themeManager->userAppThemeId() : QStringLiteral("brakmoor");
}

QString SettingsScreenState::themeSubtitle() const
{
    return theme::ThemeChoiceL10n::themeChoiceTitle(texts(), themeId());
}

QVariantList SettingsScreenState::themeOptions() const
{
    const l10n::AppLocalizations &t = texts();
    // Read once, so that every option is compared with the same id.
    const QString chosen = themeId();
    QVariantList options;
    for (const theme::VertaAppThemeChoice &choice : theme::vertaAppThemeChoices())
        options.append(
            QVariantMap{{QStringLiteral("id"), choice.themeId},
                        {QStringLiteral("title"), theme::ThemeChoiceL10n::themeChoiceTitle(t, choice.themeId)},
                        {QStringLiteral("subtitle"), theme::ThemeChoiceL10n::themeChoiceSubtitle(t, choice.themeId)},
                        {QStringLiteral("chosen"), choice.themeId == chosen}});
    return options;
}

void SettingsScreenState::selectTheme(const QString &id)
{
    // A failed store is only logged; since the exception leaves runSelectTheme() early, neither
    // the analytics event nor the confirmation is sent.
    async::fireAndForget([self = QPointer<SettingsScreenState>(this), id] { return awaitTheme(self, id); },
                         [](std::exception_ptr error) { logFailure(QStringLiteral("theme not stored"), error); });
}

// Nothing in the body waits. As a coroutine it keeps a thrown exception in its task, which carries
// it to the handler in selectTheme().
QCoro::Task<void> SettingsScreenState::runSelectTheme(QString id)
{
    if (!m_themeManager)
        co_return;
    m_themeManager->setUserAppTheme(id); // a failed write is thrown past the snack bar
    // Read back from the manager so that the event and the message name the theme it now holds,
    // which need not be the requested id.
    const QString chosen = m_themeManager->userAppThemeId();
    // The client may be null; the theme is then applied and confirmed without an event.
    if (const auto client = m_container.read(analytics::analyticsEventsClientProvider))
        client->trackInBackground(QStringLiteral("theme_selected"), QJsonObject{{QStringLiteral("theme_id"), chosen}});
    Q_EMIT message(texts().settingsThemeSelected(theme::ThemeChoiceL10n::themeChoiceTitle(texts(), chosen)));
    co_return;
}

// ---- publishing preferences -------------------------------------------------------------------------

SettingsScreenState::PrefsStatus SettingsScreenState::prefsStatus() const
{
    return m_prefs.when([](const publishing::PublishingPrefs &) { return PrefsStatus::Loaded; },
                        [](std::exception_ptr) { return PrefsStatus::Failed; }, [] { return PrefsStatus::Loading; });
}

QString SettingsScreenState::prefsError() const
{
    // The error is read only in the failed state; otherwise the text is empty.
    return prefsStatus() == PrefsStatus::Failed ? userFacingErrorMessage(m_prefs.error()) : QString();
}

bool SettingsScreenState::reminderBanner() const
{
    // Shows as off while there is no value, so off alone does not mean the member switched it off;
    // prefsStatus() tells the difference.
    return m_prefs.hasValue() && m_prefs.value().newsReminderBannerEnabled;
}

bool SettingsScreenState::notificationSound() const
{
    return m_prefs.hasValue() && m_prefs.value().newsNotificationSoundEnabled;
}

bool SettingsScreenState::publishingSwitchChecked() const
{
    // When the rights do not let the member hide the entries, the switch shows as on whatever is
    // stored: a stored false still reads as true here.
    if (!m_rights->menuItemsToggleable())
        return true;
    return m_prefs.hasValue() && m_prefs.value().showPublishingMenuItems;
}

QString SettingsScreenState::publishingSwitchSubtitle() const
{
    return publishingSwitchSubtitleFor(texts(), m_profile, m_rights->menuItemsToggleable());
}

void SettingsScreenState::setReminderBanner(bool on)
{
    // Captures the controller, not this object. Nothing is set locally either: reminderBanner()
    // keeps returning the old value until the preferences listener delivers a new one.
    async::fireAndForget(
        [controller = m_container.notifier(publishing::publishingPrefsControllerProvider), on] {
            return writeSwitch(controller, &publishing::PublishingPrefsController::setNewsReminderBannerEnabled, on);
        },
        [](std::exception_ptr error) { logFailure(QStringLiteral("switch not stored"), error); });
}

void SettingsScreenState::setNotificationSound(bool on)
{
    // Follows the same path as the banner switch, with a different setter.
    async::fireAndForget(
        [controller = m_container.notifier(publishing::publishingPrefsControllerProvider), on] {
            return writeSwitch(controller, &publishing::PublishingPrefsController::setNewsNotificationSoundEnabled, on);
        },
        [](std::exception_ptr error) { logFailure(QStringLiteral("switch not stored"), error); });
}

void SettingsScreenState::setShowPublishingMenuItems(bool on)
{
    // The view can disable the switch through publishingSwitchEnabled, but this method can be
    // invoked from QML regardless, so the right is checked again before anything is written.
    if (!m_rights->menuItemsToggleable())
        return;
    async::fireAndForget(
        [controller = m_container.notifier(publishing::publishingPrefsControllerProvider), on] {
            return writeSwitch(controller, &publishing::PublishingPrefsController::setShowPublishingMenuItems, on);
        },
        [](std::exception_ptr error) { logFailure(QStringLiteral("switch not stored"), error); });
}

// ---- the other rows ---------------------------------------------------------------------------------

bool SettingsScreenState::adminRowShown() const
{
    const std::optional<profile::Profile> row = loadedProfile(m_profile);
    // The first test covers a profile that is absent, still loading or failed; reading the role
    // without it would dereference an empty optional.
    return row && row->isPortalAdmin();
}

bool SettingsScreenState::savedSignInRowShown() const
{
    // Loading and failure hide the row, so it appears only once stored data is confirmed.
    return m_savedSignIn.when([](bool stored) { return stored; }, [](std::exception_ptr) { return false; },
                              [] { return false; });
}

QString SettingsScreenState::releaseCheckSubtitle() const
{
    // Shows the host alone, without scheme, port or path. An address lacking a scheme is parsed as
    // a path, which leaves the host empty.
    return QStringLiteral("Сравнение с версией на ") + QUrl(m_portalBaseUrl).host();
}

void SettingsScreenState::checkForUpdate()
{
    // Not awaited: the check shows its dialog by itself, or nothing.
    m_container.read(app_update::appReleaseUpdateProvider)->checkAndPromptInBackground(true);
}

void SettingsScreenState::clearSavedSignIn()
{
    async::fireAndForget(
        [self = QPointer<SettingsScreenState>(this)] { return awaitClear(self); },
        [](std::exception_ptr error) { logFailure(QStringLiteral("saved sign-in not deleted"), error); });
}

// If the deletion throws, the steps after it are skipped: the flag is not refreshed, no
// confirmation is sent, and the handler in clearSavedSignIn() logs the error.
QCoro::Task<void> SettingsScreenState::runClearSavedSignIn()
{
    QPointer<SettingsScreenState> self(this);
    const auth::OfflineCredentialsStore store = m_container.read(auth::offlineCredentialsStoreProvider);
    // m_container is reached through this object, which may be gone after the wait, so the
    // container gets its own guarded pointer beforehand.
    QPointer<state::ProviderContainer> container(&m_container);
    QCoro::Task<void> clearing = store.clear();
    co_await std::move(clearing);
    // Comes after the deletion, since an earlier refresh could still find the old data. It does
    // not depend on the screen, so the flag is renewed even if the member has left.
    if (container)
        container->invalidate(auth::hasOfflineStoredCredentialsProvider);
    // Only the message needs the screen. It goes through the guarded pointer, and its text is
    // looked up now, in the language shown after the deletion.
    if (self)
        Q_EMIT self->message(self->texts().settingsSavedSignInCleared());
}

void SettingsScreenState::open(const QString &location)
{
    Q_EMIT pushLocation(location);
}

} // namespace verta::settings
