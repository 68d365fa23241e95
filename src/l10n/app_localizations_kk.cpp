/*
 * Supplies the Kazakh wording for the interface: onboarding, home screen, settings, statistics,
 * chat, calls, meeting rooms and theme names. The methods read no member state, so a result
 * depends only on the method called and its argument. Texts with no variable part come back as one
 * literal, while a few join a literal with a caller's string or a number. L10n reaches these
 * methods through its pointer to the current table, so the caller never names the language. A new
 * text has to be added here, in the Russian table, in the class declarations and in L10n's
 * forwarders together.
 */
#include "l10n/app_localizations_kk.h"

namespace verta::l10n {

// The product name is the same in the Russian table. QStringLiteral builds the string data at
// compile time, so returning such a text copies no characters, but its argument must be a literal
// and not a variable.
QString AppLocalizationsKk::appTitle() const
{
    return QStringLiteral("Verta");
}

QString AppLocalizationsKk::localeOnboardingTitle() const
{
    return QStringLiteral("Интерфейс тілін таңдаңыз");
}

// Promises that the choice can be changed later in the settings, so this text depends on the
// settings screen continuing to offer a language entry.
QString AppLocalizationsKk::localeOnboardingHint() const
{
    return QStringLiteral("Кейін баптаулардан өзгертуге болады.");
}

QString AppLocalizationsKk::localeOnboardingContinue() const
{
    return QStringLiteral("Жалғастыру");
}

QString AppLocalizationsKk::homeTileEvents() const
{
    return QStringLiteral("Оқиғалар");
}

QString AppLocalizationsKk::homeTileNews() const
{
    return QStringLiteral("Жаңалықтар");
}

QString AppLocalizationsKk::homeTilePublish() const
{
    return QStringLiteral("Жариялау");
}

QString AppLocalizationsKk::homeTileShop() const
{
    return QStringLiteral("Дүкен");
}

QString AppLocalizationsKk::homeTileCabinet() const
{
    return QStringLiteral("Жеке кабинет");
}

QString AppLocalizationsKk::homeTileAdmin() const
{
    return QStringLiteral("Әкімші режимі");
}

QString AppLocalizationsKk::homeTileSettings() const
{
    return QStringLiteral("Баптаулар");
}

// The Russian table returns the same string, so a rename has to be made in both.
QString AppLocalizationsKk::homeTileChat() const
{
    return QStringLiteral("Lirrel-М");
}

QString AppLocalizationsKk::homeTitle() const
{
    return QStringLiteral("Басты бет");
}

// This is not a sentence-by-sentence translation of the Russian text: it names three portals,
// while the Russian one names a single ecosystem and lists more functions. An edit to one
// therefore can't be copied mechanically to the other.
QString AppLocalizationsKk::homeDrawerDescription() const
{
    return QStringLiteral("Экожүйенің бірыңғай клиенті: іс-шаралар, жаңалықтар, жеке кабинет және порталдарға өтініштер — Brakmoor, DravonRace, Ulvenar.");
}

QString AppLocalizationsKk::homeSignOut() const
{
    return QStringLiteral("Шығу");
}

QString AppLocalizationsKk::homeChooseSection() const
{
    return QStringLiteral("Бөлімді таңдаңыз");
}

// The error text is appended unchanged after the label, so "timeout" gives "Өтінішті сақтау мүмкін
// болмады: timeout". An empty argument leaves the label ending in a colon and a space. The detail
// stays in whatever language the caller passes.
QString AppLocalizationsKk::homePendingRegistrationError(const QString &errorText) const
{
    return QStringLiteral("Өтінішті сақтау мүмкін болмады: ") + errorText;
}

QString AppLocalizationsKk::homeSignOutError(const QString &errorText) const
{
    return QStringLiteral("Шығу қатесі: ") + errorText;
}

QString AppLocalizationsKk::settingsAbout() const
{
    return QStringLiteral("Қолданба туралы");
}

QString AppLocalizationsKk::settingsAboutSubtitle() const
{
    return QStringLiteral("Нұсқа, manifest, push және медиа");
}

QString AppLocalizationsKk::settingsAdminSubtitle() const
{
    return QStringLiteral("Өтініштер; контент пен рөлдер — API / сайт арқылы");
}

// Tells a signed-out user that the choice was kept on this device only and that signing in is
// needed to write it to the profile. settingsLanguageSaved() is the plain confirmation without
// that condition.
QString AppLocalizationsKk::settingsLanguageSavedSignedOut() const
{
    return QStringLiteral("Тіл осы құрылғыда сақталды. Профильге жазу үшін аккаунтқа кіріңіз.");
}

// The caller passes a name that is ready to show, not a language code: passing "kk" would print
// "Тіл сақталды: kk". languageNameKazakh() and its siblings return suitable names.
QString AppLocalizationsKk::settingsLanguageSaved(const QString &languageName) const
{
    return QStringLiteral("Тіл сақталды: ") + languageName;
}

// Reports a partial success: the language is already in use on the device and only the profile
// write failed. The text mentions migration 018 by number, which the Russian wording does not, so
// a change to that number concerns this table alone.
QString AppLocalizationsKk::settingsLanguageProfileSyncFailed() const
{
    return QStringLiteral("Тіл осы құрылғыда қолданылды. Профильге жазылмады — 018 миграциясы тек құрылғылар арасында синхрондау үшін қажет.");
}

QString AppLocalizationsKk::languageNameEnglish() const
{
    return QStringLiteral("Ағылшын тілі");
}

QString AppLocalizationsKk::languageNameRussian() const
{
    return QStringLiteral("Орыс тілі");
}

// Kazakh is named with the same "... тілі" pattern as the other two languages. The Russian table
// uses the form "Қазақша" instead, so the label for one language differs between the tables.
QString AppLocalizationsKk::languageNameKazakh() const
{
    return QStringLiteral("Қазақ тілі");
}

QString AppLocalizationsKk::settingsLanguageTitle() const
{
    return QStringLiteral("Интерфейс тілі");
}

// Joins the label and the name given, for example "Таңдалған: Қазақ тілі" when the argument comes
// from languageNameKazakh(). The space after the colon belongs to the literal, so callers must not
// add their own.
QString AppLocalizationsKk::settingsLanguageSelected(const QString &languageName) const
{
    return QStringLiteral("Таңдалған: ") + languageName;
}

QString AppLocalizationsKk::settingsAppearanceTitle() const
{
    return QStringLiteral("Сыртқы көрініс");
}

QString AppLocalizationsKk::settingsThemeSelected(const QString &themeTitle) const
{
    return QStringLiteral("Тақырып: ") + themeTitle;
}

QString AppLocalizationsKk::settingsClearSavedSignIn() const
{
    return QStringLiteral("Сақталған кіру деректерін жою");
}

// The phrase in quotation marks is a button caption typed out by hand. Nothing here ties it to the
// button itself, so the two have to be changed together.
QString AppLocalizationsKk::settingsClearSavedSignInSubtitle() const
{
    return QStringLiteral("«Сақталғанмен кіру» үшін email және құпия сөз");
}

QString AppLocalizationsKk::settingsSavedSignInCleared() const
{
    return QStringLiteral("Сақталған кіру деректері жойылды.");
}

QString AppLocalizationsKk::commonLoading() const
{
    return QStringLiteral("Жүктелуде…");
}

QString AppLocalizationsKk::settingsNewsSubtitle() const
{
    return QStringLiteral("Таспада еске салулар мен дыбыс");
}

QString AppLocalizationsKk::settingsNewsBannerTitle() const
{
    return QStringLiteral("Жаңа материалдар үшін баннер");
}

// The wording describes a condition: the reminder appears when the set of published news differs
// from the last viewing, and the comparison is local. If that behaviour changes, this sentence has
// to change with it.
QString AppLocalizationsKk::settingsNewsBannerSubtitle() const
{
    return QStringLiteral("Соңғы қараудан бері жарияланған жаңалықтар құрамы өзгерсе еске салу көрсету (жергілікті).");
}

QString AppLocalizationsKk::settingsNewsSoundTitle() const
{
    return QStringLiteral("Еске салудағы дыбыс");
}

// Keeps the banner's sound apart from server push through FCM, so that users don't expect this
// switch to silence push messages.
QString AppLocalizationsKk::settingsNewsSoundSubtitle() const
{
    return QStringLiteral("Баннермен қысқа дыбыс. Сервер push бөлек (FCM).");
}

QString AppLocalizationsKk::settingsAuthorPublishingTitle() const
{
    return QStringLiteral("Авторларға арналған жариялау");
}

QString AppLocalizationsKk::settingsAuthorPublishingSubtitle() const
{
    return QStringLiteral("Меню мен таспада қосу пункттері");
}

QString AppLocalizationsKk::settingsPublishingMenuItemsSwitch() const
{
    return QStringLiteral("«Жаңалық / оқиға жасау» пункттері");
}

QString AppLocalizationsKk::settingsPublishingNoProfile() const
{
    return QStringLiteral("Профиль деректері жоқ: қолданбаға кіріңіз немесе әкімшіге хабарласыңыз.");
}

// States the rule that the switch can't be turned off once author status is approved.
// settingsPublishingAuthor() repeats that rule, so the two must keep agreeing.
QString AppLocalizationsKk::settingsPublishingSwitchHint() const
{
    return QStringLiteral("Тек оқысаныз өшіріңіз. Автор мәртебесі мақұлданғаннан кейін өшіру мүмкін емес.");
}

// Covers a user who is both author and portal administrator. The two methods after it cover author
// alone and administrator alone; the choice between the three is the caller's, as none of them
// checks a role.
QString AppLocalizationsKk::settingsPublishingAuthorAndAdmin() const
{
    return QStringLiteral("Сіз автор және портал әкімшісісіз — жасау әрқашан қолжетімді.");
}

QString AppLocalizationsKk::settingsPublishingAuthor() const
{
    return QStringLiteral("Сіз авторсыз — жасау әрқашан қосулы, пункттерді жасыру мүмкін емес.");
}

// super_admin is a role identifier inside the sentence, so it stays untranslated.
QString AppLocalizationsKk::settingsPublishingAdmin() const
{
    return QStringLiteral("Сізде портал әкімшісі құқығы бар (соның ішінде super_admin) — жасау әрқашан қолжетімді.");
}

QString AppLocalizationsKk::settingsProfileLoadError(const QString &errorText) const
{
    return QStringLiteral("Профильді жүктеу мүмкін болмады: ") + errorText;
}

QString AppLocalizationsKk::settingsProfileLoading() const
{
    return QStringLiteral("Профиль жүктелуде…");
}

QString AppLocalizationsKk::statsEcosystem() const
{
    return QStringLiteral("Экожүйе");
}

QString AppLocalizationsKk::statsRegistered() const
{
    return QStringLiteral("Тіркелген");
}

QString AppLocalizationsKk::statsEventApplications() const
{
    return QStringLiteral("Іс-шараға өтініштер");
}

QString AppLocalizationsKk::statsNewsViews() const
{
    return QStringLiteral("Жаңалық көріністері");
}

QString AppLocalizationsKk::profileFieldNotSpecified() const
{
    return QStringLiteral("Көрсетілмеген");
}

QString AppLocalizationsKk::chatGeneral() const
{
    return QStringLiteral("Жалпы чат");
}

QString AppLocalizationsKk::callVideo() const
{
    return QStringLiteral("Бейне қоңырау");
}

QString AppLocalizationsKk::callAction() const
{
    return QStringLiteral("Қоңырау шалу");
}

QString AppLocalizationsKk::chatMessageHint() const
{
    return QStringLiteral("Хабарлама…");
}

QString AppLocalizationsKk::chatUnavailable() const
{
    return QStringLiteral("Чат қолжетімсіз. Әкімшіге хабарласыңыз.");
}

QString AppLocalizationsKk::meetingSeat() const
{
    return QStringLiteral("Орын");
}

// The status code is written as plain decimal digits between two literals that hold the brackets:
// 503 gives "Келіссөз бөлмелері қолжетімсіз (HTTP 503).". The value isn't checked, so 0 or a
// negative number would be printed as it is.
QString AppLocalizationsKk::meetingRoomsLoadError(int statusCode) const
{
    return QStringLiteral("Келіссөз бөлмелері қолжетімсіз (HTTP ") + QString::number(statusCode) + QStringLiteral(").");
}

// BRAKMOOR_WEB_BASE_URL is the name of a setting and must keep this exact spelling, or the message
// no longer leads to the right one.
QString AppLocalizationsKk::meetingSiteNotConfigured() const
{
    return QStringLiteral("Сайт API бапталмаған (BRAKMOOR_WEB_BASE_URL).");
}

QString AppLocalizationsKk::meetingVideo() const
{
    return QStringLiteral("Бейне");
}

QString AppLocalizationsKk::meetingYouAreOrganizer() const
{
    return QStringLiteral("Сіз ұйымдастырушысыз");
}

QString AppLocalizationsKk::meetingSession() const
{
    return QStringLiteral("Сессия");
}

QString AppLocalizationsKk::inviteUserTitle() const
{
    return QStringLiteral("Кімді шақыру");
}

QString AppLocalizationsKk::callConnecting() const
{
    return QStringLiteral("Қосылу…");
}

QString AppLocalizationsKk::meetingRoomsTitle() const
{
    return QStringLiteral("Келіссөз бөлмелері");
}

// The room count of 4 is part of the literal and doesn't follow the rooms actually loaded.
QString AppLocalizationsKk::meetingRoomsSubtitle() const
{
    return QStringLiteral("4 бөлме, уақыт бойынша бронь");
}

QString AppLocalizationsKk::meetingRoomsEmpty() const
{
    return QStringLiteral("Бөлмелер табылмады");
}

// The number comes first because Kazakh puts "дейін" (up to) after it: 8 gives "8 адамға дейін".
// The noun keeps its form after a numeral, so one ending serves any count. The leading space in
// the literal separates it from the digits.
QString AppLocalizationsKk::meetingRoomCapacity(int seatCount) const
{
    return QString::number(seatCount) + QStringLiteral(" адамға дейін");
}

QString AppLocalizationsKk::meetingRoomBook() const
{
    return QStringLiteral("Брондау");
}

QString AppLocalizationsKk::callVoiceTitle() const
{
    return QStringLiteral("Дауысты қоңырау");
}

QString AppLocalizationsKk::callEnd() const
{
    return QStringLiteral("Аяқтау");
}

QString AppLocalizationsKk::contactsTitle() const
{
    return QStringLiteral("Контактілер");
}

QString AppLocalizationsKk::contactsEmpty() const
{
    return QStringLiteral("Басқа пайдаланушылар жоқ");
}

QString AppLocalizationsKk::contactsNotCallable() const
{
    return QStringLiteral("Қоңырауға қолжетімсіз");
}

QString AppLocalizationsKk::callPickUserTitle() const
{
    return QStringLiteral("Кімге қоңырау шалу");
}

QString AppLocalizationsKk::incomingCallTitle() const
{
    return QStringLiteral("Кіріс қоңырау");
}

QString AppLocalizationsKk::incomingCallQuestion() const
{
    return QStringLiteral("Дауысты қоңырауды қабылдайсыз ба?");
}

QString AppLocalizationsKk::incomingCallAccept() const
{
    return QStringLiteral("Қабылдау");
}

QString AppLocalizationsKk::incomingCallDecline() const
{
    return QStringLiteral("Қабылдамау");
}

// Theme titles are proper names and match the Russian table, while the subtitles describe the
// colours and are translated. A new theme needs both methods in both tables.
QString AppLocalizationsKk::themeChoiceBrakmoorTitle() const
{
    return QStringLiteral("Brakmoor");
}

QString AppLocalizationsKk::themeChoiceBrakmoorSubtitle() const
{
    return QStringLiteral("Қараңғы витрина және алтын");
}

QString AppLocalizationsKk::themeChoiceOstrevanTitle() const
{
    return QStringLiteral("Ostrevan");
}

QString AppLocalizationsKk::themeChoiceOstrevanSubtitle() const
{
    return QStringLiteral("Жылы сары және құм");
}

QString AppLocalizationsKk::themeChoicePallumetTitle() const
{
    return QStringLiteral("Pallumet");
}

QString AppLocalizationsKk::themeChoicePallumetSubtitle() const
{
    return QStringLiteral("Дала жасылы және жер");
}

QString AppLocalizationsKk::themeChoiceUlvenarTitle() const
{
    return QStringLiteral("Ulvenar");
}

QString AppLocalizationsKk::themeChoiceUlvenarSubtitle() const
{
    return QStringLiteral("Көгілдір және теңіз");
}

QString AppLocalizationsKk::themeChoiceNerrowinTitle() const
{
    return QStringLiteral("Nerrowin");
}

QString AppLocalizationsKk::themeChoiceNerrowinSubtitle() const
{
    return QStringLiteral("Бордо, алтын, қараңғы");
}

QString AppLocalizationsKk::themeChoiceEssardinTitle() const
{
    return QStringLiteral("Essardin");
}

QString AppLocalizationsKk::themeChoiceEssardinSubtitle() const
{
    return QStringLiteral("Көк индустриялық");
}

QString AppLocalizationsKk::themeChoiceZobrennaTitle() const
{
    return QStringLiteral("Zobrenna");
}

QString AppLocalizationsKk::themeChoiceZobrennaSubtitle() const
{
    return QStringLiteral("Жасыл және жұмсақ фон");
}

QString AppLocalizationsKk::themeChoiceIldrasseTitle() const
{
    return QStringLiteral("Ildrasse");
}

QString AppLocalizationsKk::themeChoiceIldrasseSubtitle() const
{
    return QStringLiteral("Суық көк, қараңғы");
}

} // namespace verta::l10n
