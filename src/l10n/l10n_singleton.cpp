/*
 * Serves interface texts in the current language to both C++ and QML through one shared object. It
 * holds a pointer to the table for the language the locale controller shows, and the text methods
 * simply forward to that table. When the controller reports a change, refresh() looks the table up
 * again, moves the pointer if it differs and then emits changed(). Listeners must read their texts
 * again at that point, because strings already handed out keep the old language.
 */
#include "l10n/l10n_singleton.h"

#include "core/locale/app_locale_controller.h"
#include "l10n/app_localizations.h"
#include "presentation/theme/theme_choice_l10n.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace verta::l10n {

// Takes the address of the table that the lookup returns by reference, so m_current is set from
// the start and the forwarders use it without a null check. The table must outlive this object.
// The lookup reads the parameter and not m_controller, so it doesn't depend on the order in which
// the members are declared.
L10n::L10n(locale::AppLocaleController &controller)
    : m_controller(controller), m_current(&lookupAppLocalizations(controller.shownLanguageCode()))
{
    // Made in the constructor body, after m_current has its first value, so refresh() has a table
    // to compare with. Passing this as the receiver lets Qt drop the connection if the object is
    // destroyed.
    connect(&m_controller, &locale::AppLocaleController::changed, this, &L10n::refresh);
}

// C++ code and create() both come through here, which gives them the same object and so the same
// language.
L10n *L10n::instance()
{
    // A function-level static is initialised once, on the first call, even if threads race for it.
    // Nothing here deletes the object, so it isn't destroyed among other statics at exit. The
    // controller's own instance is obtained first, as the constructor needs it.
    static L10n *const object = new L10n(locale::AppLocaleController::instance());
    return object;
}

// The factory form that the QML engine calls for a singleton type. Both engine arguments are
// ignored because the object doesn't belong to one engine.
L10n *L10n::create(QQmlEngine *, QJSEngine *)
{
    L10n *object = instance();
    // Marks the object as owned by C++. Otherwise the engine could delete it on shutdown, leaving
    // instance() with a dangling pointer.
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

// Runs on the controller's changed signal and reads the language code again itself, so the signal
// needs to carry nothing.
void L10n::refresh()
{
    const AppLocalizations *next = &lookupAppLocalizations(m_controller.shownLanguageCode());
    // Compares addresses, not codes, which relies on the lookup returning the same object for the
    // same language. If the controller signals while Russian stays Russian, the pointers match and
    // listeners aren't disturbed.
    if (next == m_current)
        return;
    // The pointer moves before the signal goes out. In the reverse order, a directly connected
    // listener would read its texts from the old table and get no second notice.
    m_current = next;
    Q_EMIT changed();
}

// Asks the table and not the controller, so the answer fits the texts being served, even in the
// moment between a controller change and refresh().
QString L10n::localeName() const { return m_current->localeName(); }

// Resolves a theme id to a title in the current language. The table is passed along as an
// argument, so the helper has no need to know which language is active.
QString L10n::themeChoiceTitle(const QString &themeId) const
{
    return theme::ThemeChoiceL10n::themeChoiceTitle(*m_current, themeId);
}

// Counterpart of themeChoiceTitle() for the descriptive line, with the same id and the same table.
QString L10n::themeChoiceSubtitle(const QString &themeId) const
{
    return theme::ThemeChoiceL10n::themeChoiceSubtitle(*m_current, themeId);
}

// From here on, the methods forward by virtual call to the table that m_current points to at that
// moment. Nothing is cached, so a call made after refresh() has switched tables gives the new
// language at once.
QString L10n::appTitle() const { return m_current->appTitle(); }
QString L10n::localeOnboardingTitle() const { return m_current->localeOnboardingTitle(); }
QString L10n::localeOnboardingHint() const { return m_current->localeOnboardingHint(); }
QString L10n::localeOnboardingContinue() const { return m_current->localeOnboardingContinue(); }
QString L10n::homeTileEvents() const { return m_current->homeTileEvents(); }
QString L10n::homeTileNews() const { return m_current->homeTileNews(); }
QString L10n::homeTilePublish() const { return m_current->homeTilePublish(); }
QString L10n::homeTileShop() const { return m_current->homeTileShop(); }
QString L10n::homeTileCabinet() const { return m_current->homeTileCabinet(); }
QString L10n::homeTileAdmin() const { return m_current->homeTileAdmin(); }
QString L10n::homeTileSettings() const { return m_current->homeTileSettings(); }
QString L10n::homeTileChat() const { return m_current->homeTileChat(); }
QString L10n::homeTitle() const { return m_current->homeTitle(); }
QString L10n::homeDrawerDescription() const { return m_current->homeDrawerDescription(); }
QString L10n::homeSignOut() const { return m_current->homeSignOut(); }
QString L10n::homeChooseSection() const { return m_current->homeChooseSection(); }
// Arguments pass through untouched; how they are placed in the sentence is decided by the table.
QString L10n::homePendingRegistrationError(const QString &errorText) const { return m_current->homePendingRegistrationError(errorText); }
QString L10n::homeSignOutError(const QString &errorText) const { return m_current->homeSignOutError(errorText); }
QString L10n::settingsAbout() const { return m_current->settingsAbout(); }
QString L10n::settingsAboutSubtitle() const { return m_current->settingsAboutSubtitle(); }
QString L10n::settingsAdminSubtitle() const { return m_current->settingsAdminSubtitle(); }
QString L10n::settingsLanguageSavedSignedOut() const { return m_current->settingsLanguageSavedSignedOut(); }
QString L10n::settingsLanguageSaved(const QString &languageName) const { return m_current->settingsLanguageSaved(languageName); }
QString L10n::settingsLanguageProfileSyncFailed() const { return m_current->settingsLanguageProfileSyncFailed(); }
QString L10n::languageNameEnglish() const { return m_current->languageNameEnglish(); }
QString L10n::languageNameRussian() const { return m_current->languageNameRussian(); }
QString L10n::languageNameKazakh() const { return m_current->languageNameKazakh(); }
QString L10n::settingsLanguageTitle() const { return m_current->settingsLanguageTitle(); }
QString L10n::settingsLanguageSelected(const QString &languageName) const { return m_current->settingsLanguageSelected(languageName); }
QString L10n::settingsAppearanceTitle() const { return m_current->settingsAppearanceTitle(); }
QString L10n::settingsThemeSelected(const QString &themeTitle) const { return m_current->settingsThemeSelected(themeTitle); }
QString L10n::settingsClearSavedSignIn() const { return m_current->settingsClearSavedSignIn(); }
QString L10n::settingsClearSavedSignInSubtitle() const { return m_current->settingsClearSavedSignInSubtitle(); }
QString L10n::settingsSavedSignInCleared() const { return m_current->settingsSavedSignInCleared(); }
QString L10n::commonLoading() const { return m_current->commonLoading(); }
QString L10n::settingsNewsSubtitle() const { return m_current->settingsNewsSubtitle(); }
QString L10n::settingsNewsBannerTitle() const { return m_current->settingsNewsBannerTitle(); }
QString L10n::settingsNewsBannerSubtitle() const { return m_current->settingsNewsBannerSubtitle(); }
QString L10n::settingsNewsSoundTitle() const { return m_current->settingsNewsSoundTitle(); }
QString L10n::settingsNewsSoundSubtitle() const { return m_current->settingsNewsSoundSubtitle(); }
QString L10n::settingsAuthorPublishingTitle() const { return m_current->settingsAuthorPublishingTitle(); }
QString L10n::settingsAuthorPublishingSubtitle() const { return m_current->settingsAuthorPublishingSubtitle(); }
QString L10n::settingsPublishingMenuItemsSwitch() const { return m_current->settingsPublishingMenuItemsSwitch(); }
QString L10n::settingsPublishingNoProfile() const { return m_current->settingsPublishingNoProfile(); }
QString L10n::settingsPublishingSwitchHint() const { return m_current->settingsPublishingSwitchHint(); }
QString L10n::settingsPublishingAuthorAndAdmin() const { return m_current->settingsPublishingAuthorAndAdmin(); }
QString L10n::settingsPublishingAuthor() const { return m_current->settingsPublishingAuthor(); }
QString L10n::settingsPublishingAdmin() const { return m_current->settingsPublishingAdmin(); }
QString L10n::settingsProfileLoadError(const QString &errorText) const { return m_current->settingsProfileLoadError(errorText); }
QString L10n::settingsProfileLoading() const { return m_current->settingsProfileLoading(); }
QString L10n::statsEcosystem() const { return m_current->statsEcosystem(); }
QString L10n::statsRegistered() const { return m_current->statsRegistered(); }
QString L10n::statsEventApplications() const { return m_current->statsEventApplications(); }
QString L10n::statsNewsViews() const { return m_current->statsNewsViews(); }
QString L10n::profileFieldNotSpecified() const { return m_current->profileFieldNotSpecified(); }
QString L10n::chatGeneral() const { return m_current->chatGeneral(); }
QString L10n::callVideo() const { return m_current->callVideo(); }
QString L10n::callAction() const { return m_current->callAction(); }
QString L10n::chatMessageHint() const { return m_current->chatMessageHint(); }
QString L10n::chatUnavailable() const { return m_current->chatUnavailable(); }
QString L10n::meetingSeat() const { return m_current->meetingSeat(); }
// The code goes on as a number, since the tables differ in the words around it: "HTTP 503" in
// Kazakh, "ошибка 503" in Russian.
QString L10n::meetingRoomsLoadError(int statusCode) const { return m_current->meetingRoomsLoadError(statusCode); }
QString L10n::meetingSiteNotConfigured() const { return m_current->meetingSiteNotConfigured(); }
QString L10n::meetingVideo() const { return m_current->meetingVideo(); }
QString L10n::meetingYouAreOrganizer() const { return m_current->meetingYouAreOrganizer(); }
QString L10n::meetingSession() const { return m_current->meetingSession(); }
QString L10n::inviteUserTitle() const { return m_current->inviteUserTitle(); }
QString L10n::callConnecting() const { return m_current->callConnecting(); }
QString L10n::meetingRoomsTitle() const { return m_current->meetingRoomsTitle(); }
QString L10n::meetingRoomsSubtitle() const { return m_current->meetingRoomsSubtitle(); }
QString L10n::meetingRoomsEmpty() const { return m_current->meetingRoomsEmpty(); }
// Word order is left to the table as well: 8 becomes "8 адамға дейін" in Kazakh and "До 8 человек"
// in Russian.
QString L10n::meetingRoomCapacity(int seatCount) const { return m_current->meetingRoomCapacity(seatCount); }
QString L10n::meetingRoomBook() const { return m_current->meetingRoomBook(); }
QString L10n::callVoiceTitle() const { return m_current->callVoiceTitle(); }
QString L10n::callEnd() const { return m_current->callEnd(); }
QString L10n::contactsTitle() const { return m_current->contactsTitle(); }
QString L10n::contactsEmpty() const { return m_current->contactsEmpty(); }
QString L10n::contactsNotCallable() const { return m_current->contactsNotCallable(); }
QString L10n::callPickUserTitle() const { return m_current->callPickUserTitle(); }
QString L10n::incomingCallTitle() const { return m_current->incomingCallTitle(); }
QString L10n::incomingCallQuestion() const { return m_current->incomingCallQuestion(); }
QString L10n::incomingCallAccept() const { return m_current->incomingCallAccept(); }
QString L10n::incomingCallDecline() const { return m_current->incomingCallDecline(); }
// These give direct access to the theme texts by name. Code that only has a theme id uses
// themeChoiceTitle() and themeChoiceSubtitle() above.
QString L10n::themeChoiceBrakmoorTitle() const { return m_current->themeChoiceBrakmoorTitle(); }
QString L10n::themeChoiceBrakmoorSubtitle() const { return m_current->themeChoiceBrakmoorSubtitle(); }
QString L10n::themeChoiceOstrevanTitle() const { return m_current->themeChoiceOstrevanTitle(); }
QString L10n::themeChoiceOstrevanSubtitle() const { return m_current->themeChoiceOstrevanSubtitle(); }
QString L10n::themeChoicePallumetTitle() const { return m_current->themeChoicePallumetTitle(); }
QString L10n::themeChoicePallumetSubtitle() const { return m_current->themeChoicePallumetSubtitle(); }
QString L10n::themeChoiceUlvenarTitle() const { return m_current->themeChoiceUlvenarTitle(); }
QString L10n::themeChoiceUlvenarSubtitle() const { return m_current->themeChoiceUlvenarSubtitle(); }
QString L10n::themeChoiceNerrowinTitle() const { return m_current->themeChoiceNerrowinTitle(); }
QString L10n::themeChoiceNerrowinSubtitle() const { return m_current->themeChoiceNerrowinSubtitle(); }
QString L10n::themeChoiceEssardinTitle() const { return m_current->themeChoiceEssardinTitle(); }
QString L10n::themeChoiceEssardinSubtitle() const { return m_current->themeChoiceEssardinSubtitle(); }
QString L10n::themeChoiceZobrennaTitle() const { return m_current->themeChoiceZobrennaTitle(); }
QString L10n::themeChoiceZobrennaSubtitle() const { return m_current->themeChoiceZobrennaSubtitle(); }
QString L10n::themeChoiceIldrasseTitle() const { return m_current->themeChoiceIldrasseTitle(); }
QString L10n::themeChoiceIldrasseSubtitle() const { return m_current->themeChoiceIldrasseSubtitle(); }

} // namespace verta::l10n
