/*
 * Table-driven checks of the functions that turn an error, or a refused call request, into the
 * sentence a user reads. Qt Test runs each slot once for every row of the slot with the same name
 * plus _data, so a row is a whole test case and its name is what a failure reports. Errors travel
 * through the tables as std::exception_ptr, which keeps their dynamic type and can also hold a
 * value of another type or nothing. The three slots that take errors try a row twice, through the
 * pointer and, where one exists, through a std::exception reference, so both overloads have to
 * agree.
 */
#include <QtTest>

#include "core/errors/error_texts.h"
#include "platform/errors/errors.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <stdexcept>

using namespace verta;

// Lets std::exception_ptr be a column type, since addColumn and QFETCH find types through Qt's
// metatype system. The macro specialises a Qt template and therefore has to stand outside every
// namespace.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// The stored exception has exactly the type E, deduced from the argument. Pass the concrete class:
// an argument typed as a base class would be sliced, and the row would exercise the wrong branch.
template<typename E>
std::exception_ptr caught(E error)
{
    return std::make_exception_ptr(std::move(error));
}

// An error that offers nothing but its what() text, for the rows in which fragments of the text
// alone decide the result.
std::exception_ptr plain(const char *text)
{
    return caught(std::runtime_error(text));
}

std::exception_ptr app(const QString &message)
{
    return caught(AppException(message));
}

// Runs `routine` on the error as a std::exception reference, the way a catch block hands it on.
// Errors that are not std::exception (or none) have no such form; `ok` is false for them.
template<typename Routine>
QString onReference(const std::exception_ptr &error, Routine routine, bool *ok)
{
    *ok = false;
    // std::rethrow_exception must not be given a null pointer, and the "no error" rows pass one.
    if (!error)
        return QString();
    try {
        // Standard C++ reaches the object behind an exception_ptr only by throwing it again and
        // catching it.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        *ok = true;
        // The routine runs inside the handler because the reference need not outlive it; the
        // QString leaves by value. An exception thrown by the routine itself is not caught by the
        // handler below but goes on to the test.
        return routine(e);
    } catch (...) {
    }
    return QString();
}

// Builds the body of an answer from JSON text. The text is wrapped in a list and taken out again
// as element 0, because QJsonDocument wants a list or an object at the top: "null" becomes
// "[null]" and comes back as a JSON null.
QJsonValue json(const char *text)
{
    // Undefined stands for an answer with no body at all, which is different from a body that says
    // null.
    if (!*text)
        return QJsonValue(QJsonValue::Undefined);
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]", &err);
    // Guards the literals in the table: a malformed one gives an empty document, and its row would
    // quietly turn into the no-body case. It acts only in builds with Qt's asserts enabled.
    Q_ASSERT(err.error == QJsonParseError::NoError);
    return doc.array().at(0);
}

// Expected sentences are written out here and not fetched from the tested code, so a change of
// wording there makes rows fail. R answers missing rights (42501, row-level security), U a
// recursive policy (42P17).
const QString R = QStringLiteral("Нет прав на это действие в чате. Обновите приложение и войдите снова.");
const QString U = QStringLiteral(
    "Чат временно недоступен. Выйдите из приложения и войдите снова. Если не помогло — обратитесь к администратору.");
// Expected when the error text is "0", ends in ": 0" or contains "errno = 0".
const QString N = QStringLiteral("Нет ответа от сервера чата. Проверьте интернет или повторите через минуту.");
// Expected when the chat list function is reported as missing.
const QString M = QStringLiteral(
    "Чаты: обновите приложение и войдите снова. Если не помогло — администратору нужна миграция 037 в Supabase.");
// The chat text's last resort, also for a null pointer and for errors that are not std::exception.
const QString kChatFallback = QStringLiteral("Не удалось выполнить запрос. Проверьте сеть и повторите позже.");
const QString kProfile = QStringLiteral("Профиль не обновлён на сервере. Обратитесь к администратору.");

const QString kBooking =
    QStringLiteral("Видео доступно только во время брони. Создайте новую бронь или дождитесь начала текущей.");
const QString kSeat = QStringLiteral("Примите приглашение на своё место (✓), затем снова нажмите «Видео».");
const QString kMicrophone = QStringLiteral("Нужен доступ к микрофону в настройках телефона.");
const QString kCamera = QStringLiteral("Нужен доступ к камере в настройках телефона.");
// Kept apart from kNoLink: this one is for a name that could not be resolved, the other for a
// connection that failed, broke or timed out.
const QString kHostLookup =
    QStringLiteral("Не удалось подключиться к серверу звонка. Проверьте интернет или повторите позже.");
const QString kNoLink = QStringLiteral("Нет связи с сервером звонка. Проверьте интернет.");
// This sentence and kCallsOff are expected from two routines, the one for call requests and the
// one for media connections, so a new wording has to reach both.
const QString kMediaHostDown =
    QStringLiteral("Сервер звонка сейчас недоступен. Повторите позже или обратитесь к администратору.");
const QString kCallsOff = QStringLiteral("Звонки временно недоступны. Обратитесь к администратору.");
// Also expected in place of an application message that is empty once cleaned; the general text
// leaves such a message empty.
const QString kMediaFallback = QStringLiteral("Не удалось установить соединение. Повторите позже.");

} // namespace

// Qt Test pairs a slot with its table by name through the meta-object, so rename X and X_data
// together.
class TstErrorTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sanitize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        // Nothing in gives nothing out: the cleaner supplies no substitute sentence, which leaves
        // that choice to its callers.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("only blanks") << " \t\n  "
                                     << "";
        QTest::newRow("plain text untouched") << "Событие не найдено"
                                              << "Событие не найдено";
        QTest::newRow("single newline kept") << "строка\nвторая"
                                             << "строка\nвторая";

        // Trim, service name, collapsed runs.
        QTest::newRow("Directus between double spaces") << "   Ошибка  Directus  при чтении  "
                                                        << "Ошибка сервер БД при чтении";
        // Matching ignores case, and the spelling "superbase" counts as the service name too.
        QTest::newRow("service names in any case") << "SUPABASE, superbase и DiReCtUs"
                                                   << "сервер БД, сервер БД и сервер БД";
        // A run of two or more white-space characters becomes one blank, whatever it is made of: "
        // \t " and "\n\n" each shrink to " ". The lone newline in the row "single newline kept" is
        // no run and survives.
        QTest::newRow("mixed white-space runs") << "a \t b\n\nc"
                                                << "a b c";
        // Non-breaking spaces count as white space and end up as an ordinary blank. The escape
        // takes exactly four hex digits, so the b behind it is a letter of the text.
        QTest::newRow("non-breaking spaces run") << QStringLiteral("a\u00A0\u00A0b") << "a b";

        // The build hint for the content-server setting.
        QTest::newRow("build hint then more text")
            << "Пересоберите с -DDIRECTUS_URL=https://cms.example/x?y=1 и повторите"
            << "Пересоберите с и повторите";
        QTest::newRow("build hint in lower case") << "-ddirectus_url=https://cms.example хвост"
                                                  << "хвост";
        // The value is optional. What remains is "задайте " with a trailing blank, so trimming has
        // to follow the removal.
        QTest::newRow("build hint without value") << "задайте -DDIRECTUS_URL"
                                                  << "задайте";
        // Removal starts at the hyphen even without a blank before it, and ends at the first blank
        // after the value. That single blank stays.
        QTest::newRow("hint glued to a word") << "флаг:-DDIRECTUS_URL=1 конец"
                                              << "флаг: конец";
        // A message can vanish completely here; the media table has a row for what its routine
        // then shows.
        QTest::newRow("only the hint") << "  -DDIRECTUS_URL=https://cms.example  "
                                       << "";
        // Only the hint for this one setting is removed, not every -D option.
        QTest::newRow("other setting's hint stays") << "-DAPP_MODE=demo"
                                                    << "-DAPP_MODE=demo";

        // The setting's name alone.
        QTest::newRow("setting name lower case") << "не задан directus_url"
                                                 << "не задан адрес сервера данных";
        // Without the -D prefix only the name is replaced and "=пусто" stays. The setting's name
        // contains a service name, so a plain replacement of "Directus" done first would leave
        // "сервер БД_URL".
        QTest::newRow("setting name upper case keeps its suffix") << "DIRECTUS_URL=пусто"
                                                                  << "адрес сервера данных=пусто";

        // Rewordings, also when the wording only appears after the names are replaced.
        QTest::newRow("data from -> with") << "Не удалось получить данные из сервера БД"
                                           << "Не удалось получить данные с сервера БД";
        QTest::newRow("record from -> with") << "Не удалось получить запись из сервера БД (404)"
                                             << "Не удалось получить запись с сервера БД (404)";
        // Two steps: the name becomes "сервер БД", and the sentence that results is then reworded
        // to start with "Сервер данных". In the opposite order the second wording would never be
        // found.
        QTest::newRow("not configured, after the name") << "Directus не настроен. Обратитесь к администратору."
                                                        << "Сервер данных не настроен. Обратитесь к администратору.";
        // The rewording looks for the lower-case form that the name replacement produces, so this
        // capitalised sentence passes unchanged.
        QTest::newRow("not configured is case-sensitive") << "Сервер БД не настроен"
                                                          << "Сервер БД не настроен";
        QTest::newRow("writing disabled") << "Запись в Supabase из клиентского приложения отключена."
                                          << "Запись с устройства отключена.";
        // Shares its beginning with the row "no access token" below. What follows the word "token"
        // decides which sentence comes out, so a rule for the shorter beginning must not take this
        // one.
        QTest::newRow("no session token") << "Нет access token сервера БД"
                                          << "Нет токена сессии";
        QTest::newRow("no events") << "Нет событий в сервере БД"
                                   << "Пока нет мероприятий";
        QTest::newRow("no access token") << "Нет access token. Войдите в приложение."
                                         << "Войдите в приложение.";
        QTest::newRow("every occurrence") << "Нет событий в сервере БД; Нет событий в сервере БД"
                                          << "Пока нет мероприятий; Пока нет мероприятий";

        // A server's megabyte is cut to what a view can show, with an ellipsis.
        QTest::newRow("a megabyte") << QString(1 << 20, QLatin1Char('x')) << QString(299, QLatin1Char('x')) + u'…';
        // The limit is 300 UTF-16 units with the ellipsis included: the megabyte above ends as 299
        // + 1, while a text of exactly 300 passes uncut.
        QTest::newRow("exactly the bound") << QString(300, QLatin1Char('y')) << QString(300, QLatin1Char('y'));
        // The raw text has 2 + 8 + 400 + 1 = 411 units but only 11 once cleaned. Cutting before
        // cleaning would lose the z and add an ellipsis.
        QTest::newRow("cut after cleaning") << QStringLiteral("  Supabase") + QString(400, QLatin1Char(' ')) + "z"
                                            << "сервер БД z";
        // Each emoji takes two UTF-16 units, so the text has 298 + 4 = 302 and must be cut.
        // Keeping 299 units would split the first emoji, so the cut moves back to 298 and the
        // result is 299 long.
        QTest::newRow("no half of a surrogate pair")
            << QString(298, QLatin1Char('a')) + QStringLiteral("😀😀") << QString(298, QLatin1Char('a')) + u'…';
    }
    void sanitize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(sanitizeUserFacingMessage(input), expected);
    }

    // The general text passes on the sentence an error carries and merely cleans it. Failed
    // queries and transport failures are the exception: they get fixed sentences chosen by code,
    // status or kind, apart from a query message that is already Russian.
    void userFacing_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("expected");

        QTest::newRow("app exception reworded")
            << app("Нет access token. Войдите в приложение.") << "Войдите в приложение.";
        QTest::newRow("app exception cleaned") << app("  Directus   недоступен ") << "сервер БД недоступен";
        // The second argument is the underlying cause. Its English text must not show up in the
        // result.
        QTest::newRow("app exception shows message, not cause")
            << caught(AppException(QStringLiteral("Не удалось получить данные с сервера БД"),
                                   std::make_shared<TransportError>(TransportError::Kind::ConnectionError,
                                                                    QStringLiteral("Connection refused"))))
            << "Не удалось получить данные с сервера БД";
        QTest::newRow("empty app exception") << app("") << "";
        QTest::newRow("other error's text") << plain("Supabase  timeout") << "сервер БД timeout";
        // Failed queries of the back end: never the interface's own English text or its codes.
        const auto query = [](const char *message, const char *code, int status, const char *details = "") {
            // The status comes last and matters in this table. The chat table further down leaves
            // it out and runs with the constructor's default.
            return caught(BackendQueryError(QString::fromUtf8(message), QString::fromUtf8(code),
                                            QString::fromUtf8(details), QString(), status));
        };
        const QString noAccess =
            QStringLiteral("Нет доступа к этим данным. Войдите снова или обратитесь к администратору.");
        QTest::newRow("query: refused, empty message") << query("[]", "403", 403, "HTTP 403") << noAccess;
        // The code 42501 outranks the status. By status alone this row would read like the 22P02
        // row below, "HTTP 400".
        QTest::newRow("query: no rights") << query("permission denied for table profiles", "42501", 400) << noAccess;
        QTest::newRow("query: signed out") << query("JWT expired", "PGRST301", 401) << noAccess;
        // Recognised by its code, so the status 406 is not mentioned.
        QTest::newRow("query: not one row") << query("JSON object requested, multiple (or no) rows returned",
                                                     "PGRST116", 406, "The result contains 0 rows")
                                            << "Запись на сервере не найдена. Обновите экран и повторите.";
        // The status is 200 and there is no code, so the failure shows only in the message and
        // details. A sentence blaming HTTP 200 would mislead the user.
        QTest::newRow("query: answer not JSON")
            << query("The answer of the back end is not valid JSON (HTTP 200)", "", 200, "JSON parse error")
            << "Не удалось прочитать ответ сервера. Повторите позже.";
        QTest::newRow("query: English message with a status")
            << query("invalid input syntax for type uuid", "22P02", 400)
            << "Сервер ответил ошибкой (HTTP 400). Повторите позже.";
        // Status 0 means that none is known, and the sentence then leaves the number out.
        QTest::newRow("query: English message, no status")
            << query("boom", "22P02", 0) << "Не удалось выполнить запрос к серверу. Повторите позже.";
        // A Russian message is shown, cleaned, even though there is a status that would otherwise
        // give the HTTP sentence.
        QTest::newRow("query: the back end's Russian sentence")
            << query("Supabase   недоступен", "", 503) << "сервер БД недоступен";
        // Passed through as a bare code; only the chat text translates it into a sentence.
        QTest::newRow("state error code") << caught(StateError(QStringLiteral("not_signed_in"))) << "not_signed_in";
        // An int gives the routine no text to read, so a fixed phrase stands in. A null pointer,
        // in contrast, gives an empty text.
        QTest::newRow("not a std::exception") << std::make_exception_ptr(42) << "Unknown error";
        QTest::newRow("no error") << std::exception_ptr() << "";

        // Transport failures by their kind: never the address asked, which names ids and hosts.
        const QString url = QStringLiteral("http://10.0.0.5/rest/v1/profiles?auth_user_id=eq.5e0c1a00");
        // The address is put into the message as well as the url argument, and the body holds text
        // of its own. Comparing the whole sentence thus proves that only the kind and the status
        // were used.
        const auto transport = [&url](TransportError::Kind kind, int status = 0) {
            return caught(TransportError(kind, QStringLiteral("SocketException: refused (GET %1)").arg(url), status,
                                         QByteArrayLiteral("{\"message\":\"boom\"}"), url));
        };
        // Running out of time while connecting and while receiving is the same thing to the user.
        const QString noAnswer = QStringLiteral("Сервер не ответил вовремя. Проверьте интернет и повторите.");
        QTest::newRow("transport: connect time-out") << transport(TransportError::Kind::ConnectionTimeout) << noAnswer;
        QTest::newRow("transport: receive time-out") << transport(TransportError::Kind::ReceiveTimeout) << noAnswer;
        QTest::newRow("transport: no connection") << transport(TransportError::Kind::ConnectionError)
                                                  << "Нет связи с сервером. Проверьте интернет и повторите.";
        QTest::newRow("transport: refused status") << transport(TransportError::Kind::BadResponse, 503)
                                                   << "Сервер ответил ошибкой (HTTP 503). Повторите позже.";
        QTest::newRow("transport: cancelled") << transport(TransportError::Kind::Cancel) << "Запрос отменён.";
        QTest::newRow("transport: unreadable answer")
            << transport(TransportError::Kind::Unknown) << "Не удалось прочитать ответ сервера. Повторите позже.";
    }
    void userFacing()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, expected);
        QCOMPARE(userFacingErrorMessage(error), expected);
        bool ok = false;
        // The lambda is needed because the function is overloaded: its bare name could not settle
        // the template parameter Routine. The parameter type picks the reference overload.
        const QString viaReference = onReference(
            error, [](const std::exception &e) { return userFacingErrorMessage(e); }, &ok);
        // Rows with an int or with no error have no reference form; for them the comparison
        // through the pointer is the whole check.
        if (ok)
            QCOMPARE(viaReference, expected);
    }

    // A query error with a usable message is judged by its code and message first, and if unknown
    // is shown as "Ошибка чата: …". A query error with a blank message, like other errors, is
    // judged by fragments of its text. Where fragments overlap, the order of the rules decides,
    // and several rows pin that order.
    void supabase_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("expected");
        const auto query = [](const char *message, const char *code = "", const char *details = "") {
            return caught(
                BackendQueryError(QString::fromUtf8(message), QString::fromUtf8(code), QString::fromUtf8(details)));
        };

        // Query errors of the back end.
        QTest::newRow("query: code 42501") << query("permission denied for table chat_messages", "42501") << R;
        // No code is given here: the message alone is enough. The row for 42P17 shows the reverse,
        // a code beside a message that says nothing.
        QTest::newRow("query: row-level security")
            << query("new row violates row-level security policy for table \"chat_members\"") << R;
        QTest::newRow("query: code 42P17") << query("whatever", "42P17") << U;
        // The wording counts even when the code, XX000, points elsewhere.
        QTest::newRow("query: infinite recursion")
            << query("infinite recursion detected in policy for relation \"chat_members\"", "XX000") << U;
        // Plain text with these same words gets the "already created" sentence further down. A
        // query error does not: its message is trimmed and shown with the code in brackets.
        QTest::newRow("query: message and code, even naming direct_pair_key")
            << query("  duplicate key value violates unique constraint \"direct_pair_key\" ", "23505")
            << "Ошибка чата: duplicate key value violates unique constraint \"direct_pair_key\" (код 23505)";
        // With an empty code the whole bracket is left out, not just the number.
        QTest::newRow("query: message without code")
            << query("duplicate key value violates unique constraint \"direct_pair_key\"")
            << "Ошибка чата: duplicate key value violates unique constraint \"direct_pair_key\"";
        QTest::newRow("query: message is cleaned")
            << query("Supabase  refused", "P0001") << "Ошибка чата: сервер БД refused (код P0001)";
        // The same code arriving as a StateError is translated; see the row "not_signed_in state
        // error".
        QTest::newRow("query: not_signed_in message is not translated")
            << query("not_signed_in", "P0001") << "Ошибка чата: not_signed_in (код P0001)";
        // Without a message the rules look at the error's other parts: PGRST202 comes from the
        // code and chat_list from the details, and together they give M.
        QTest::newRow("query: empty message, general rules on its text")
            << query("", "PGRST202", "Could not find the function public.chat_list_my_channels") << M;
        // Blanks count as no message, so the code 42703 decides and no "Ошибка чата:" with nothing
        // behind it appears.
        QTest::newRow("query: blank message with column code") << query("   ", "42703") << kProfile;
        // Gives the same sentence as the general text, without the chat prefix.
        QTest::newRow("query: not one row is no chat message")
            << query("JSON object requested, multiple (or no) rows returned", "PGRST116", "The result contains 2 rows")
            << "Запись на сервере не найдена. Обновите экран и повторите.";
        QTest::newRow("query: unreadable answer is no chat message")
            << query("The answer of the back end is not valid JSON (HTTP 200)", "", "JSON parse error")
            << "Не удалось прочитать ответ сервера. Повторите позже.";
        QTest::newRow("query: empty message, nothing known") << query("", "23505") << kChatFallback;

        // General rules on the error's text.
        QTest::newRow("exactly 0") << plain("0") << N;
        QTest::newRow("ends with : 0") << plain("ClientException: Connection closed: 0") << N;
        // Here the marker sits in the middle of the text, so it is searched for anywhere, unlike
        // ": 0", which has to be at the end.
        QTest::newRow("errno = 0") << plain("SocketException: (OS Error: Success, errno = 0), port = 443") << N;
        // Contains the markers of two rules and so fixes their order: no answer is tested before
        // rights.
        QTest::newRow("no answer wins over the rest") << plain("row-level security, errno = 0") << N;
        // "0" must be the entire text or follow a colon and a blank at the end. Merely ending in 0
        // is not enough.
        QTest::newRow("10 is not 0") << plain("10") << kChatFallback;
        // Contains ": 0", but not at the very end.
        QTest::newRow("ends with : 01") << plain("code: 01") << kChatFallback;
        QTest::newRow("42501 in text") << plain("error 42501 at insert") << R;
        QTest::newRow("row-level security in text") << plain("violates row-level security policy") << R;
        QTest::newRow("row-level security is case-sensitive") << plain("ROW-LEVEL SECURITY") << kChatFallback;
        QTest::newRow("rights win over recursion") << plain("42501 and 42P17") << R;
        QTest::newRow("42P17 in text") << plain("code 42P17") << U;
        QTest::newRow("infinite recursion in text") << plain("infinite recursion detected") << U;
        // Neither word is enough alone, as the next row shows for recursion. The table name
        // matches because "chat_channels" contains "chat_channel".
        QTest::newRow("chat_channel and recursion") << plain("policy on chat_channels: recursion") << U;
        QTest::newRow("recursion alone") << plain("recursion") << kChatFallback;
        QTest::newRow("branches exist") << plain("P0001: cannot delete direct channel while branches exist")
                                        << "Сначала удалите все ветки в личном чате.";
        QTest::newRow("chat_list_my_channels") << plain("function chat_list_my_channels() does not exist") << M;
        QTest::newRow("PGRST202 and chat_list") << plain("PGRST202: chat_list_unread not found") << M;
        // The code only says that some function was not found; it takes chat_list beside it to
        // blame the missing migration.
        QTest::newRow("PGRST202 alone") << plain("PGRST202") << kChatFallback;
        QTest::newRow("duplicate direct pair")
            << plain("duplicate key value violates unique constraint direct_pair_key")
            << "Личный чат с этим человеком уже создан. Откройте «Lirrel-М» → «Личные чаты».";
        // Other unique constraints can fail in the same words, so the personal chat sentence also
        // needs direct_pair_key.
        QTest::newRow("duplicate key alone") << plain("duplicate key value") << kChatFallback;
        QTest::newRow("member_add_failed")
            << plain("member_add_failed")
            << "Не удалось добавить участника в чат. Проверьте, что вы создатель группы, и повторите.";
        QTest::newRow("not_signed_in state error")
            << caught(StateError(QStringLiteral("not_signed_in"))) << "Войдите в приложение, чтобы пользоваться чатом.";
        QTest::newRow("cannot_chat_with_self") << plain("cannot_chat_with_self") << "Нельзя создать чат с самим собой.";
        // This text also contains the pair "column" and "profiles" tested below, which leads to
        // the same sentence.
        QTest::newRow("nickname does not exist") << plain("column profiles.nickname does not exist") << kProfile;
        QTest::newRow("42703 in text") << plain("error 42703") << kProfile;
        QTest::newRow("column and profiles") << plain("column \"x\" of relation profiles") << kProfile;
        // The word alone may stand in any message, so it proves nothing about a missing column.
        QTest::newRow("nickname alone") << plain("nickname") << kChatFallback;
        // A 401 from signing in gets no sentence of its own here; the routine asks only for the
        // known fragments.
        QTest::newRow("auth error") << caught(AuthError(QStringLiteral("Invalid JWT"), 401)) << kChatFallback;
        QTest::newRow("transport failure")
            << caught(TransportError(TransportError::Kind::ConnectionError, QStringLiteral("Connection refused")))
            << kChatFallback;
        QTest::newRow("anything else") << plain("boom") << kChatFallback;
        QTest::newRow("not a std::exception") << std::make_exception_ptr(7) << kChatFallback;
        // A null pointer still produces a sentence, whereas the general text returns an empty one.
        QTest::newRow("no error") << std::exception_ptr() << kChatFallback;
    }
    void supabase()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, expected);
        QCOMPARE(supabaseErrorUserMessage(error), expected);
        bool ok = false;
        const QString viaReference = onReference(
            error, [](const std::exception &e) { return supabaseErrorUserMessage(e); }, &ok);
        if (ok)
            QCOMPARE(viaReference, expected);
    }

    // This routine gets a status and a parsed body instead of an error. A usable "error" entry of
    // the body decides first; the status is consulted only when there is none.
    void voiceCall_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QString>("expected");

        const QString ringing = QStringLiteral(
            "Звонок уже идёт между вами. Подождите минуту или попросите собеседника открыть приложение.");
        // Expected for both callee_not_available and callee_not_found, so the sentence does not
        // reveal which of the two it was.
        const QString privacy = QStringLiteral("Этот контакт сейчас недоступен для звонков (настройки приватности).");
        // For a bare 409. With the code call_already_ringing the same status gives the more exact
        // sentence above.
        const QString active = QStringLiteral("Звонок уже активен. Повторите через минуту.");
        const QString contact = QStringLiteral("Контакт недоступен для звонка.");

        QTest::newRow("call_already_ringing") << 409 << json(R"({"error":"call_already_ringing"})") << ringing;
        QTest::newRow("callee_not_available") << 403 << json(R"({"error":"callee_not_available"})") << privacy;
        QTest::newRow("callee_not_found") << 404 << json(R"({"error":"callee_not_found"})") << privacy;
        QTest::newRow("cannot_call_self")
            << 400 << json(R"({"error":"cannot_call_self"})") << "Нельзя позвонить самому себе.";
        QTest::newRow("livekit_not_configured") << 503 << json(R"({"error":"livekit_not_configured"})") << kCallsOff;
        QTest::newRow("livekit_host_unreachable")
            << 502 << json(R"({"error":"livekit_host_unreachable"})") << kMediaHostDown;
        // An unknown code is shown as text after cleaning, not replaced by the status sentence.
        QTest::newRow("other code is cleaned")
            << 500 << json(R"({"error":"  Supabase   недоступен "})") << "сервер БД недоступен";
        // The status 404 alone would give the contact sentence.
        QTest::newRow("code wins over status")
            << 404 << json(R"({"error":"cannot_call_self"})") << "Нельзя позвонить самому себе.";
        // A number is turned into text and treated like any other unknown code.
        QTest::newRow("numeric error entry") << 500 << json(R"({"error":42})") << "42";

        QTest::newRow("409 with empty error") << 409 << json(R"({"error":""})") << active;
        // Blanks are as good as no entry, so the status takes over.
        QTest::newRow("409 with blank error") << 409 << json(R"({"error":"   "})") << active;
        // Only the "error" entry is read; "message" is ignored.
        QTest::newRow("404 without error entry") << 404 << json(R"({"message":"nope"})") << contact;
        // A null entry counts as missing and must not surface as a word.
        QTest::newRow("404 with null error") << 404 << json(R"({"error":null})") << contact;
        QTest::newRow("503 without body") << 503 << json("") << "Сервер звонка временно недоступен.";
        QTest::newRow("500 with text body")
            << 500 << json(R"("Internal Server Error")") << "Не удалось начать звонок (код 500).";
        // The code sits inside a list, not in an object at the top, so it is not looked for.
        QTest::newRow("500 with list body")
            << 500 << json(R"([{"error":"cannot_call_self"}])") << "Не удалось начать звонок (код 500).";
        // Status 0 is printed here, unlike in the general text, which drops it.
        QTest::newRow("no status") << 0 << json("null") << "Не удалось начать звонок (код 0).";
    }
    void voiceCall()
    {
        QFETCH(int, status);
        QFETCH(QJsonValue, body);
        QFETCH(QString, expected);
        QCOMPARE(voiceCallApiErrorMessage(status, body), expected);
    }

    // An application message comes first and is only cleaned. Otherwise fragments of the error
    // text are searched without regard to case, and the first rule that fits wins, so narrow
    // fragments have to be tested before the broader ones they can appear with.
    void mediaConnect_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("expected");
        const auto transport = [](TransportError::Kind kind, const char *message, int status = 0) {
            return caught(TransportError(kind, QString::fromUtf8(message), status));
        };

        QTest::newRow("app exception message") << app("  Бронь   окончена ") << "Бронь окончена";
        QTest::newRow("app exception is cleaned") << app("Directus") << "сервер БД";
        // As plain text "socket closed" would give kNoLink; the type of the error protects its
        // message from the fragment rules.
        QTest::newRow("app exception naming a fragment keeps its message") << app("socket closed") << "socket closed";
        QTest::newRow("empty app exception") << app("") << kMediaFallback;
        QTest::newRow("blank app exception") << app("   ") << kMediaFallback;
        // The check for an empty message has to come after cleaning: this text is not empty until
        // the build hint is removed.
        QTest::newRow("app exception emptied by the cleaner") << app("-DDIRECTUS_URL=x") << kMediaFallback;

        QTest::newRow("booking_not_active") << plain("BOOKING_NOT_ACTIVE") << kBooking;
        QTest::newRow("booking interval, Russian")
            << plain("Ошибка: Видео доступно только в интервале брони") << kBooking;
        QTest::newRow("no_seat_for_video") << plain("no_seat_for_video") << kSeat;
        QTest::newRow("microphone_permission") << plain("microphone_permission") << kMicrophone;
        QTest::newRow("permission_denied") << plain("Permission_Denied") << kMicrophone;
        QTest::newRow("camera_permission") << plain("camera_permission") << kCamera;
        // Contains "permission_denied" too, which alone means the microphone. The camera therefore
        // has to be tested first.
        QTest::newRow("camera_permission_denied") << plain("camera_permission_denied") << kCamera;
        QTest::newRow("camera wins over socket") << plain("camera_permission after socket") << kCamera;
        QTest::newRow("host lookup") << plain("Failed host lookup: 'media.example'") << kHostLookup;
        QTest::newRow("failed host") << plain("failed host") << kHostLookup;
        QTest::newRow("no address associated") << plain("No address associated with hostname") << kHostLookup;
        QTest::newRow("errno = 7") << plain("OS Error, errno = 7") << kHostLookup;
        // "SocketException" also contains "socket", so the lookup rule must come before the rule
        // for a lost link.
        QTest::newRow("host lookup wins over socket")
            << plain("SocketException: Failed host lookup: 'x'") << kHostLookup;
        QTest::newRow("socket, upper case") << plain("SOCKET closed") << kNoLink;
        QTest::newRow("socket, mixed case") << plain("WebSocket failed") << kNoLink;
        QTest::newRow("connection refused") << plain("Connection refused") << kNoLink;
        QTest::newRow("connection reset") << plain("Connection reset by peer") << kNoLink;
        QTest::newRow("timed out") << plain("Operation Timed Out") << kNoLink;
        QTest::newRow("network is unreachable") << plain("Network is unreachable") << kNoLink;
        // Carries 503 as well, which alone would give kCallsOff, so the named code is tested
        // before the number.
        QTest::newRow("livekit_host_unreachable") << plain("livekit_host_unreachable (503)") << kMediaHostDown;
        QTest::newRow("livekit_not_configured") << plain("livekit_not_configured") << kCallsOff;
        QTest::newRow("503") << plain("HTTP 503") << kCallsOff;
        QTest::newRow("nothing known") << plain("boom") << kMediaFallback;

        // Transport failures in the forms the HTTP client raises.
        QTest::newRow("transport: host not found")
            << transport(TransportError::Kind::ConnectionError, "Host media.invalid not found") << kHostLookup;
        QTest::newRow("transport: refused")
            << transport(TransportError::Kind::ConnectionError, "Connection refused") << kNoLink;
        // "Connection closed" contains no fragment of the plain rows above. The sentence depends
        // on the wording TransportError adds to its text, which tst_transport_error_text.cpp
        // checks.
        QTest::newRow("transport: closed")
            << transport(TransportError::Kind::ConnectionError, "Connection closed") << kNoLink;
        QTest::newRow("transport: network unreachable")
            << transport(TransportError::Kind::ConnectionError, "Network unreachable") << kNoLink;
        // The message never says that time ran out; that comes from the kind.
        QTest::newRow("transport: receive time-out")
            << transport(TransportError::Kind::ReceiveTimeout, "no data within 12000 ms") << kNoLink;
        QTest::newRow("transport: connect time-out")
            << transport(TransportError::Kind::ConnectionTimeout, "not sent within 8000 ms") << kNoLink;
        QTest::newRow("transport: 503 answer")
            << transport(TransportError::Kind::BadResponse, "Service Unavailable", 503) << kCallsOff;
        // The general text has a sentence for a cancelled request, this routine has none and falls
        // back.
        QTest::newRow("transport: cancelled")
            << transport(TransportError::Kind::Cancel, "Operation canceled") << kMediaFallback;

        QTest::newRow("not a std::exception") << std::make_exception_ptr(3) << kMediaFallback;
        QTest::newRow("no error") << std::exception_ptr() << kMediaFallback;
    }
    void mediaConnect()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, expected);
        QCOMPARE(mediaConnectErrorMessage(error), expected);
        bool ok = false;
        // Wrapped in a lambda to choose the reference overload, as in the slots above.
        const QString viaReference = onReference(
            error, [](const std::exception &e) { return mediaConnectErrorMessage(e); }, &ok);
        if (ok)
            QCOMPARE(viaReference, expected);
    }
};

// The class is defined in a .cpp file, so moc's output is included by hand below, and it has to
// come after the class definition.
VERTA_TEST_CLASS(TstErrorTexts)
#include "tst_error_texts.moc"
