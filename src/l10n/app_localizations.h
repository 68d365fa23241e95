/*
 * Sets the contract between the interface and its translations: callers ask
 * lookupAppLocalizations() for a locale and read texts through the abstract base, without knowing
 * which language answers. The texts come from virtual calls, while the locale name is kept in the
 * base. Texts are returned by value, so they stay usable on their own; a caller that shows them
 * must ask again after the language changes, because nothing here signals a change.
 */
#pragma once

#include <QString>

namespace verta::l10n {

// The localised texts of the interface. Each subclass answers every getter in its language; the
// subclasses differ only in the texts. A getter with an inserted value takes that value as its one
// argument and inserts it unchanged. Texts not delivered here are Russian in every language.
class AppLocalizations {
public:
    // Virtual, so that deleting a subclass through a base pointer runs the whole destructor.
    virtual ~AppLocalizations() = default;
    // Callers share the instances by reference, so a copy is never needed. Assignment through two
    // base references would be worse than useless: it would replace the locale name while the
    // texts stayed in the old language. Declaring these also removes the implicit moves.
    AppLocalizations(const AppLocalizations &) = delete;
    AppLocalizations &operator=(const AppLocalizations &) = delete;

    // "ru", "kk" or "en".
    const QString &localeName() const { return m_localeName; }
    // The getters from here on are pure virtual: a new one must be answered in each language class
    // before that class can be instantiated, so a forgotten translation stops the build and does
    // not show up as an empty text.
    virtual QString appTitle() const = 0;
    virtual QString localeOnboardingTitle() const = 0;
    virtual QString localeOnboardingHint() const = 0;
    virtual QString localeOnboardingContinue() const = 0;
    virtual QString homeTileEvents() const = 0;
    virtual QString homeTileNews() const = 0;
    virtual QString homeTilePublish() const = 0;
    virtual QString homeTileShop() const = 0;
    virtual QString homeTileCabinet() const = 0;
    virtual QString homeTileAdmin() const = 0;
    virtual QString homeTileSettings() const = 0;
    virtual QString homeTileChat() const = 0;
    virtual QString homeTitle() const = 0;
    virtual QString homeDrawerDescription() const = 0;
    virtual QString homeSignOut() const = 0;
    virtual QString homeChooseSection() const = 0;
    // The error text is shown as it comes, in whatever language it has, so the caller should pass
    // wording meant for the user.
    virtual QString homePendingRegistrationError(const QString &errorText) const = 0;
    virtual QString homeSignOutError(const QString &errorText) const = 0;
    virtual QString settingsAbout() const = 0;
    virtual QString settingsAboutSubtitle() const = 0;
    virtual QString settingsAdminSubtitle() const = 0;
    // This text and the next two are the outcomes of choosing a language: kept on the device while
    // signed out, saved, and applied on the device with the profile perhaps not updated.
    virtual QString settingsLanguageSavedSignedOut() const = 0;
    virtual QString settingsLanguageSaved(const QString &languageName) const = 0;
    virtual QString settingsLanguageProfileSyncFailed() const = 0;
    // The three names are given in the interface's language, not each in its own: the English
    // class answers "Russian" for languageNameRussian(). They fit the languageName argument of the
    // settings texts.
    virtual QString languageNameEnglish() const = 0;
    virtual QString languageNameRussian() const = 0;
    virtual QString languageNameKazakh() const = 0;
    virtual QString settingsLanguageTitle() const = 0;
    virtual QString settingsLanguageSelected(const QString &languageName) const = 0;
    virtual QString settingsAppearanceTitle() const = 0;
    // Takes a theme's title, such as one of the themeChoice titles below, and not its subtitle.
    virtual QString settingsThemeSelected(const QString &themeTitle) const = 0;
    virtual QString settingsClearSavedSignIn() const = 0;
    virtual QString settingsClearSavedSignInSubtitle() const = 0;
    virtual QString settingsSavedSignInCleared() const = 0;
    virtual QString commonLoading() const = 0;
    virtual QString settingsNewsSubtitle() const = 0;
    virtual QString settingsNewsBannerTitle() const = 0;
    virtual QString settingsNewsBannerSubtitle() const = 0;
    virtual QString settingsNewsSoundTitle() const = 0;
    virtual QString settingsNewsSoundSubtitle() const = 0;
    virtual QString settingsAuthorPublishingTitle() const = 0;
    virtual QString settingsAuthorPublishingSubtitle() const = 0;
    virtual QString settingsPublishingMenuItemsSwitch() const = 0;
    // This text and the next four belong to different states of the publishing switch. In English,
    // only the switch hint speaks of turning the items off; the author and admin texts say that
    // creating is always available.
    virtual QString settingsPublishingNoProfile() const = 0;
    virtual QString settingsPublishingSwitchHint() const = 0;
    virtual QString settingsPublishingAuthorAndAdmin() const = 0;
    virtual QString settingsPublishingAuthor() const = 0;
    virtual QString settingsPublishingAdmin() const = 0;
    virtual QString settingsProfileLoadError(const QString &errorText) const = 0;
    virtual QString settingsProfileLoading() const = 0;
    virtual QString statsEcosystem() const = 0;
    virtual QString statsRegistered() const = 0;
    virtual QString statsEventApplications() const = 0;
    virtual QString statsNewsViews() const = 0;
    virtual QString profileFieldNotSpecified() const = 0;
    virtual QString chatGeneral() const = 0;
    virtual QString callVideo() const = 0;
    virtual QString callAction() const = 0;
    virtual QString chatMessageHint() const = 0;
    virtual QString chatUnavailable() const = 0;
    virtual QString meetingSeat() const = 0;
    // Takes the number itself, so each language decides where it stands in the sentence. In
    // English, 503 appears as "(HTTP 503)".
    virtual QString meetingRoomsLoadError(int statusCode) const = 0;
    virtual QString meetingSiteNotConfigured() const = 0;
    virtual QString meetingVideo() const = 0;
    virtual QString meetingYouAreOrganizer() const = 0;
    virtual QString meetingSession() const = 0;
    virtual QString inviteUserTitle() const = 0;
    virtual QString callConnecting() const = 0;
    virtual QString meetingRoomsTitle() const = 0;
    virtual QString meetingRoomsSubtitle() const = 0;
    virtual QString meetingRoomsEmpty() const = 0;
    // The number is passed raw, so the words around it, and any agreement with it, are the
    // language class's task. In English, 8 gives "Up to 8 people".
    virtual QString meetingRoomCapacity(int seatCount) const = 0;
    virtual QString meetingRoomBook() const = 0;
    virtual QString callVoiceTitle() const = 0;
    virtual QString callEnd() const = 0;
    virtual QString contactsTitle() const = 0;
    virtual QString contactsEmpty() const = 0;
    virtual QString contactsNotCallable() const = 0;
    virtual QString callPickUserTitle() const = 0;
    virtual QString incomingCallTitle() const = 0;
    virtual QString incomingCallQuestion() const = 0;
    virtual QString incomingCallAccept() const = 0;
    virtual QString incomingCallDecline() const = 0;
    // From here to the last getter the themes come in pairs, a title followed by a subtitle. A new
    // theme needs both, in each language.
    virtual QString themeChoiceBrakmoorTitle() const = 0;
    virtual QString themeChoiceBrakmoorSubtitle() const = 0;
    virtual QString themeChoiceOstrevanTitle() const = 0;
    virtual QString themeChoiceOstrevanSubtitle() const = 0;
    virtual QString themeChoicePallumetTitle() const = 0;
    virtual QString themeChoicePallumetSubtitle() const = 0;
    virtual QString themeChoiceUlvenarTitle() const = 0;
    virtual QString themeChoiceUlvenarSubtitle() const = 0;
    virtual QString themeChoiceNerrowinTitle() const = 0;
    virtual QString themeChoiceNerrowinSubtitle() const = 0;
    virtual QString themeChoiceEssardinTitle() const = 0;
    virtual QString themeChoiceEssardinSubtitle() const = 0;
    virtual QString themeChoiceZobrennaTitle() const = 0;
    virtual QString themeChoiceZobrennaSubtitle() const = 0;
    virtual QString themeChoiceIldrasseTitle() const = 0;
    virtual QString themeChoiceIldrasseSubtitle() const = 0;

protected:
    // Protected, since the base is built only as part of a language class. The name is taken by
    // value and moved, so a temporary costs no copy of its text.
    explicit AppLocalizations(QString localeName) : m_localeName(std::move(localeName)) {}

private:
    // Has no setter, so it keeps the value given at construction. localeName() returns a reference
    // to it, valid as long as the object lives.
    QString m_localeName;
};

// The localisation of a locale whose canonical language code is "en", "kk" or "ru" (a bare code or a
// locale name such as "kk_KZ"). Any other locale is a programming error: throws
// std::invalid_argument naming it. The instances live for the whole process.
const AppLocalizations &lookupAppLocalizations(const QString &locale);

} // namespace verta::l10n
