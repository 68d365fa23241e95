/*
 * Builds requests for the author endpoints, sends them with the member's token and turns the
 * answers into JSON objects or exceptions. An operation serialises its fields through OrderedJson
 * where there is a body, hands the request to call(), which checks the token and sends it, and
 * passes the response to one of the static parsers. Uploads follow the same path with a multipart
 * request of their own. Coroutines may outlive the client object, so they work on copies and touch
 * no member after their first wait. The providers at the end supply the base URL and read the
 * current session on demand.
 */
#include "features/publishing/data/author_api_client.h"

#include "core/config/brakmoor_portal_config.h"
#include "platform/errors/errors.h"
#include "platform/json/json_text.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <utility>

namespace verta::publishing {

using namespace std::chrono_literals;

const QString AuthorApiClient::kSignInPrompt = QStringLiteral("Войдите в приложение, чтобы публиковать материалы.");

namespace {

// The paths begin with "/" and are joined to a base URL whose trailing slashes were removed. News
// and events each use one path for listing, reading, creating and updating; the method, query and
// body tell these apart.
const QString kNewsPath = QStringLiteral("/api/author/news");
const QString kEventsPath = QStringLiteral("/api/author/events");
const QString kUploadPath = QStringLiteral("/api/author/upload");
const QString kSocialQueuePath = QStringLiteral("/api/author/social-queue");

// A JSON object written with its keys in the given order (QJsonObject sorts them).
class OrderedJson {
public:
    // Entries are appended without a check for duplicates, so adding a key twice would write it
    // twice. Returns the object itself for chaining.
    OrderedJson &add(const QString &key, const QJsonValue &value)
    {
        m_entries.append({key, value});
        return *this;
    }
    // Keys go through valueBytes() as well, which gives them their quotes and escaping. With no
    // entries the result is "{}".
    QByteArray bytes() const
    {
        QByteArray out("{");
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (i > 0)
                out += ',';
            out += valueBytes(QJsonValue(m_entries.at(i).first));
            out += ':';
            out += valueBytes(m_entries.at(i).second);
        }
        out += '}';
        return out;
    }

private:
    // QJsonDocument takes only an array or an object at the top level, so a value is wrapped in a
    // one-element array and the brackets are cut off again: true becomes [true], then true. This
    // relies on the compact format, which puts no white space around the brackets. Objects nested
    // in a value still have their keys sorted.
    static QByteArray valueBytes(const QJsonValue &value)
    {
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return wrapped.mid(1, wrapped.size() - 2);
    }
    QList<std::pair<QString, QJsonValue>> m_entries;
};

// Gives the trimmed text, or nothing when no visible text is left, so that callers can leave the
// key out: " 42 " gives "42", while "  " gives no value.
std::optional<QString> nonBlank(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Writes a missing id as an explicit null, for keys that have to be present even when nothing is
// linked.
QJsonValue idValue(std::optional<qint64> id)
{
    return id ? QJsonValue(*id) : QJsonValue(QJsonValue::Null);
}

// toArray() gives an empty array for anything that is not one, so a missing or wrongly typed list
// ends as an empty result. Elements that are not objects are skipped: [{...}, 5, null] yields one
// object.
QList<QJsonObject> objectsOf(const QJsonValue &list)
{
    QList<QJsonObject> out;
    const QJsonArray array = list.toArray();
    for (const QJsonValue &element : array) {
        if (element.isObject())
            out.append(element.toObject());
    }
    return out;
}

// Shared by the creation and update bodies so that both keep the same keys in the same order. The
// callers add what differs before or after this block.
void addEventKeys(OrderedJson &json, const AuthorEventFields &f)
{
    json.add(QStringLiteral("title"), f.title)
        .add(QStringLiteral("description"), f.description)
        .add(QStringLiteral("location"), f.location)
        .add(QStringLiteral("date_from"), f.dateFrom)
        .add(QStringLiteral("date_to"), f.dateTo)
        .add(QStringLiteral("is_featured"), f.isFeatured)
        .add(QStringLiteral("status"), f.status)
        .add(QStringLiteral("gallery"), f.gallery)
        .add(QStringLiteral("show_on_brakmoor"), f.showOnBrakmoor)
        .add(QStringLiteral("show_on_dravon"), f.showOnDravon)
        .add(QStringLiteral("show_on_ulvenar"), f.showOnUlvenar);
    if (const auto logo = nonBlank(f.logo))
        json.add(QStringLiteral("logo"), *logo);
}

// The answer's body as JSON; a text body is decoded (its decoder's error passes on).
QJsonValue bodyJson(const http::Response &response)
{
    return response.decodedJson();
}

} // namespace

// ---- bodies ----------------------------------------------------------------------------------------

QByteArray AuthorNewsFields::createBody() const
{
    OrderedJson json;
    json.add(QStringLiteral("title"), title)
        .add(QStringLiteral("excerpt"), excerpt)
        .add(QStringLiteral("content"), content);
    // The test is made on the trimmed text, so a category of spaces counts as none.
    if (!category.trimmed().isEmpty())
        json.add(QStringLiteral("category"), category.trimmed());
    if (event)
        json.add(QStringLiteral("event"), *event);
    json.add(QStringLiteral("is_marathon_news"), isMarathonNews).add(QStringLiteral("status"), status);
    if (const auto cover = nonBlank(image))
        json.add(QStringLiteral("image"), *cover);
    json.add(QStringLiteral("publish_to_dzen"), publishToDzen);
    return json.bytes();
}

// Unlike createBody(), category and events are written even when there is nothing to put in them:
// a blank category becomes "category":null and a missing event "events":null. The link is also
// named "events" here and "event" on creation, so the two bodies cannot share their key list.
QByteArray AuthorNewsFields::updateBody(qint64 id, const QString &date) const
{
    OrderedJson json;
    json.add(QStringLiteral("id"), id)
        .add(QStringLiteral("title"), title)
        .add(QStringLiteral("excerpt"), excerpt)
        .add(QStringLiteral("content"), content)
        .add(QStringLiteral("category"),
             category.trimmed().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(category.trimmed()))
        .add(QStringLiteral("events"), idValue(event))
        .add(QStringLiteral("is_marathon_news"), isMarathonNews)
        .add(QStringLiteral("status"), status);
    // The cover does not follow the null rule above: without an id the key is absent altogether.
    if (const auto cover = nonBlank(image))
        json.add(QStringLiteral("image"), *cover);
    json.add(QStringLiteral("date"), date).add(QStringLiteral("publish_to_dzen"), publishToDzen);
    return json.bytes();
}

QByteArray AuthorEventFields::createBody() const
{
    OrderedJson json;
    addEventKeys(json, *this);
    // Sent whether true or false, and on creation only.
    json.add(QStringLiteral("skip_auto_news"), skipAutoNews);
    if (!notificationEmails.isEmpty())
        json.add(QStringLiteral("notification_emails"), QJsonArray::fromStringList(notificationEmails));
    return json.bytes();
}

QByteArray AuthorEventFields::updateBody(qint64 id) const
{
    OrderedJson json;
    // The request path carries no id, so the body has to name the event being updated.
    json.add(QStringLiteral("id"), id);
    addEventKeys(json, *this);
    if (!notificationEmails.isEmpty())
        json.add(QStringLiteral("notification_emails"), QJsonArray::fromStringList(notificationEmails));
    return json.bytes();
}

// ---- client ----------------------------------------------------------------------------------------

AuthorApiClient::AuthorApiClient(QString portalBaseUrl, QNetworkAccessManager *manager)
    : m_http(createDio(portalBaseUrl, manager))
{
}

http::HttpClient AuthorApiClient::createDio(const QString &portalBaseUrl, QNetworkAccessManager *manager)
{
    http::ClientOptions options;
    // Spaces are trimmed first because one after the final "/" would keep that slash from being
    // seen as trailing. A slash left in place would double up with the one that starts each path.
    options.baseUrl = network::SiteApiClient::withoutTrailingSlashes(portalBaseUrl.trimmed());
    options.timeouts.connect = 25s;
    options.timeouts.receive = 45s;
    // Error statuses have to arrive as ordinary responses, since the parsers build their messages
    // from the status and the server's own error text.
    options.statusPolicy = http::StatusPolicy::Below600;
    return http::HttpClient(std::move(options), manager);
}

// Looks for the error text in three places: the "error" entry of a JSON object, the text of
// another JSON value, or the raw body when there is no JSON value. A 403 with {"error":"no
// access"} gives "403 no access"; an empty body leaves just the status and a space.
QString AuthorApiClient::_statusAndError(const http::Response &response)
{
    QString error;
    const QJsonValue body = response.json();
    if (body.isObject())
        error = utils::jsonValueText(body.toObject().value(QStringLiteral("error")));
    else if (!body.isUndefined())
        error = utils::jsonValueText(body);
    else if (!response.body.isEmpty())
        error = QString::fromUtf8(response.body);
    return QString::number(response.status) + QLatin1Char(' ') + error;
}

// The status is checked before the body is decoded, so a failed request with an HTML page as its
// body is reported by its HTTP status and not as a decoding error.
QJsonObject AuthorApiClient::_parseSuccessMap(const http::Response &response)
{
    if (!network::SiteApiClient::isSuccess(response))
        throw AppException(QStringLiteral("Запрос к серверу публикации: HTTP ") + _statusAndError(response));
    const QJsonValue body = bodyJson(response);
    if (!body.isObject())
        throw StateError(QStringLiteral("TypeError: the answer is not a JSON object"));
    return body.toObject();
}

// A failed status is replaced by a null body, which has no jobs array, so one test covers both a
// failed request and a successful answer without "jobs". The second case therefore also raises the
// HTTP message, with a status such as 200 in it.
QList<QJsonObject> AuthorApiClient::_parseJobs(const http::Response &response)
{
    const QJsonValue body = network::SiteApiClient::isSuccess(response) ? response.json() : QJsonValue();
    const QJsonValue jobs = body.isObject() ? body.toObject().value(QStringLiteral("jobs")) : QJsonValue();
    if (!jobs.isArray())
        throw AppException(QStringLiteral("Запрос к серверу публикации: HTTP ") + _statusAndError(response));
    QList<QJsonObject> out;
    const QJsonArray array = jobs.toArray();
    for (const QJsonValue &job : array) {
        // One job that is not an object fails the whole list, whereas objectsOf() would skip it.
        if (!job.isObject())
            throw StateError(QStringLiteral("TypeError: a job is not a JSON object"));
        out.append(job.toObject());
    }
    return out;
}

// As in _parseJobs(), a failed status becomes a null body, and toObject() turns anything that is
// not an object into an empty one, so the id can be looked up before the type is tested.
AuthorUploadResult AuthorApiClient::_parseUpload(const http::Response &response)
{
    const QJsonValue body = network::SiteApiClient::isSuccess(response) ? response.json() : QJsonValue();
    const QJsonObject object = body.toObject();
    const QString id = utils::jsonValueText(object.value(QStringLiteral("id")));
    // A 2xx answer without an id counts as a failed upload, which keeps AuthorUploadResult::id
    // from ever being empty.
    if (!body.isObject() || id.isEmpty())
        throw AppException(QStringLiteral("Загрузка файла: HTTP ") + _statusAndError(response));
    // The address is optional: a blank one becomes no value and does not fail the upload.
    const QString url = utils::jsonValueText(object.value(QStringLiteral("public_url"))).trimmed();
    return AuthorUploadResult{id, url.isEmpty() ? std::nullopt : std::optional<QString>(url)};
}

// The common way out for requests other than uploads. The request and token are taken by value so
// that the coroutine owns them across its waits.
QCoro::Task<http::Response> AuthorApiClient::call(http::Request request, QString token) const
{
    const http::HttpClient client = m_http; // copied before the wait: this client may be gone after it
    const QString trimmed = co_await supabase::validMemberToken(std::move(token));
    // The check is made on what validMemberToken() returned, not on the token passed in, so an
    // empty result also stops the request before it is sent.
    if (trimmed.isEmpty())
        throw AppException(kSignInPrompt);
    request.bearerToken = trimmed;
    request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    auto sending = client.send(std::move(request));
    co_return co_await std::move(sending);
}

namespace {

http::Request getRequest(const QString &path, QList<QPair<QString, QString>> query = {})
{
    http::Request r;
    r.method = "GET";
    r.path = path;
    r.query = std::move(query);
    return r;
}

// Takes a body that is already serialised, so the key order set by OrderedJson reaches the wire
// unchanged.
http::Request jsonRequest(const QByteArray &method, const QString &path, QByteArray body)
{
    http::Request r;
    r.method = method;
    r.path = path;
    r.body = std::move(body);
    r.contentType = "application/json";
    return r;
}

} // namespace

// QCoro starts a task at once, so call() has copied the HTTP client before this coroutine first
// suspends. After the wait only locals and static functions are used, and the other operations
// keep to the same rule.
QCoro::Task<QList<QJsonObject>> AuthorApiClient::listNews(QString token) const
{
    auto sending = call(getRequest(kNewsPath), token);
    const QJsonObject answer = _parseSuccessMap(co_await std::move(sending));
    co_return objectsOf(answer.value(QStringLiteral("news")));
}

QCoro::Task<QList<QJsonObject>> AuthorApiClient::listEvents(QString token) const
{
    auto sending = call(getRequest(kEventsPath), token);
    const QJsonObject answer = _parseSuccessMap(co_await std::move(sending));
    QJsonValue list = answer.value(QStringLiteral("events"));
    // "event" is read only when "events" is absent or null. An empty "events" array is a valid
    // answer and stays an empty list.
    if (list.isUndefined() || list.isNull())
        list = answer.value(QStringLiteral("event"));
    co_return objectsOf(list);
}

// Reads from the list's path with the id as a query parameter, for example /api/author/news?id=15.
// A successful answer without a "news" object raises an AppException, so callers never get an
// empty item in its place.
QCoro::Task<QJsonObject> AuthorApiClient::getNewsById(QString token, QString id) const
{
    auto sending = call(getRequest(kNewsPath, {{QStringLiteral("id"), id}}), token);
    const QJsonObject answer = _parseSuccessMap(co_await std::move(sending));
    const QJsonValue news = answer.value(QStringLiteral("news"));
    if (!news.isObject())
        throw AppException(QStringLiteral("Неверный ответ сервера (новость)."));
    co_return news.toObject();
}

// Accepts only an object under "event"; unlike listEvents() it tries no second key.
QCoro::Task<QJsonObject> AuthorApiClient::getEventById(QString token, QString id) const
{
    auto sending = call(getRequest(kEventsPath, {{QStringLiteral("id"), id}}), token);
    const QJsonObject answer = _parseSuccessMap(co_await std::move(sending));
    const QJsonValue event = answer.value(QStringLiteral("event"));
    if (!event.isObject())
        throw AppException(QStringLiteral("Неверный ответ сервера (мероприятие)."));
    co_return event.toObject();
}

// Returns the whole answer object without unwrapping an item from it, as the other create and
// update operations do.
QCoro::Task<QJsonObject> AuthorApiClient::createNews(QString token, AuthorNewsFields fields) const
{
    auto sending = call(jsonRequest("POST", kNewsPath, fields.createBody()), token);
    co_return _parseSuccessMap(co_await std::move(sending));
}

QCoro::Task<QJsonObject> AuthorApiClient::updateNews(QString token, qint64 id, AuthorNewsFields fields,
                                                     QString date) const
{
    // The id and date travel in the body; PUT is what sets this apart from a creation on the same
    // path.
    auto sending = call(jsonRequest("PUT", kNewsPath, fields.updateBody(id, date)), token);
    co_return _parseSuccessMap(co_await std::move(sending));
}

QCoro::Task<QJsonObject> AuthorApiClient::createEvent(QString token, AuthorEventFields fields) const
{
    auto sending = call(jsonRequest("POST", kEventsPath, fields.createBody()), token);
    co_return _parseSuccessMap(co_await std::move(sending));
}

QCoro::Task<QJsonObject> AuthorApiClient::updateEvent(QString token, qint64 id, AuthorEventFields fields) const
{
    auto sending = call(jsonRequest("PUT", kEventsPath, fields.updateBody(id)), token);
    co_return _parseSuccessMap(co_await std::move(sending));
}

// Goes through _parseJobs() because the answer has to contain a jobs array, not just be an object.
QCoro::Task<QList<QJsonObject>> AuthorApiClient::listSocialPublishJobs(QString token) const
{
    auto sending = call(getRequest(kSocialQueuePath), token);
    co_return _parseJobs(co_await std::move(sending));
}

QCoro::Task<QJsonObject> AuthorApiClient::enqueueSocialPublish(QString token, QJsonObject payload, QStringList targets,
                                                               bool urgent) const
{
    // The order is fixed for these three keys only; those inside `payload` come out sorted, as it
    // is a QJsonObject.
    OrderedJson json;
    json.add(QStringLiteral("targets"), QJsonArray::fromStringList(targets))
        .add(QStringLiteral("payload"), payload)
        .add(QStringLiteral("urgent"), urgent);
    auto sending = call(jsonRequest("POST", kSocialQueuePath, json.bytes()), token);
    co_return _parseSuccessMap(co_await std::move(sending));
}

// Repeats the token check and headers of call(), because the file goes out through
// postMultipart(), which takes the path and parts separately. A change to how requests are
// authorised has to be made in both places.
QCoro::Task<AuthorUploadResult> AuthorApiClient::uploadAuthorFile(QString token, QByteArray bytes,
                                                                  QString fileName) const
{
    const http::HttpClient client = m_http; // copied before the wait: this client may be gone after it
    const QString trimmed = co_await supabase::validMemberToken(std::move(token));
    if (trimmed.isEmpty())
        throw AppException(kSignInPrompt);
    http::Request extra;
    extra.bearerToken = trimmed;
    extra.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    // The file is the single part, named "file". Its bytes are moved in, which avoids copying a
    // large picture.
    auto sending = client.postMultipart(
        kUploadPath, {http::MultipartPart{QStringLiteral("file"), std::move(bytes), fileName, {}}}, std::move(extra));
    co_return _parseUpload(co_await std::move(sending));
}

// ---- providers -------------------------------------------------------------------------------------

const state::Provider<QString> authorPortalBaseUrlProvider{
    QStringLiteral("authorPortalBaseUrlProvider"), [](state::Ref) { return config::BrakmoorPortalConfig::baseUrl(); }};

// Provides a function and not the token itself, so a sign-in, sign-out or renewed session shows up
// at the next call. The client is tested for null on each call as well.
const state::Provider<AccessTokenSource> authorAccessTokenProvider{
    QStringLiteral("authorAccessTokenProvider"), [](state::Ref) -> AccessTokenSource {
        return [] {
            if (!supabase::supabaseClient())
                return QString();
            const std::optional<supabase::Session> session = supabase::supabaseClient()->currentSession();
            return session ? session->accessToken.trimmed() : QString();
        };
    }};

// Reads the session on each call in the same way as the token source, so the address follows a
// change of user.
const state::Provider<SignInEmailSource> authorSignInEmailProvider{
    QStringLiteral("authorSignInEmailProvider"), [](state::Ref) -> SignInEmailSource {
        return [] {
            if (!supabase::supabaseClient())
                return QString();
            const std::optional<supabase::Session> session = supabase::supabaseClient()->currentSession();
            return session ? session->user.email.trimmed() : QString();
        };
    }};

} // namespace verta::publishing
