/*
 * Declares the Kazakh table of interface texts as a final subclass of AppLocalizations. The class
 * adds no data members, so after construction there is nothing to change and one object can serve
 * any number of callers. Callers are meant to hold it as an AppLocalizations and reach the texts
 * by virtual call, which is how L10n can switch language by changing one pointer. The declarations
 * follow the same order as the definitions, grouped by screen.
 */
#pragma once

#include "l10n/app_localizations.h"

namespace verta::l10n {

// The Kazakh texts of the interface.
class AppLocalizationsKk final : public AppLocalizations {
public:
    // The string given to the base class is the language code for Kazakh. It is the only value
    // this class passes up, and it must stay in step with the code under which the table is looked
    // up.
    AppLocalizationsKk() : AppLocalizations(QStringLiteral("kk")) {}

    // Marking the methods override makes the compiler reject a name, parameter list or const that
    // doesn't match a virtual method of the base. Without it, a misspelt declaration would become
    // a new method and L10n's call through the base would not reach it.
    QString appTitle() const override;
    QString localeOnboardingTitle() const override;
    QString localeOnboardingHint() const override;
    QString localeOnboardingContinue() const override;
    QString homeTileEvents() const override;
    QString homeTileNews() const override;
    QString homeTilePublish() const override;
    QString homeTileShop() const override;
    QString homeTileCabinet() const override;
    QString homeTileAdmin() const override;
    QString homeTileSettings() const override;
    QString homeTileChat() const override;
    QString homeTitle() const override;
    QString homeDrawerDescription() const override;
    QString homeSignOut() const override;
    QString homeChooseSection() const override;
    // The detail is taken by const reference and joined into a new string, so the result doesn't
    // depend on the argument staying alive.
    QString homePendingRegistrationError(const QString &errorText) const override;
    QString homeSignOutError(const QString &errorText) const override;
    QString settingsAbout() const override;
    QString settingsAboutSubtitle() const override;
    QString settingsAdminSubtitle() const override;
    QString settingsLanguageSavedSignedOut() const override;
    // Expects a display name, such as the result of languageNameKazakh(), and not a code such as
    // "kk".
    QString settingsLanguageSaved(const QString &languageName) const override;
    QString settingsLanguageProfileSyncFailed() const override;
    // The three language names are written for a Kazakh reader, so they describe the languages in
    // Kazakh and not in the language named.
    QString languageNameEnglish() const override;
    QString languageNameRussian() const override;
    QString languageNameKazakh() const override;
    QString settingsLanguageTitle() const override;
    QString settingsLanguageSelected(const QString &languageName) const override;
    QString settingsAppearanceTitle() const override;
    QString settingsThemeSelected(const QString &themeTitle) const override;
    QString settingsClearSavedSignIn() const override;
    QString settingsClearSavedSignInSubtitle() const override;
    QString settingsSavedSignInCleared() const override;
    QString commonLoading() const override;
    QString settingsNewsSubtitle() const override;
    QString settingsNewsBannerTitle() const override;
    QString settingsNewsBannerSubtitle() const override;
    QString settingsNewsSoundTitle() const override;
    QString settingsNewsSoundSubtitle() const override;
    QString settingsAuthorPublishingTitle() const override;
    QString settingsAuthorPublishingSubtitle() const override;
    QString settingsPublishingMenuItemsSwitch() const override;
    QString settingsPublishingNoProfile() const override;
    QString settingsPublishingSwitchHint() const override;
    // This text and the next two are alternatives for one place: both roles, author only,
    // administrator only. The class knows nothing about the user, so the caller has to pick.
    QString settingsPublishingAuthorAndAdmin() const override;
    QString settingsPublishingAuthor() const override;
    QString settingsPublishingAdmin() const override;
    QString settingsProfileLoadError(const QString &errorText) const override;
    QString settingsProfileLoading() const override;
    QString statsEcosystem() const override;
    QString statsRegistered() const override;
    QString statsEventApplications() const override;
    QString statsNewsViews() const override;
    QString profileFieldNotSpecified() const override;
    QString chatGeneral() const override;
    QString callVideo() const override;
    QString callAction() const override;
    QString chatMessageHint() const override;
    QString chatUnavailable() const override;
    QString meetingSeat() const override;
    // Takes the bare status code, because the wording around it, brackets included, belongs to the
    // table.
    QString meetingRoomsLoadError(int statusCode) const override;
    QString meetingSiteNotConfigured() const override;
    QString meetingVideo() const override;
    QString meetingYouAreOrganizer() const override;
    QString meetingSession() const override;
    QString inviteUserTitle() const override;
    QString callConnecting() const override;
    QString meetingRoomsTitle() const override;
    QString meetingRoomsSubtitle() const override;
    QString meetingRoomsEmpty() const override;
    // Passing the number instead of a finished phrase lets each language choose the word order:
    // Kazakh puts it first, Russian in the middle.
    QString meetingRoomCapacity(int seatCount) const override;
    QString meetingRoomBook() const override;
    QString callVoiceTitle() const override;
    QString callEnd() const override;
    QString contactsTitle() const override;
    QString contactsEmpty() const override;
    QString contactsNotCallable() const override;
    QString callPickUserTitle() const override;
    QString incomingCallTitle() const override;
    QString incomingCallQuestion() const override;
    QString incomingCallAccept() const override;
    QString incomingCallDecline() const override;
    // The theme texts come in title and subtitle pairs, and L10n can also pick one by theme id
    // through ThemeChoiceL10n.
    QString themeChoiceBrakmoorTitle() const override;
    QString themeChoiceBrakmoorSubtitle() const override;
    QString themeChoiceOstrevanTitle() const override;
    QString themeChoiceOstrevanSubtitle() const override;
    QString themeChoicePallumetTitle() const override;
    QString themeChoicePallumetSubtitle() const override;
    QString themeChoiceUlvenarTitle() const override;
    QString themeChoiceUlvenarSubtitle() const override;
    QString themeChoiceNerrowinTitle() const override;
    QString themeChoiceNerrowinSubtitle() const override;
    QString themeChoiceEssardinTitle() const override;
    QString themeChoiceEssardinSubtitle() const override;
    QString themeChoiceZobrennaTitle() const override;
    QString themeChoiceZobrennaSubtitle() const override;
    QString themeChoiceIldrasseTitle() const override;
    QString themeChoiceIldrasseSubtitle() const override;
};

} // namespace verta::l10n
