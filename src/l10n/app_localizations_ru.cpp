/*
 * Supplies the Russian wording for the same set of interface texts as the Kazakh table, method for
 * method. The methods use no member state: they return a literal, or join literals with the string
 * or number the caller passes in. L10n calls them through the common base class while Russian is
 * the current language. Some texts differ from the Kazakh ones in content as well as in language,
 * so a change of meaning should be checked in both tables.
 */
#include "l10n/app_localizations_ru.h"

namespace verta::l10n {

// The product name is not translated, so it has to be changed in both tables together.
QString AppLocalizationsRu::appTitle() const
{
    return QStringLiteral("Verta");
}

QString AppLocalizationsRu::localeOnboardingTitle() const
{
    return QStringLiteral("Выберите язык интерфейса");
}

// Refers the user to the settings for a later change, matching the language entry titled by
// settingsLanguageTitle().
QString AppLocalizationsRu::localeOnboardingHint() const
{
    return QStringLiteral("Позже это можно изменить в настройках.");
}

QString AppLocalizationsRu::localeOnboardingContinue() const
{
    return QStringLiteral("Продолжить");
}

QString AppLocalizationsRu::homeTileEvents() const
{
    return QStringLiteral("События");
}

QString AppLocalizationsRu::homeTileNews() const
{
    return QStringLiteral("Новости");
}

QString AppLocalizationsRu::homeTilePublish() const
{
    return QStringLiteral("Публикация");
}

QString AppLocalizationsRu::homeTileShop() const
{
    return QStringLiteral("Магазин");
}

QString AppLocalizationsRu::homeTileCabinet() const
{
    return QStringLiteral("Личный кабинет");
}

QString AppLocalizationsRu::homeTileAdmin() const
{
    return QStringLiteral("Режим администратора");
}

QString AppLocalizationsRu::homeTileSettings() const
{
    return QStringLiteral("Настройки");
}

// The same string as in the Kazakh table: it is treated as a name and not translated.
QString AppLocalizationsRu::homeTileChat() const
{
    return QStringLiteral("Lirrel-М");
}

QString AppLocalizationsRu::homeTitle() const
{
    return QStringLiteral("Главная");
}

// Names the one ecosystem and lists functions, among them chat, video conferences and VOIP, and
// says that others are in development. The list is plain text, so it doesn't follow which
// functions are switched on.
QString AppLocalizationsRu::homeDrawerDescription() const
{
    return QStringLiteral("Клиент единой экосистемы «Brakmoor». Заявки, новости, мероприятия, чат, видеоконференции, VOIP и прочий разрабатываемый функционал.");
}

QString AppLocalizationsRu::homeSignOut() const
{
    return QStringLiteral("Выйти");
}

QString AppLocalizationsRu::homeChooseSection() const
{
    return QStringLiteral("Выберите раздел");
}

// The label ends with a colon and a space, and the detail follows unchanged: "timeout" gives "Не
// удалось сохранить заявку: timeout". Nothing is added when the detail is empty, so the label then
// stands alone.
QString AppLocalizationsRu::homePendingRegistrationError(const QString &errorText) const
{
    return QStringLiteral("Не удалось сохранить заявку: ") + errorText;
}

// Built like the registration error above, with a label of its own so that a failed sign-out can
// be told from a failed save.
QString AppLocalizationsRu::homeSignOutError(const QString &errorText) const
{
    return QStringLiteral("Ошибка при выходе: ") + errorText;
}

QString AppLocalizationsRu::settingsAbout() const
{
    return QStringLiteral("О приложении");
}

QString AppLocalizationsRu::settingsAboutSubtitle() const
{
    return QStringLiteral("Версия, manifest, push и медиа");
}

QString AppLocalizationsRu::settingsAdminSubtitle() const
{
    return QStringLiteral("Заявки; контент и роли — по API / сайту");
}

// For a user without an account session: the language is stored on the device, and the text
// explains that signing in is what allows it to reach the profile.
QString AppLocalizationsRu::settingsLanguageSavedSignedOut() const
{
    return QStringLiteral("Язык сохранён на этом устройстве. Войдите в аккаунт, чтобы записать в профиль.");
}

// Needs a name to show, for example "Язык сохранён: Русский" from languageNameRussian(). A
// language code would appear on screen just as it was passed.
QString AppLocalizationsRu::settingsLanguageSaved(const QString &languageName) const
{
    return QStringLiteral("Язык сохранён: ") + languageName;
}

// Says first that the language is already applied on this device, so the user doesn't repeat the
// choice because of the failed profile write. The cause is given in general terms, without the
// migration number found in the Kazakh text.
QString AppLocalizationsRu::settingsLanguageProfileSyncFailed() const
{
    return QStringLiteral("Язык на этом устройстве уже применён. В профиль не записалось — синхронизация между устройствами может быть недоступна.");
}

QString AppLocalizationsRu::languageNameEnglish() const
{
    return QStringLiteral("Английский");
}

QString AppLocalizationsRu::languageNameRussian() const
{
    return QStringLiteral("Русский");
}

// Kazakh is given by its own name in Kazakh, while the other two names here are Russian words. A
// Kazakh speaker can thus recognise the entry even when the interface is in Russian.
QString AppLocalizationsRu::languageNameKazakh() const
{
    return QStringLiteral("Қазақша");
}

QString AppLocalizationsRu::settingsLanguageTitle() const
{
    return QStringLiteral("Язык интерфейса");
}

QString AppLocalizationsRu::settingsLanguageSelected(const QString &languageName) const
{
    return QStringLiteral("Выбрано: ") + languageName;
}

QString AppLocalizationsRu::settingsAppearanceTitle() const
{
    return QStringLiteral("Внешний вид");
}

// The caller passes the theme's title, not its id: "Ulvenar" gives "Тема оформления: Ulvenar".
// L10n::themeChoiceTitle() turns an id into such a title.
QString AppLocalizationsRu::settingsThemeSelected(const QString &themeTitle) const
{
    return QStringLiteral("Тема оформления: ") + themeTitle;
}

QString AppLocalizationsRu::settingsClearSavedSignIn() const
{
    return QStringLiteral("Удалить сохранённые учётные данные для входа");
}

// Quotes the caption of the button that uses the stored email and password. The caption is
// repeated by hand, so renaming the button means editing this line too.
QString AppLocalizationsRu::settingsClearSavedSignInSubtitle() const
{
    return QStringLiteral("Email и пароль для кнопки «Войти сохранённым»");
}

QString AppLocalizationsRu::settingsSavedSignInCleared() const
{
    return QStringLiteral("Сохранённые учётные данные удалены.");
}

QString AppLocalizationsRu::commonLoading() const
{
    return QStringLiteral("Загрузка…");
}

QString AppLocalizationsRu::settingsNewsSubtitle() const
{
    return QStringLiteral("Напоминания и звук в ленте");
}

QString AppLocalizationsRu::settingsNewsBannerTitle() const
{
    return QStringLiteral("Баннер при новых материалах");
}

// Describes when the reminder is shown: the set of published news has changed since the last
// viewing, as judged locally. The sentence has to follow that behaviour if it is altered.
QString AppLocalizationsRu::settingsNewsBannerSubtitle() const
{
    return QStringLiteral("Показывать напоминание, если состав опубликованных новостей изменился с прошлого просмотра (локально).");
}

QString AppLocalizationsRu::settingsNewsSoundTitle() const
{
    return QStringLiteral("Звук при напоминании");
}

// Separates the short sound played with the banner from push messages sent by the server through
// FCM, which this setting doesn't govern.
QString AppLocalizationsRu::settingsNewsSoundSubtitle() const
{
    return QStringLiteral("Короткий сигнал вместе с баннером. Push с сервера — отдельно (FCM).");
}

QString AppLocalizationsRu::settingsAuthorPublishingTitle() const
{
    return QStringLiteral("Публикация для авторов");
}

QString AppLocalizationsRu::settingsAuthorPublishingSubtitle() const
{
    return QStringLiteral("Пункты создания в меню и на ленте");
}

QString AppLocalizationsRu::settingsPublishingMenuItemsSwitch() const
{
    return QStringLiteral("Пункты «Создать новость / мероприятие»");
}

QString AppLocalizationsRu::settingsPublishingNoProfile() const
{
    return QStringLiteral("Нет данных профиля: войдите в приложение или обратитесь к администратору.");
}

// Gives the limit on the switch: after author status is approved it can't be turned off. The text
// only informs; enforcing the rule is up to the code that handles the switch.
QString AppLocalizationsRu::settingsPublishingSwitchHint() const
{
    return QStringLiteral("Выключите, если только читаете. После одобрения статуса автора выключить нельзя.");
}

// First of three alternatives, for a user with both roles. Author alone and administrator alone
// follow, and all three say that creating is always available; only the author text adds that the
// entries can't be disabled.
QString AppLocalizationsRu::settingsPublishingAuthorAndAdmin() const
{
    return QStringLiteral("У вас статус автора и права администратора портала — создание всегда доступно.");
}

QString AppLocalizationsRu::settingsPublishingAuthor() const
{
    return QStringLiteral("У вас статус автора — создание всегда доступно, отключить пункты нельзя.");
}

QString AppLocalizationsRu::settingsPublishingAdmin() const
{
    return QStringLiteral("У вас права администратора портала (в т.ч. super_admin) — создание всегда доступно.");
}

// Same pattern as the other error texts: a fixed label, then the caller's detail with no trimming
// or translation.
QString AppLocalizationsRu::settingsProfileLoadError(const QString &errorText) const
{
    return QStringLiteral("Не удалось загрузить профиль: ") + errorText;
}

QString AppLocalizationsRu::settingsProfileLoading() const
{
    return QStringLiteral("Загрузка профиля…");
}

QString AppLocalizationsRu::statsEcosystem() const
{
    return QStringLiteral("Экосистема");
}

QString AppLocalizationsRu::statsRegistered() const
{
    return QStringLiteral("Зарегистрировано");
}

QString AppLocalizationsRu::statsEventApplications() const
{
    return QStringLiteral("Заявки на мероприятия");
}

QString AppLocalizationsRu::statsNewsViews() const
{
    return QStringLiteral("Просмотры новостей");
}

QString AppLocalizationsRu::profileFieldNotSpecified() const
{
    return QStringLiteral("Не указано");
}

QString AppLocalizationsRu::chatGeneral() const
{
    return QStringLiteral("Общий чат");
}

QString AppLocalizationsRu::callVideo() const
{
    return QStringLiteral("Видеозвонок");
}

QString AppLocalizationsRu::callAction() const
{
    return QStringLiteral("Позвонить");
}

QString AppLocalizationsRu::chatMessageHint() const
{
    return QStringLiteral("Сообщение…");
}

QString AppLocalizationsRu::chatUnavailable() const
{
    return QStringLiteral("Чат недоступен. Обратитесь к администратору.");
}

QString AppLocalizationsRu::meetingSeat() const
{
    return QStringLiteral("Место");
}

// Longer than the Kazakh text: it writes "ошибка" where that one writes "HTTP", and ends with
// advice to check the network or contact an administrator. A code of 503 gives "Переговорные
// недоступны (ошибка 503)." followed by the advice. The number is printed in decimal without any
// range check.
QString AppLocalizationsRu::meetingRoomsLoadError(int statusCode) const
{
    return QStringLiteral("Переговорные недоступны (ошибка ") + QString::number(statusCode) + QStringLiteral("). Проверьте сеть или обратитесь к администратору.");
}

// The setting's name in brackets is an identifier, so it keeps its exact spelling in both
// languages.
QString AppLocalizationsRu::meetingSiteNotConfigured() const
{
    return QStringLiteral("Сервер сайта не настроен (BRAKMOOR_WEB_BASE_URL).");
}

QString AppLocalizationsRu::meetingVideo() const
{
    return QStringLiteral("Видео");
}

QString AppLocalizationsRu::meetingYouAreOrganizer() const
{
    return QStringLiteral("Вы организатор");
}

QString AppLocalizationsRu::meetingSession() const
{
    return QStringLiteral("Сессия");
}

QString AppLocalizationsRu::inviteUserTitle() const
{
    return QStringLiteral("Кого пригласить");
}

QString AppLocalizationsRu::callConnecting() const
{
    return QStringLiteral("Подключение…");
}

QString AppLocalizationsRu::meetingRoomsTitle() const
{
    return QStringLiteral("Переговорные");
}

// The 4 is fixed text and isn't counted from the room list, so a change in the number of rooms
// means editing this line and its Kazakh counterpart.
QString AppLocalizationsRu::meetingRoomsSubtitle() const
{
    return QStringLiteral("4 комнаты, бронь по времени");
}

QString AppLocalizationsRu::meetingRoomsEmpty() const
{
    return QStringLiteral("Комнаты не найдены");
}

// The number stands between two literals that carry their own spaces, so 8 gives "До 8 человек".
// Dropping either space would run the digits into the words.
QString AppLocalizationsRu::meetingRoomCapacity(int seatCount) const
{
    return QStringLiteral("До ") + QString::number(seatCount) + QStringLiteral(" человек");
}

QString AppLocalizationsRu::meetingRoomBook() const
{
    return QStringLiteral("Забронировать");
}

QString AppLocalizationsRu::callVoiceTitle() const
{
    return QStringLiteral("Голосовой звонок");
}

QString AppLocalizationsRu::callEnd() const
{
    return QStringLiteral("Завершить");
}

QString AppLocalizationsRu::contactsTitle() const
{
    return QStringLiteral("Записная книжка");
}

QString AppLocalizationsRu::contactsEmpty() const
{
    return QStringLiteral("Пока нет других пользователей");
}

QString AppLocalizationsRu::contactsNotCallable() const
{
    return QStringLiteral("Недоступен для звонка");
}

QString AppLocalizationsRu::callPickUserTitle() const
{
    return QStringLiteral("Кому позвонить");
}

QString AppLocalizationsRu::incomingCallTitle() const
{
    return QStringLiteral("Входящий звонок");
}

// Asks about a voice call specifically, so it doesn't suit an incoming video call.
QString AppLocalizationsRu::incomingCallQuestion() const
{
    return QStringLiteral("Принять голосовой звонок?");
}

QString AppLocalizationsRu::incomingCallAccept() const
{
    return QStringLiteral("Принять");
}

QString AppLocalizationsRu::incomingCallDecline() const
{
    return QStringLiteral("Отклонить");
}

// Titles repeat the theme names in Latin letters as the Kazakh table does; only the subtitles,
// which describe colours, are written in Russian.
QString AppLocalizationsRu::themeChoiceBrakmoorTitle() const
{
    return QStringLiteral("Brakmoor");
}

QString AppLocalizationsRu::themeChoiceBrakmoorSubtitle() const
{
    return QStringLiteral("Тёмная витрина и золотой акцент");
}

QString AppLocalizationsRu::themeChoiceOstrevanTitle() const
{
    return QStringLiteral("Ostrevan");
}

QString AppLocalizationsRu::themeChoiceOstrevanSubtitle() const
{
    return QStringLiteral("Тёплый оранжевый и песочный фон");
}

QString AppLocalizationsRu::themeChoicePallumetTitle() const
{
    return QStringLiteral("Pallumet");
}

QString AppLocalizationsRu::themeChoicePallumetSubtitle() const
{
    return QStringLiteral("Зелень степи и земляные тона");
}

QString AppLocalizationsRu::themeChoiceUlvenarTitle() const
{
    return QStringLiteral("Ulvenar");
}

QString AppLocalizationsRu::themeChoiceUlvenarSubtitle() const
{
    return QStringLiteral("Бирюза и морской свет");
}

QString AppLocalizationsRu::themeChoiceNerrowinTitle() const
{
    return QStringLiteral("Nerrowin");
}

QString AppLocalizationsRu::themeChoiceNerrowinSubtitle() const
{
    return QStringLiteral("Бордо, золото, тёмный фон");
}

QString AppLocalizationsRu::themeChoiceEssardinTitle() const
{
    return QStringLiteral("Essardin");
}

QString AppLocalizationsRu::themeChoiceEssardinSubtitle() const
{
    return QStringLiteral("Индустриальный синий");
}

QString AppLocalizationsRu::themeChoiceZobrennaTitle() const
{
    return QStringLiteral("Zobrenna");
}

QString AppLocalizationsRu::themeChoiceZobrennaSubtitle() const
{
    return QStringLiteral("Хвойный зелёный и холмистый свет");
}

QString AppLocalizationsRu::themeChoiceIldrasseTitle() const
{
    return QStringLiteral("Ildrasse");
}

QString AppLocalizationsRu::themeChoiceIldrasseSubtitle() const
{
    return QStringLiteral("Холодный синий, тёмная база");
}

} // namespace verta::l10n
