/*
 * Gives QML the interface texts through one object that answers from whichever localisations it
 * points to at that moment. A read enters by a property or an invokable and yields a fresh string;
 * no text is kept in a member here. The only state is the reference to the locale controller and
 * the pointer to the current localisations, which has to be set before a text is read. One signal
 * without arguments serves every property, so a single emission makes QML read again each property
 * that a live binding uses.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace verta::locale {
class AppLocaleController;
}

namespace verta::l10n {

// Incomplete here: current() can still bind a reference through the pointer, but a caller that
// reads a text from the result must include the class's own header.
class AppLocalizations;

// The localised texts for QML: one property per text and one invokable per text with an inserted
// value, all in the language the interface shows now (the locale controller's shown language). When
// that language changes every property notifies through `changed`, so bindings follow at once.
// Parameterised texts follow only when the binding depends on a property: call them through
// `L10n.texts`, e.g. `L10n.texts.meetingRoomCapacity(4)`.
class L10n : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(L10n)
    QML_SINGLETON
    Q_PROPERTY(QString localeName READ localeName NOTIFY changed)
    Q_PROPERTY(QObject *texts READ texts NOTIFY changed)
    Q_PROPERTY(QString appTitle READ appTitle NOTIFY changed)
    Q_PROPERTY(QString localeOnboardingTitle READ localeOnboardingTitle NOTIFY changed)
    Q_PROPERTY(QString localeOnboardingHint READ localeOnboardingHint NOTIFY changed)
    Q_PROPERTY(QString localeOnboardingContinue READ localeOnboardingContinue NOTIFY changed)
    Q_PROPERTY(QString homeTileEvents READ homeTileEvents NOTIFY changed)
    Q_PROPERTY(QString homeTileNews READ homeTileNews NOTIFY changed)
    Q_PROPERTY(QString homeTilePublish READ homeTilePublish NOTIFY changed)
    Q_PROPERTY(QString homeTileShop READ homeTileShop NOTIFY changed)
    Q_PROPERTY(QString homeTileCabinet READ homeTileCabinet NOTIFY changed)
    Q_PROPERTY(QString homeTileAdmin READ homeTileAdmin NOTIFY changed)
    Q_PROPERTY(QString homeTileSettings READ homeTileSettings NOTIFY changed)
    Q_PROPERTY(QString homeTileChat READ homeTileChat NOTIFY changed)
    Q_PROPERTY(QString homeTitle READ homeTitle NOTIFY changed)
    Q_PROPERTY(QString homeDrawerDescription READ homeDrawerDescription NOTIFY changed)
    Q_PROPERTY(QString homeSignOut READ homeSignOut NOTIFY changed)
    Q_PROPERTY(QString homeChooseSection READ homeChooseSection NOTIFY changed)
    Q_PROPERTY(QString settingsAbout READ settingsAbout NOTIFY changed)
    Q_PROPERTY(QString settingsAboutSubtitle READ settingsAboutSubtitle NOTIFY changed)
    Q_PROPERTY(QString settingsAdminSubtitle READ settingsAdminSubtitle NOTIFY changed)
    Q_PROPERTY(QString settingsLanguageSavedSignedOut READ settingsLanguageSavedSignedOut NOTIFY changed)
    Q_PROPERTY(QString settingsLanguageProfileSyncFailed READ settingsLanguageProfileSyncFailed NOTIFY changed)
    Q_PROPERTY(QString languageNameEnglish READ languageNameEnglish NOTIFY changed)
    Q_PROPERTY(QString languageNameRussian READ languageNameRussian NOTIFY changed)
    Q_PROPERTY(QString languageNameKazakh READ languageNameKazakh NOTIFY changed)
    Q_PROPERTY(QString settingsLanguageTitle READ settingsLanguageTitle NOTIFY changed)
    Q_PROPERTY(QString settingsAppearanceTitle READ settingsAppearanceTitle NOTIFY changed)
    Q_PROPERTY(QString settingsClearSavedSignIn READ settingsClearSavedSignIn NOTIFY changed)
    Q_PROPERTY(QString settingsClearSavedSignInSubtitle READ settingsClearSavedSignInSubtitle NOTIFY changed)
    Q_PROPERTY(QString settingsSavedSignInCleared READ settingsSavedSignInCleared NOTIFY changed)
    Q_PROPERTY(QString commonLoading READ commonLoading NOTIFY changed)
    Q_PROPERTY(QString settingsNewsSubtitle READ settingsNewsSubtitle NOTIFY changed)
    Q_PROPERTY(QString settingsNewsBannerTitle READ settingsNewsBannerTitle NOTIFY changed)
    Q_PROPERTY(QString settingsNewsBannerSubtitle READ settingsNewsBannerSubtitle NOTIFY changed)
    Q_PROPERTY(QString settingsNewsSoundTitle READ settingsNewsSoundTitle NOTIFY changed)
    Q_PROPERTY(QString settingsNewsSoundSubtitle READ settingsNewsSoundSubtitle NOTIFY changed)
    Q_PROPERTY(QString settingsAuthorPublishingTitle READ settingsAuthorPublishingTitle NOTIFY changed)
    Q_PROPERTY(QString settingsAuthorPublishingSubtitle READ settingsAuthorPublishingSubtitle NOTIFY changed)
    Q_PROPERTY(QString settingsPublishingMenuItemsSwitch READ settingsPublishingMenuItemsSwitch NOTIFY changed)
    Q_PROPERTY(QString settingsPublishingNoProfile READ settingsPublishingNoProfile NOTIFY changed)
    Q_PROPERTY(QString settingsPublishingSwitchHint READ settingsPublishingSwitchHint NOTIFY changed)
    Q_PROPERTY(QString settingsPublishingAuthorAndAdmin READ settingsPublishingAuthorAndAdmin NOTIFY changed)
    Q_PROPERTY(QString settingsPublishingAuthor READ settingsPublishingAuthor NOTIFY changed)
    Q_PROPERTY(QString settingsPublishingAdmin READ settingsPublishingAdmin NOTIFY changed)
    Q_PROPERTY(QString settingsProfileLoading READ settingsProfileLoading NOTIFY changed)
    Q_PROPERTY(QString statsEcosystem READ statsEcosystem NOTIFY changed)
    Q_PROPERTY(QString statsRegistered READ statsRegistered NOTIFY changed)
    Q_PROPERTY(QString statsEventApplications READ statsEventApplications NOTIFY changed)
    Q_PROPERTY(QString statsNewsViews READ statsNewsViews NOTIFY changed)
    Q_PROPERTY(QString profileFieldNotSpecified READ profileFieldNotSpecified NOTIFY changed)
    Q_PROPERTY(QString chatGeneral READ chatGeneral NOTIFY changed)
    Q_PROPERTY(QString callVideo READ callVideo NOTIFY changed)
    Q_PROPERTY(QString callAction READ callAction NOTIFY changed)
    Q_PROPERTY(QString chatMessageHint READ chatMessageHint NOTIFY changed)
    Q_PROPERTY(QString chatUnavailable READ chatUnavailable NOTIFY changed)
    Q_PROPERTY(QString meetingSeat READ meetingSeat NOTIFY changed)
    Q_PROPERTY(QString meetingSiteNotConfigured READ meetingSiteNotConfigured NOTIFY changed)
    Q_PROPERTY(QString meetingVideo READ meetingVideo NOTIFY changed)
    Q_PROPERTY(QString meetingYouAreOrganizer READ meetingYouAreOrganizer NOTIFY changed)
    Q_PROPERTY(QString meetingSession READ meetingSession NOTIFY changed)
    Q_PROPERTY(QString inviteUserTitle READ inviteUserTitle NOTIFY changed)
    Q_PROPERTY(QString callConnecting READ callConnecting NOTIFY changed)
    Q_PROPERTY(QString meetingRoomsTitle READ meetingRoomsTitle NOTIFY changed)
    Q_PROPERTY(QString meetingRoomsSubtitle READ meetingRoomsSubtitle NOTIFY changed)
    Q_PROPERTY(QString meetingRoomsEmpty READ meetingRoomsEmpty NOTIFY changed)
    Q_PROPERTY(QString meetingRoomBook READ meetingRoomBook NOTIFY changed)
    Q_PROPERTY(QString callVoiceTitle READ callVoiceTitle NOTIFY changed)
    Q_PROPERTY(QString callEnd READ callEnd NOTIFY changed)
    Q_PROPERTY(QString contactsTitle READ contactsTitle NOTIFY changed)
    Q_PROPERTY(QString contactsEmpty READ contactsEmpty NOTIFY changed)
    Q_PROPERTY(QString contactsNotCallable READ contactsNotCallable NOTIFY changed)
    Q_PROPERTY(QString callPickUserTitle READ callPickUserTitle NOTIFY changed)
    Q_PROPERTY(QString incomingCallTitle READ incomingCallTitle NOTIFY changed)
    Q_PROPERTY(QString incomingCallQuestion READ incomingCallQuestion NOTIFY changed)
    Q_PROPERTY(QString incomingCallAccept READ incomingCallAccept NOTIFY changed)
    Q_PROPERTY(QString incomingCallDecline READ incomingCallDecline NOTIFY changed)
    Q_PROPERTY(QString themeChoiceBrakmoorTitle READ themeChoiceBrakmoorTitle NOTIFY changed)
    Q_PROPERTY(QString themeChoiceBrakmoorSubtitle READ themeChoiceBrakmoorSubtitle NOTIFY changed)
    Q_PROPERTY(QString themeChoiceOstrevanTitle READ themeChoiceOstrevanTitle NOTIFY changed)
    Q_PROPERTY(QString themeChoiceOstrevanSubtitle READ themeChoiceOstrevanSubtitle NOTIFY changed)
    Q_PROPERTY(QString themeChoicePallumetTitle READ themeChoicePallumetTitle NOTIFY changed)
    Q_PROPERTY(QString themeChoicePallumetSubtitle READ themeChoicePallumetSubtitle NOTIFY changed)
    Q_PROPERTY(QString themeChoiceUlvenarTitle READ themeChoiceUlvenarTitle NOTIFY changed)
    Q_PROPERTY(QString themeChoiceUlvenarSubtitle READ themeChoiceUlvenarSubtitle NOTIFY changed)
    Q_PROPERTY(QString themeChoiceNerrowinTitle READ themeChoiceNerrowinTitle NOTIFY changed)
    Q_PROPERTY(QString themeChoiceNerrowinSubtitle READ themeChoiceNerrowinSubtitle NOTIFY changed)
    Q_PROPERTY(QString themeChoiceEssardinTitle READ themeChoiceEssardinTitle NOTIFY changed)
    Q_PROPERTY(QString themeChoiceEssardinSubtitle READ themeChoiceEssardinSubtitle NOTIFY changed)
    Q_PROPERTY(QString themeChoiceZobrennaTitle READ themeChoiceZobrennaTitle NOTIFY changed)
    Q_PROPERTY(QString themeChoiceZobrennaSubtitle READ themeChoiceZobrennaSubtitle NOTIFY changed)
    Q_PROPERTY(QString themeChoiceIldrasseTitle READ themeChoiceIldrasseTitle NOTIFY changed)
    Q_PROPERTY(QString themeChoiceIldrasseSubtitle READ themeChoiceIldrasseSubtitle NOTIFY changed)

public:
    // The process-wide instance, following AppLocaleController::instance().
    static L10n *instance();
    // The QML singleton: the process-wide instance, owned by C++.
    static L10n *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // The localisation of the language shown now.
    const AppLocalizations &current() const { return *m_current; }
    // The READ getters are neither slots nor Q_INVOKABLE, so QML reaches them only as properties:
    // `L10n.localeName`, not `L10n.localeName()`. C++ code calls them directly.
    QString localeName() const;
    // Returns the object itself, so a call through `L10n.texts` runs the same method as a call on
    // `L10n`. The gain lies in the property read: it ties the binding to `changed`, whose emission
    // makes QML evaluate the binding again even though the pointer is the same as before. A bare
    // `L10n.meetingRoomCapacity(4)` reads no property and keeps its first result.
    QObject *texts() { return this; }

    // The title and description of a theme in the current language.
    Q_INVOKABLE QString themeChoiceTitle(const QString &themeId) const;
    // Suits a list whose theme ids are known only at run time; a binding to one fixed theme can
    // name that theme's own property instead. As the id is an argument, the call needs the `texts`
    // route to follow a language change.
    Q_INVOKABLE QString themeChoiceSubtitle(const QString &themeId) const;

    // From here to themeChoiceIldrasseSubtitle() the getters stand in the order of the Q_PROPERTY
    // list. A text without an inserted value needs both entries: a property whose READ getter is
    // missing breaks the build of the moc output, while a getter without a property compiles but
    // cannot be seen from QML.
    QString appTitle() const;
    QString localeOnboardingTitle() const;
    QString localeOnboardingHint() const;
    QString localeOnboardingContinue() const;
    // QML refers to these texts by property name. Renaming a getter together with its property
    // still compiles as C++, but a binding to the old name then reads `undefined`, so the QML uses
    // have to change in the same step.
    QString homeTileEvents() const;
    QString homeTileNews() const;
    QString homeTilePublish() const;
    QString homeTileShop() const;
    QString homeTileCabinet() const;
    QString homeTileAdmin() const;
    QString homeTileSettings() const;
    QString homeTileChat() const;
    QString homeTitle() const;
    QString homeDrawerDescription() const;
    // Needs nothing from the caller and so can be a property; homeSignOutError() takes a text and
    // therefore has to be an invokable.
    QString homeSignOut() const;
    QString homeChooseSection() const;
    QString settingsAbout() const;
    QString settingsAboutSubtitle() const;
    QString settingsAdminSubtitle() const;
    QString settingsLanguageSavedSignedOut() const;
    QString settingsLanguageProfileSyncFailed() const;
    // Because these names are properties, passing one as an argument also ties the surrounding
    // binding to `changed`: `L10n.settingsLanguageSelected(L10n.languageNameKazakh)` is evaluated
    // again after a language change, although the method call alone would not be.
    QString languageNameEnglish() const;
    QString languageNameRussian() const;
    QString languageNameKazakh() const;
    QString settingsLanguageTitle() const;
    QString settingsAppearanceTitle() const;
    QString settingsClearSavedSignIn() const;
    QString settingsClearSavedSignInSubtitle() const;
    QString settingsSavedSignInCleared() const;
    // Returned by value like the other texts: a string kept by C++ code stays in the language it
    // was read in, so such code has to read it again on `changed`.
    QString commonLoading() const;
    QString settingsNewsSubtitle() const;
    QString settingsNewsBannerTitle() const;
    QString settingsNewsBannerSubtitle() const;
    QString settingsNewsSoundTitle() const;
    QString settingsNewsSoundSubtitle() const;
    QString settingsAuthorPublishingTitle() const;
    QString settingsAuthorPublishingSubtitle() const;
    QString settingsPublishingMenuItemsSwitch() const;
    QString settingsPublishingNoProfile() const;
    QString settingsPublishingSwitchHint() const;
    QString settingsPublishingAuthorAndAdmin() const;
    QString settingsPublishingAuthor() const;
    QString settingsPublishingAdmin() const;
    QString settingsProfileLoading() const;
    QString statsEcosystem() const;
    QString statsRegistered() const;
    QString statsEventApplications() const;
    QString statsNewsViews() const;
    QString profileFieldNotSpecified() const;
    QString chatGeneral() const;
    QString callVideo() const;
    QString callAction() const;
    QString chatMessageHint() const;
    QString chatUnavailable() const;
    QString meetingSeat() const;
    QString meetingSiteNotConfigured() const;
    QString meetingVideo() const;
    QString meetingYouAreOrganizer() const;
    QString meetingSession() const;
    QString inviteUserTitle() const;
    QString callConnecting() const;
    QString meetingRoomsTitle() const;
    QString meetingRoomsSubtitle() const;
    QString meetingRoomsEmpty() const;
    QString meetingRoomBook() const;
    QString callVoiceTitle() const;
    QString callEnd() const;
    QString contactsTitle() const;
    QString contactsEmpty() const;
    QString contactsNotCallable() const;
    QString callPickUserTitle() const;
    QString incomingCallTitle() const;
    QString incomingCallQuestion() const;
    QString incomingCallAccept() const;
    QString incomingCallDecline() const;
    // Eight themes with a Title and a Subtitle each, sixteen getters in all. A further theme needs
    // its pair here, two Q_PROPERTY lines above, and an id that themeChoiceTitle() and
    // themeChoiceSubtitle() recognise.
    QString themeChoiceBrakmoorTitle() const;
    QString themeChoiceBrakmoorSubtitle() const;
    QString themeChoiceOstrevanTitle() const;
    QString themeChoiceOstrevanSubtitle() const;
    QString themeChoicePallumetTitle() const;
    QString themeChoicePallumetSubtitle() const;
    QString themeChoiceUlvenarTitle() const;
    QString themeChoiceUlvenarSubtitle() const;
    QString themeChoiceNerrowinTitle() const;
    QString themeChoiceNerrowinSubtitle() const;
    QString themeChoiceEssardinTitle() const;
    QString themeChoiceEssardinSubtitle() const;
    QString themeChoiceZobrennaTitle() const;
    QString themeChoiceZobrennaSubtitle() const;
    QString themeChoiceIldrasseTitle() const;
    QString themeChoiceIldrasseSubtitle() const;

    // The invokables have no NOTIFY of their own: QML evaluates a call again only when some
    // property read in the same binding has notified. The error text is whatever string the caller
    // holds, so evaluating again after a language change renews the wording around it but not the
    // error text itself.
    Q_INVOKABLE QString homePendingRegistrationError(const QString &errorText) const;
    Q_INVOKABLE QString homeSignOutError(const QString &errorText) const;
    Q_INVOKABLE QString settingsLanguageSaved(const QString &languageName) const;
    Q_INVOKABLE QString settingsLanguageSelected(const QString &languageName) const;
    // Takes a title where themeChoiceTitle() takes an id, so a caller that holds only the id
    // chains the two calls.
    Q_INVOKABLE QString settingsThemeSelected(const QString &themeTitle) const;
    Q_INVOKABLE QString settingsProfileLoadError(const QString &errorText) const;
    Q_INVOKABLE QString meetingRoomsLoadError(int statusCode) const;
    Q_INVOKABLE QString meetingRoomCapacity(int seatCount) const;

Q_SIGNALS:
    // A receiver calls the getters to obtain the new texts. A directly connected slot runs inside
    // the emission, so m_current has to point to the new localisations before the signal goes out;
    // in the reverse order receivers would read the old language and get no second notice.
    void changed();

private:
    // Private, so objects come only from this class's own static functions. With a required
    // argument the class is not default-constructible either, which leaves create() as the QML
    // engine's way to the singleton.
    explicit L10n(locale::AppLocaleController &controller);
    void refresh();

    // Held by reference and not owned: the controller has to outlive this object and cannot be
    // exchanged later.
    locale::AppLocaleController &m_controller;
    // current() dereferences this without a check, so it has to be set before the object is handed
    // out. A reference taken from current() earlier stays with its old object when this pointer
    // moves on.
    const AppLocalizations *m_current = nullptr;
};

} // namespace verta::l10n
