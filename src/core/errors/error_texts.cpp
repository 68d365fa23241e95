/*
 * Turns caught errors and failed calls-API answers into Russian sentences for the interface. The
 * exception_ptr overloads go through dispatch(), which rethrows and hands the error to the
 * std::exception overload of the same name. There the concrete type is tried first; an error left
 * unrecognised is flattened by errorText() and then either sanitised or matched against ordered
 * substring rules, where the first match wins. Reordering those rules or the steps of the
 * sanitiser therefore changes what is shown. The only shared state is a set of function-local
 * constants built on first use.
 */
#include "core/errors/error_texts.h"

#include "platform/errors/errors.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <initializer_list>
#include <optional>

namespace verta {

namespace {

constexpr auto kCaseInsensitive = QRegularExpression::CaseInsensitiveOption;
// Makes \s and \S follow Unicode, so that a no-break space also counts as white space.
constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;

// --- sanitising -------------------------------------------------------------------------------

// The build hint for the content-server setting ("-DDIRECTUS_URL=https://..."), up to the next
// white space.
const QRegularExpression &directusBuildHint()
{
    static const QRegularExpression re(QStringLiteral("-DDIRECTUS_URL\\S*"), kCaseInsensitive | kUnicode);
    return re;
}

const QRegularExpression &directusSettingName()
{
    static const QRegularExpression re(QStringLiteral("DIRECTUS_URL"), kCaseInsensitive);
    return re;
}

const QRegularExpression &serviceNames()
{
    static const QRegularExpression re(QStringLiteral("Directus|Supabase|Superbase"), kCaseInsensitive);
    return re;
}

const QRegularExpression &whiteSpaceRuns()
{
    // Matches two or more characters, so a space followed by a line break becomes one space, while
    // a lone line break or tab stays as it is.
    static const QRegularExpression re(QStringLiteral("\\s{2,}"), kUnicode);
    return re;
}

struct Rewording {
    QString found;
    QString replacement;
};

const QList<Rewording> &rewordings()
{
    // Applied one after another, each to the result of those before. The searched sentences use
    // the wording that sanitizeUserFacingMessage has already put in: "Directus не настроен" first
    // becomes "сервер БД не настроен" and only then matches its entry here. A change to the
    // service replacement has to be carried over to these entries.
    static const QList<Rewording> list{
        {QStringLiteral("Не удалось получить данные из сервера БД"),
         QStringLiteral("Не удалось получить данные с сервера БД")},
        {QStringLiteral("Не удалось получить запись из сервера БД"),
         QStringLiteral("Не удалось получить запись с сервера БД")},
        {QStringLiteral("сервер БД не настроен"), QStringLiteral("Сервер данных не настроен")},
        {QStringLiteral("Запись в сервер БД из клиентского приложения отключена"),
         QStringLiteral("Запись с устройства отключена")},
        {QStringLiteral("Нет access token сервера БД"), QStringLiteral("Нет токена сессии")},
        {QStringLiteral("Нет событий в сервере БД"), QStringLiteral("Пока нет мероприятий")},
        {QStringLiteral("Нет access token. Войдите в приложение."), QStringLiteral("Войдите в приложение.")},
    };
    return list;
}

bool containsAny(const QString &text, std::initializer_list<const char16_t *> fragments)
{
    // The comparison is case-sensitive, so a caller that lowers its text first, as mediaTextRules
    // does, must pass lower-case fragments.
    for (const char16_t *f : fragments) {
        if (text.contains(QStringView(f)))
            return true;
    }
    return false;
}

// Rethrows a caught error to hand it to `handle`; an error that is not a std::exception, or no
// error at all, is handed to `handleText` with the text errorText() gives it.
template<typename Handle, typename HandleText>
QString dispatch(const std::exception_ptr &error, Handle handle, HandleText handleText)
{
    // A null pointer must be kept from rethrow_exception, which requires a real exception. Null
    // and non-standard exceptions both end at the last line, but with different texts: errorText()
    // gives empty text for the first and "Unknown error" for the second. A handler given empty
    // text thus decides what no error looks like: the chat and media rules answer with their
    // general sentence, the sanitiser with empty text.
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            return handle(e);
        } catch (...) {
        }
    }
    return handleText(errorText(error));
}

// --- transport failures ----------------------------------------------------------------------

// A failure of the HTTP transport in a member's words: what went wrong, never the address that
// was asked (it carries ids and internal hosts) nor anything of the answer.
QString transportFailureText(const TransportError &error)
{
    // There is no default label, so a compiler that checks enum switches can point out a newly
    // added Kind. Unknown leaves the switch and shares the general sentence below it.
    switch (error.kind()) {
    case TransportError::Kind::ConnectionTimeout:
    case TransportError::Kind::SendTimeout:
    case TransportError::Kind::ReceiveTimeout:
        return QStringLiteral("Сервер не ответил вовремя. Проверьте интернет и повторите.");
    case TransportError::Kind::ConnectionError:
        return QStringLiteral("Нет связи с сервером. Проверьте интернет и повторите.");
    case TransportError::Kind::BadResponse:
        return QStringLiteral("Сервер ответил ошибкой (HTTP %1). Повторите позже.").arg(error.status());
    case TransportError::Kind::Cancel: return QStringLiteral("Запрос отменён.");
    case TransportError::Kind::Unknown: break;
    }
    return QStringLiteral("Не удалось прочитать ответ сервера. Повторите позже.");
}

// --- back-end errors --------------------------------------------------------------------------

// A failed query of the hosted back end in a member's words. Its own message is shown only when
// it is a sentence for people (the back end's procedures raise Russian texts); the interface's
// English diagnostics, codes and details never are.
bool hasCyrillic(const QString &text)
{
    // One Cyrillic character is enough; digits, punctuation and Latin words around it do not
    // matter.
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Cyrillic)
            return true;
    }
    return false;
}

// An answer the client could not use: not JSON, or not the one row asked for.
std::optional<QString> unusableAnswerText(const BackendQueryError &error)
{
    // Both cases are recognised by exact text: the first by its code, the second by the start of
    // the message. The second also requires an empty code, so an error that carries a code is not
    // taken for a parsing failure. Rewording that message where it is raised would silently stop
    // the match.
    if (error.code() == u"PGRST116")
        return QStringLiteral("Запись на сервере не найдена. Обновите экран и повторите.");
    if (error.code().isEmpty() && error.message().startsWith(u"The answer of the back end is not valid JSON"))
        return QStringLiteral("Не удалось прочитать ответ сервера. Повторите позже.");
    return std::nullopt;
}

QString backendQueryText(const BackendQueryError &error)
{
    // Has to come before the status sentence at the end: a PGRST116 error with status 406 and an
    // English message would otherwise read as "HTTP 406" and not as a missing record.
    if (const std::optional<QString> unusable = unusableAnswerText(error))
        return *unusable;
    if (error.code() == u"42501" || error.status() == 401 || error.status() == 403)
        return QStringLiteral("Нет доступа к этим данным. Войдите снова или обратитесь к администратору.");
    const QString shown = sanitizeUserFacingMessage(error.message());
    if (hasCyrillic(shown))
        return shown;
    // A status of zero or less means there is no HTTP answer to quote, so the general sentence
    // follows.
    if (error.status() > 0)
        return QStringLiteral("Сервер ответил ошибкой (HTTP %1). Повторите позже.").arg(error.status());
    return QStringLiteral("Не удалось выполнить запрос к серверу. Повторите позже.");
}

const QString &chatNoRights()
{
    static const QString s = QStringLiteral("Нет прав на это действие в чате. Обновите приложение и войдите снова.");
    return s;
}

const QString &chatUnavailable()
{
    static const QString s = QStringLiteral(
        "Чат временно недоступен. Выйдите из приложения и войдите снова. Если не помогло — обратитесь к администратору.");
    return s;
}

const QString &chatNoAnswer()
{
    static const QString s =
        QStringLiteral("Нет ответа от сервера чата. Проверьте интернет или повторите через минуту.");
    return s;
}

const QString &chatNeedsMigration()
{
    static const QString s = QStringLiteral(
        "Чаты: обновите приложение и войдите снова. Если не помогло — администратору нужна миграция 037 в Supabase.");
    return s;
}

QString supabaseTextRules(const QString &text)
{
    // These are tests for a bare zero as the whole error: "0", a text ending in ": 0", or "errno =
    // 0". The middle test is tied to the end of the text, so "code: 05" does not match it.
    if (text == u"0" || text.endsWith(u": 0") || text.contains(u"errno = 0"))
        return chatNoAnswer();
    if (containsAny(text, {u"42501", u"row-level security"}))
        return chatNoRights();
    // Recursion alone is not enough in the last test; it must be mentioned together with
    // chat_channel.
    if (containsAny(text, {u"42P17", u"infinite recursion"})
        || (text.contains(u"chat_channel") && text.contains(u"recursion")))
        return chatUnavailable();
    if (text.contains(u"cannot delete direct channel while branches exist"))
        return QStringLiteral("Сначала удалите все ветки в личном чате.");
    if (text.contains(u"chat_list_my_channels") || (text.contains(u"PGRST202") && text.contains(u"chat_list")))
        return chatNeedsMigration();
    if (text.contains(u"duplicate key") && text.contains(u"direct_pair_key"))
        return QStringLiteral("Личный чат с этим человеком уже создан. Откройте «Lirrel-М» → «Личные чаты».");
    if (text.contains(u"member_add_failed"))
        return QStringLiteral("Не удалось добавить участника в чат. Проверьте, что вы создатель группы, и повторите.");
    if (text.contains(u"not_signed_in"))
        return QStringLiteral("Войдите в приложение, чтобы пользоваться чатом.");
    if (text.contains(u"cannot_chat_with_self"))
        return QStringLiteral("Нельзя создать чат с самим собой.");
    // Three independent signs of an outdated profile table. The last needs both words, since
    // "column" by itself could concern another table.
    if ((text.contains(u"nickname") && text.contains(u"does not exist")) || text.contains(u"42703")
        || (text.contains(u"column") && text.contains(u"profiles")))
        return QStringLiteral("Профиль не обновлён на сервере. Обратитесь к администратору.");
    return QStringLiteral("Не удалось выполнить запрос. Проверьте сеть и повторите позже.");
}

// --- media connection -------------------------------------------------------------------------

QString mediaTextRules(const QString &text)
{
    // Lowered once so that the fragments below match in any letter case, the Cyrillic one
    // included.
    const QString t = text.toLower();
    if (containsAny(t, {u"booking_not_active", u"видео доступно только в интервале брони"}))
        return QStringLiteral(
            "Видео доступно только во время брони. Создайте новую бронь или дождитесь начала текущей.");
    if (t.contains(u"no_seat_for_video"))
        return QStringLiteral("Примите приглашение на своё место (✓), затем снова нажмите «Видео».");
    if (t.contains(u"microphone_permission"))
        return QStringLiteral("Нужен доступ к микрофону в настройках телефона.");
    // The camera's refusal ("camera_permission_denied") before any other refused permission.
    if (t.contains(u"camera_permission"))
        return QStringLiteral("Нужен доступ к камере в настройках телефона.");
    // Catches a refusal that names no device and tells the member about the microphone. The named
    // permissions must be tested earlier, because "camera_permission_denied" contains this
    // fragment too.
    if (t.contains(u"permission_denied"))
        return QStringLiteral("Нужен доступ к микрофону в настройках телефона.");
    // Tested before the socket rule, since a text such as "SocketException: Failed host lookup"
    // matches both and would otherwise get the less specific sentence.
    if (containsAny(t, {u"host lookup", u"failed host", u"no address associated", u"errno = 7"}))
        return QStringLiteral("Не удалось подключиться к серверу звонка. Проверьте интернет или повторите позже.");
    if (containsAny(t,
                    {u"socket", u"connection refused", u"connection reset", u"timed out", u"network is unreachable"}))
        return QStringLiteral("Нет связи с сервером звонка. Проверьте интернет.");
    if (t.contains(u"livekit_host_unreachable"))
        return QStringLiteral("Сервер звонка сейчас недоступен. Повторите позже или обратитесь к администратору.");
    if (containsAny(t, {u"livekit_not_configured", u"503"}))
        return QStringLiteral("Звонки временно недоступны. Обратитесь к администратору.");
    return QStringLiteral("Не удалось установить соединение. Повторите позже.");
}

// The `error` entry of a calls-API body as text: strings as they are, numbers and flags in their
// usual form, objects and lists as compact JSON, and nothing for null or a missing entry.
QString jsonEntryText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    // The shortest form that reads back to the same number: an entry of 404 becomes "404", without
    // a decimal part.
    case QJsonValue::Double: return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return QString();
}

} // namespace

QString sanitizeUserFacingMessage(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return t;
    t.remove(directusBuildHint());
    // Must precede the service names: their pattern ignores case and would turn "DIRECTUS_URL"
    // into "сервер БД_URL".
    t.replace(directusSettingName(), QStringLiteral("адрес сервера данных"));
    t.replace(serviceNames(), QStringLiteral("сервер БД"));
    // Follows the removals because a hint cut from the middle leaves two spaces behind, and comes
    // before the rewordings because those expect single spaces.
    t.replace(whiteSpaceRuns(), QStringLiteral(" "));
    // A hint at either end leaves a space there. A text that was nothing but the hint is empty
    // from here on.
    t = t.trimmed();
    for (const Rewording &r : rewordings())
        t.replace(r.found, r.replacement, Qt::CaseSensitive);
    // The limit is applied last, as the replacements above can make the text longer.
    return boundedText(t, kShownTextLimit);
}

QString userFacingErrorMessage(const std::exception &error)
{
    if (const auto *app = dynamic_cast<const AppException *>(&error))
        return sanitizeUserFacingMessage(app->message());
    if (const auto *transport = dynamic_cast<const TransportError *>(&error))
        return transportFailureText(*transport);
    if (const auto *query = dynamic_cast<const BackendQueryError *>(&error))
        return backendQueryText(*query);
    // Other error types have no sentence of their own here, so their full text is shown after
    // cleaning.
    return sanitizeUserFacingMessage(errorText(error));
}

QString userFacingErrorMessage(const std::exception_ptr &error)
{
    return dispatch(
        error, [](const std::exception &e) { return userFacingErrorMessage(e); },
        [](const QString &text) { return sanitizeUserFacingMessage(text); });
}

QString supabaseErrorUserMessage(const std::exception &error)
{
    if (const auto *query = dynamic_cast<const BackendQueryError *>(&error)) {
        const QString message = query->message().trimmed();
        const QString &code = query->code();
        // The code and the message are tested separately, so the rule also holds when only one of
        // them names the cause. These checks come before the general branch, which would show the
        // raw message.
        if (code == u"42501" || message.contains(u"row-level security"))
            return chatNoRights();
        if (code == u"42P17" || message.contains(u"infinite recursion"))
            return chatUnavailable();
        // What the client itself found wrong with the answer is no message of the back end.
        if (const std::optional<QString> unusable = unusableAnswerText(*query))
            return *unusable;
        if (!message.isEmpty()) {
            // For example, the message "limit reached" with code "P0001" gives "Ошибка чата: limit
            // reached (код P0001)". The sanitiser runs on the joined text, so its length limit
            // covers the prefix and the code as well.
            QString text = QStringLiteral("Ошибка чата: ") + message;
            if (!code.isEmpty())
                text += QStringLiteral(" (код ") + code + QLatin1Char(')');
            return sanitizeUserFacingMessage(text);
        }
    }
    // Reached by other error types and by a query error with a blank message. For the latter,
    // errorText() still contains the code: "PostgrestException(message: , code: 42703)" matches
    // the profile rule.
    return supabaseTextRules(errorText(error));
}

QString supabaseErrorUserMessage(const std::exception_ptr &error)
{
    return dispatch(
        error, [](const std::exception &e) { return supabaseErrorUserMessage(e); }, supabaseTextRules);
}

QString voiceCallApiErrorMessage(int status, const QJsonValue &body)
{
    // A body that is not an object, such as a list or null, goes straight to the status.
    if (body.isObject()) {
        const QString code = jsonEntryText(body.toObject().value(QStringLiteral("error")));
        if (code == u"call_already_ringing")
            return QStringLiteral(
                "Звонок уже идёт между вами. Подождите минуту или попросите собеседника открыть приложение.");
        if (code == u"callee_not_available" || code == u"callee_not_found")
            return QStringLiteral("Этот контакт сейчас недоступен для звонков (настройки приватности).");
        if (code == u"cannot_call_self")
            return QStringLiteral("Нельзя позвонить самому себе.");
        // Uses the media rules so that a call that cannot start and a connection that fails give
        // the same sentence for the same cause.
        if (code == u"livekit_not_configured" || code == u"livekit_host_unreachable")
            return mediaTextRules(code);
        // A blank entry says as little as a missing one: the status decides then, so the member
        // never gets an empty sentence.
        if (!code.trimmed().isEmpty())
            return sanitizeUserFacingMessage(code);
    }
    // Decides only when the body gave no usable entry: an empty object with status 409 reports a
    // call already active, while status 500 gives "(код 500)".
    switch (status) {
    case 404: return QStringLiteral("Контакт недоступен для звонка.");
    case 409: return QStringLiteral("Звонок уже активен. Повторите через минуту.");
    case 503: return QStringLiteral("Сервер звонка временно недоступен.");
    default: break;
    }
    return QStringLiteral("Не удалось начать звонок (код %1).").arg(status);
}

QString mediaConnectErrorMessage(const std::exception &error)
{
    if (const auto *app = dynamic_cast<const AppException *>(&error)) {
        // Tested for emptiness after cleaning, since a message made up of the build hint alone has
        // nothing left to show. Such an error goes on to the rules below.
        const QString message = sanitizeUserFacingMessage(app->message()).trimmed();
        if (!message.isEmpty())
            return message;
    }
    return mediaTextRules(errorText(error));
}

QString mediaConnectErrorMessage(const std::exception_ptr &error)
{
    return dispatch(
        error, [](const std::exception &e) { return mediaConnectErrorMessage(e); }, mediaTextRules);
}

} // namespace verta
