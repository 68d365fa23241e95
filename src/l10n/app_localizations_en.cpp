/*
 * Answers the interface's texts in English. Most getters return a fixed literal and read no state,
 * so they give the same answer at each call and in any order. The few with an argument join it to
 * fixed pieces with +, and not through a placeholder, so a "%1" inside an error text is shown
 * literally. Spaces beside an inserted value are part of the literals and must survive an edit.
 */
#include "l10n/app_localizations_en.h"

namespace verta::l10n {

// QStringLiteral builds the string data at compile time, so returning a text by value here
// allocates nothing.
QString AppLocalizationsEn::appTitle() const
{
    return QStringLiteral("Verta");
}

QString AppLocalizationsEn::localeOnboardingTitle() const
{
    return QStringLiteral("Choose interface language");
}

QString AppLocalizationsEn::localeOnboardingHint() const
{
    // Names the place by the word that homeTileSettings() returns; renaming that tile means
    // changing this sentence too.
    return QStringLiteral("You can change this later in Settings.");
}

QString AppLocalizationsEn::localeOnboardingContinue() const
{
    return QStringLiteral("Continue");
}

QString AppLocalizationsEn::homeTileEvents() const
{
    return QStringLiteral("Events");
}

QString AppLocalizationsEn::homeTileNews() const
{
    return QStringLiteral("News");
}

QString AppLocalizationsEn::homeTilePublish() const
{
    return QStringLiteral("Publishing");
}

QString AppLocalizationsEn::homeTileShop() const
{
    return QStringLiteral("Shop");
}

QString AppLocalizationsEn::homeTileCabinet() const
{
    // The wording differs from the getter's name: the section is called a personal account in
    // homeDrawerDescription() as well, and the two should agree.
    return QStringLiteral("Personal account");
}

QString AppLocalizationsEn::homeTileAdmin() const
{
    // Names a mode, not a person, unlike the "portal admin" of the publishing texts.
    return QStringLiteral("Administrator mode");
}

QString AppLocalizationsEn::homeTileSettings() const
{
    return QStringLiteral("Settings");
}

QString AppLocalizationsEn::homeTileChat() const
{
    // A proper name and not a word for chat; the common room has its own text in chatGeneral().
    return QStringLiteral("Lirrel-M");
}

QString AppLocalizationsEn::homeTitle() const
{
    return QStringLiteral("Home");
}

QString AppLocalizationsEn::homeDrawerDescription() const
{
    // The application names are part of the sentence, so a change in the set of applications has
    // to be made here by hand. The dash is not ASCII: the source must be read as UTF-8.
    return QStringLiteral("Unified client for the ecosystem: events, news, personal account and portal applications — Brakmoor, DravonRace, Ulvenar.");
}

QString AppLocalizationsEn::homeSignOut() const
{
    return QStringLiteral("Sign out");
}

QString AppLocalizationsEn::homeChooseSection() const
{
    return QStringLiteral("Choose a section");
}

QString AppLocalizationsEn::homePendingRegistrationError(const QString &errorText) const
{
    // With errorText "timeout" the result is "Could not save application: timeout". An empty
    // errorText leaves the label with its colon and trailing space.
    return QStringLiteral("Could not save application: ") + errorText;
}

QString AppLocalizationsEn::homeSignOutError(const QString &errorText) const
{
    // Joined in the same way, the reason last, so a long error text does not push the label out of
    // sight.
    return QStringLiteral("Sign-out error: ") + errorText;
}

QString AppLocalizationsEn::settingsAbout() const
{
    return QStringLiteral("About the app");
}

QString AppLocalizationsEn::settingsAboutSubtitle() const
{
    return QStringLiteral("Version, manifest, push and media");
}

QString AppLocalizationsEn::settingsAdminSubtitle() const
{
    return QStringLiteral("Applications, content and roles via API / site");
}

QString AppLocalizationsEn::settingsLanguageSavedSignedOut() const
{
    // Tells the user two things: the choice already holds on this device, and signing in is what
    // brings it to the profile.
    return QStringLiteral("Language saved on this device. Sign in to sync with your profile.");
}

QString AppLocalizationsEn::settingsLanguageSaved(const QString &languageName) const
{
    // The name should come from the languageName getters of this same class, so the sentence stays
    // in one language: languageNameKazakh() gives "Language saved: Kazakh".
    return QStringLiteral("Language saved: ") + languageName;
}

QString AppLocalizationsEn::settingsLanguageProfileSyncFailed() const
{
    // Worded as a partial success, since the language is in force even though the profile may not
    // have it; it should not read as a failure of the choice.
    return QStringLiteral("Language applied on this device. Saving to profile may not sync across devices.");
}

QString AppLocalizationsEn::languageNameEnglish() const
{
    // The languages are named in English here, this one included, so a list built from the three
    // names reads in one language.
    return QStringLiteral("English");
}

QString AppLocalizationsEn::languageNameRussian() const
{
    return QStringLiteral("Russian");
}

QString AppLocalizationsEn::languageNameKazakh() const
{
    return QStringLiteral("Kazakh");
}

QString AppLocalizationsEn::settingsLanguageTitle() const
{
    return QStringLiteral("Interface language");
}

QString AppLocalizationsEn::settingsLanguageSelected(const QString &languageName) const
{
    // States the current choice, whereas settingsLanguageSaved() confirms a change; both take the
    // same kind of name.
    return QStringLiteral("Selected: ") + languageName;
}

QString AppLocalizationsEn::settingsAppearanceTitle() const
{
    return QStringLiteral("Appearance");
}

QString AppLocalizationsEn::settingsThemeSelected(const QString &themeTitle) const
{
    // Expects a title that is already localised: themeChoiceUlvenarTitle() gives "Theme: Ulvenar".
    return QStringLiteral("Theme: ") + themeTitle;
}

QString AppLocalizationsEn::settingsClearSavedSignIn() const
{
    return QStringLiteral("Delete saved sign-in data");
}

QString AppLocalizationsEn::settingsClearSavedSignInSubtitle() const
{
    // The curly quotes are ordinary characters of the text and need no escaping, unlike straight
    // ones. They enclose the name of a sign-in option, whose wording has to match for the user to
    // recognise it.
    return QStringLiteral("Email and password for “Sign in with saved”");
}

QString AppLocalizationsEn::settingsSavedSignInCleared() const
{
    // Confirms the deletion offered by settingsClearSavedSignIn(), and so repeats its term "saved
    // sign-in data".
    return QStringLiteral("Saved sign-in data removed.");
}

QString AppLocalizationsEn::commonLoading() const
{
    // Ends in the single ellipsis character, not three full stops, as do the other texts for
    // something in progress.
    return QStringLiteral("Loading…");
}

QString AppLocalizationsEn::settingsNewsSubtitle() const
{
    return QStringLiteral("Reminders and sound in the feed");
}

QString AppLocalizationsEn::settingsNewsBannerTitle() const
{
    return QStringLiteral("Banner for new items");
}

QString AppLocalizationsEn::settingsNewsBannerSubtitle() const
{
    // Describes the condition for the reminder, a change in the set of published news since the
    // last view, tracked locally. If that condition changes, this text has to follow.
    return QStringLiteral("Show a reminder when the set of published news changed since last view (local).");
}

QString AppLocalizationsEn::settingsNewsSoundTitle() const
{
    return QStringLiteral("Sound on reminder");
}

QString AppLocalizationsEn::settingsNewsSoundSubtitle() const
{
    // Sets the limits of the option: the sound goes with the banner, while pushes sent through
    // Firebase Cloud Messaging are a separate matter.
    return QStringLiteral("Short sound with the banner. Server push is separate (FCM).");
}

QString AppLocalizationsEn::settingsAuthorPublishingTitle() const
{
    return QStringLiteral("Publishing for authors");
}

QString AppLocalizationsEn::settingsAuthorPublishingSubtitle() const
{
    return QStringLiteral("Create actions in menu and feed");
}

QString AppLocalizationsEn::settingsPublishingMenuItemsSwitch() const
{
    // The quotes mark the menu items as names, so the switch reads as showing or hiding those
    // items, not as granting a right.
    return QStringLiteral("“Create news / event” items");
}

QString AppLocalizationsEn::settingsPublishingNoProfile() const
{
    // For a missing profile, when the role cannot be told; it therefore gives the user a way out
    // and says nothing about rights.
    return QStringLiteral("No profile data: sign in or contact your administrator.");
}

QString AppLocalizationsEn::settingsPublishingSwitchHint() const
{
    // For a user who may still turn the items off. It warns that author approval ends that choice,
    // which is what settingsPublishingAuthor() then reports.
    return QStringLiteral("Turn off if you only read. After author approval you cannot turn them off.");
}

QString AppLocalizationsEn::settingsPublishingAuthorAndAdmin() const
{
    // A user with both roles gets one sentence of their own, so the author and admin texts need
    // not be shown together.
    return QStringLiteral("You are an author and portal admin — create is always available.");
}

QString AppLocalizationsEn::settingsPublishingAuthor() const
{
    return QStringLiteral("You are an author — create is always on; you cannot hide these items.");
}

QString AppLocalizationsEn::settingsPublishingAdmin() const
{
    // Covers ordinary portal admins and the super_admin role alike, so the two need no separate
    // texts.
    return QStringLiteral("You have portal admin rights (incl. super_admin) — create is always available.");
}

QString AppLocalizationsEn::settingsProfileLoadError(const QString &errorText) const
{
    // The counterpart of settingsProfileLoading() for a load that failed; errorText "offline"
    // gives "Could not load profile: offline".
    return QStringLiteral("Could not load profile: ") + errorText;
}

QString AppLocalizationsEn::settingsProfileLoading() const
{
    return QStringLiteral("Loading profile…");
}

QString AppLocalizationsEn::statsEcosystem() const
{
    return QStringLiteral("Ecosystem");
}

QString AppLocalizationsEn::statsRegistered() const
{
    return QStringLiteral("Registered");
}

QString AppLocalizationsEn::statsEventApplications() const
{
    // Means applications to take part in events, not programs, which homeDrawerDescription() calls
    // applications too.
    return QStringLiteral("Event applications");
}

QString AppLocalizationsEn::statsNewsViews() const
{
    return QStringLiteral("News views");
}

QString AppLocalizationsEn::profileFieldNotSpecified() const
{
    // Stands in for a profile value that is absent, so the field is not left blank.
    return QStringLiteral("Not specified");
}

QString AppLocalizationsEn::chatGeneral() const
{
    return QStringLiteral("General chat");
}

QString AppLocalizationsEn::callVideo() const
{
    return QStringLiteral("Video call");
}

QString AppLocalizationsEn::callAction() const
{
    return QStringLiteral("Call");
}

QString AppLocalizationsEn::chatMessageHint() const
{
    return QStringLiteral("Message…");
}

QString AppLocalizationsEn::chatUnavailable() const
{
    return QStringLiteral("Chat unavailable. Contact your administrator.");
}

QString AppLocalizationsEn::meetingSeat() const
{
    return QStringLiteral("Seat");
}

QString AppLocalizationsEn::meetingRoomsLoadError(int statusCode) const
{
    // QString::number writes plain decimal digits without grouping, whatever the system locale:
    // 404 gives "(HTTP 404)". The code is not checked, so 0 would read "(HTTP 0)". The advice
    // after it is the same for each code.
    return QStringLiteral("Meeting rooms unavailable (HTTP ") + QString::number(statusCode) + QStringLiteral("). Check migration 021 and site deploy.");
}

QString AppLocalizationsEn::meetingSiteNotConfigured() const
{
    // Quotes the configuration key literally so that it can be searched for; a renamed key must be
    // renamed here.
    return QStringLiteral("Site API is not configured (BRAKMOOR_WEB_BASE_URL).");
}

QString AppLocalizationsEn::meetingVideo() const
{
    return QStringLiteral("Video");
}

QString AppLocalizationsEn::meetingYouAreOrganizer() const
{
    return QStringLiteral("You are the organizer");
}

QString AppLocalizationsEn::meetingSession() const
{
    return QStringLiteral("Session");
}

QString AppLocalizationsEn::inviteUserTitle() const
{
    return QStringLiteral("Invite user");
}

QString AppLocalizationsEn::callConnecting() const
{
    return QStringLiteral("Connecting…");
}

QString AppLocalizationsEn::meetingRoomsTitle() const
{
    return QStringLiteral("Meeting rooms");
}

QString AppLocalizationsEn::meetingRoomsSubtitle() const
{
    // The number of rooms is written into the literal and does not follow the rooms that were
    // loaded.
    return QStringLiteral("4 rooms, time booking");
}

QString AppLocalizationsEn::meetingRoomsEmpty() const
{
    return QStringLiteral("No rooms found");
}

QString AppLocalizationsEn::meetingRoomCapacity(int seatCount) const
{
    // The spaces next to the number belong to the two literals: 12 gives "Up to 12 people", and
    // without them the words would run together.
    return QStringLiteral("Up to ") + QString::number(seatCount) + QStringLiteral(" people");
}

QString AppLocalizationsEn::meetingRoomBook() const
{
    return QStringLiteral("Book now");
}

QString AppLocalizationsEn::callVoiceTitle() const
{
    return QStringLiteral("Voice call");
}

QString AppLocalizationsEn::callEnd() const
{
    return QStringLiteral("End call");
}

QString AppLocalizationsEn::contactsTitle() const
{
    return QStringLiteral("Contacts");
}

QString AppLocalizationsEn::contactsEmpty() const
{
    // The word "other" keeps the text true for the reader, who is a user too.
    return QStringLiteral("No other users yet");
}

QString AppLocalizationsEn::contactsNotCallable() const
{
    return QStringLiteral("Not available for calls");
}

QString AppLocalizationsEn::callPickUserTitle() const
{
    return QStringLiteral("Who to call");
}

QString AppLocalizationsEn::incomingCallTitle() const
{
    return QStringLiteral("Incoming call");
}

QString AppLocalizationsEn::incomingCallQuestion() const
{
    // Takes no argument, so the caller's name has to be shown apart from the question. It asks
    // about a voice call in particular, while incomingCallTitle() leaves the kind open.
    return QStringLiteral("Accept voice call?");
}

QString AppLocalizationsEn::incomingCallAccept() const
{
    return QStringLiteral("Accept");
}

QString AppLocalizationsEn::incomingCallDecline() const
{
    return QStringLiteral("Decline");
}

QString AppLocalizationsEn::themeChoiceBrakmoorTitle() const
{
    // The theme titles are proper names, kept untranslated; what the theme looks like is told by
    // the subtitle that follows each.
    return QStringLiteral("Brakmoor");
}

QString AppLocalizationsEn::themeChoiceBrakmoorSubtitle() const
{
    return QStringLiteral("Dark showcase and gold accent");
}

QString AppLocalizationsEn::themeChoiceOstrevanTitle() const
{
    return QStringLiteral("Ostrevan");
}

QString AppLocalizationsEn::themeChoiceOstrevanSubtitle() const
{
    return QStringLiteral("Warm orange and sand");
}

QString AppLocalizationsEn::themeChoicePallumetTitle() const
{
    return QStringLiteral("Pallumet");
}

QString AppLocalizationsEn::themeChoicePallumetSubtitle() const
{
    return QStringLiteral("Steppe green and earth tones");
}

QString AppLocalizationsEn::themeChoiceUlvenarTitle() const
{
    return QStringLiteral("Ulvenar");
}

QString AppLocalizationsEn::themeChoiceUlvenarSubtitle() const
{
    return QStringLiteral("Teal and sea light");
}

QString AppLocalizationsEn::themeChoiceNerrowinTitle() const
{
    return QStringLiteral("Nerrowin");
}

QString AppLocalizationsEn::themeChoiceNerrowinSubtitle() const
{
    // Lists the main colours first and the dark base last, as the last theme's subtitle does, so
    // dark themes can be told from the text alone.
    return QStringLiteral("Burgundy, gold, dark base");
}

QString AppLocalizationsEn::themeChoiceEssardinTitle() const
{
    return QStringLiteral("Essardin");
}

QString AppLocalizationsEn::themeChoiceEssardinSubtitle() const
{
    return QStringLiteral("Industrial blue");
}

QString AppLocalizationsEn::themeChoiceZobrennaTitle() const
{
    return QStringLiteral("Zobrenna");
}

QString AppLocalizationsEn::themeChoiceZobrennaSubtitle() const
{
    return QStringLiteral("Pine green and soft hills");
}

QString AppLocalizationsEn::themeChoiceIldrasseTitle() const
{
    return QStringLiteral("Ildrasse");
}

QString AppLocalizationsEn::themeChoiceIldrasseSubtitle() const
{
    // "Cold" sets this blue apart from the industrial blue of themeChoiceEssardinSubtitle();
    // without it the two themes would read almost alike.
    return QStringLiteral("Cold blue, dark base");
}

} // namespace verta::l10n
