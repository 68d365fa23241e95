/*
 * Sends the voice call requests to the portal and turns the replies into JSON objects or
 * AppExceptions with a text for the user. The call actions build a path, go through post() and
 * then judge the status themselves, since post() hands back the response without checking it.
 * startCall() may continue into acceptCall() when the server reports that a call is already
 * ringing. searchUsers() asks a different API on the same site and so builds its own request.
 */
#include "features/voice_calls/data/voice_calls_api_client.h"

#include "core/errors/error_texts.h"
#include "core/network/network_providers.h"
#include "platform/errors/errors.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace verta::voice_calls {

namespace {

const QString kSignInPrompt = QStringLiteral("Нет access token. Войдите в приложение.");
const QString kApiPrefix = QStringLiteral("/api/calls/v1");

network::SiteApiOptions callsOptions(QString base, VoiceCallsApiClient::Timeouts timeouts)
{
    network::SiteApiOptions o;
    o.portalBaseUrl = std::move(base);
    o.apiPrefix = kApiPrefix;
    o.connectTimeout = timeouts.connect;
    o.receiveTimeout = timeouts.receive;
    o.signInPrompt = kSignInPrompt;
    return o;
}

QString statusText(int status)
{
    return QString::number(status);
}

// A missing key and an explicit null both count as absent; an empty string counts as present.
bool present(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return !v.isUndefined() && !v.isNull();
}

// The JSON value as text, the way the server's codes are compared.
QString asText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isUndefined() || v.isNull())
        return QString();
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Objects and arrays become compact JSON, so a structured error value still gives a non-empty
    // text to compare or show.
    return QString::fromUtf8(QJsonDocument(v.isObject() ? QJsonDocument(v.toObject()) : QJsonDocument(v.toArray()))
                                 .toJson(QJsonDocument::Compact));
}

} // namespace

VoiceCallsApiClient::VoiceCallsApiClient(QString siteBaseUrl, QNetworkAccessManager *manager)
    : VoiceCallsApiClient(std::move(siteBaseUrl), Timeouts{}, manager)
{
}

VoiceCallsApiClient::VoiceCallsApiClient(QString siteBaseUrl, Timeouts timeouts, QNetworkAccessManager *manager)
    : m_client(callsOptions(std::move(siteBaseUrl), timeouts), manager)
{
}

// Makes the path relative to the calls prefix: " 12 " with "accept" gives "/12/accept". A blank or
// dot id throws before a request is made, and since the callers are coroutines the exception
// reaches whoever awaits them.
QString VoiceCallsApiClient::callPath(const QString &callId, const char *action)
{
    const QString id = callId.trimmed();
    // A dot segment would name another resource once a server or proxy normalises the path.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw AppException(QStringLiteral("Не указан звонок."));
    return QLatin1Char('/') + network::SiteApiClient::pathSegment(id) + QLatin1Char('/') + QLatin1String(action);
}

QCoro::Task<http::Response> VoiceCallsApiClient::post(QString path, QString accessToken,
                                                      std::optional<QJsonObject> body) const
{
    http::Request request;
    request.method = "POST";
    request.path = std::move(path);
    // Without a body the request carries no content type either; accept, reject, end and cleanup
    // are sent that way.
    if (body) {
        request.contentType = "application/json";
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    co_return co_await m_client.memberCall(std::move(request), std::move(accessToken));
}

QCoro::Task<QJsonObject> VoiceCallsApiClient::startCall(QString accessToken, QString calleeId, bool video) const
{
    const QString token = accessToken;
    // Paths and bodies are made before the await: g++ 12 cannot keep QStringLiteral or a string
    // literal inside an awaited expression.
    QString path = QStringLiteral("/start");
    QJsonObject request{{QStringLiteral("callee_id"), calleeId}, {QStringLiteral("video"), video}};
    const http::Response response = co_await post(std::move(path), accessToken, std::move(request));
    const QJsonValue body = response.json();
    if (response.status == 200 && body.isObject())
        co_return body.toObject();
    // A conflict can mean that a call is already ringing. If the reply has error
    // "call_already_ringing" and call_id "17", call 17 is accepted in place of starting a new one,
    // and its reply is returned. Without a call_id there is nothing to join, and the conflict is
    // thrown as an error below.
    if (response.status == 409 && body.isObject()) {
        const QJsonObject o = body.toObject();
        const QString existing = asText(o.value(QStringLiteral("call_id")));
        if (asText(o.value(QStringLiteral("error"))) == QLatin1String("call_already_ringing") && !existing.isEmpty()) {
            // If this acceptance fails, its own exception reaches the caller of startCall(), not
            // the original conflict.
            QJsonObject joined = co_await acceptCall(token, existing);
            // These two fields are set here whatever the accept reply held, so the caller can tell
            // a joined call from one it started and knows it is not the calling side.
            joined.insert(QStringLiteral("joined_existing"), true);
            joined.insert(QStringLiteral("is_caller"), false);
            co_return joined;
        }
    }
    throw AppException(voiceCallApiErrorMessage(response.status, body));
}

QCoro::Task<QJsonObject> VoiceCallsApiClient::acceptCall(QString accessToken, QString callId) const
{
    QString path = callPath(callId, "accept");
    const http::Response response = co_await post(std::move(path), std::move(accessToken));
    const QJsonValue body = response.json();
    if (response.status == 200 && body.isObject())
        co_return body.toObject();
    if (response.status == 409 && body.isObject()) {
        const QJsonObject o = body.toObject();
        const bool accepted = asText(o.value(QStringLiteral("state"))) == QLatin1String("accepted");
        // A conflict on a call already accepted still succeeds when the reply carries both the
        // token and the LiveKit address, since that is enough to join. This test must come before
        // the "not_ringing" one: a reply with both would otherwise be thrown as an error.
        if (accepted && present(o, "token") && present(o, "livekit_url"))
            co_return o;
        // With "not_ringing", the state picks the text: "accepted" without the join data says the
        // call was already accepted on this or another device, while another state says it has
        // ended.
        if (asText(o.value(QStringLiteral("error"))) == QLatin1String("not_ringing"))
            throw AppException(accepted ? QStringLiteral("Звонок уже принят на этом или другом устройстве.")
                                        : QStringLiteral("Звонок уже завершён. Попросите перезвонить."));
    }
    throw AppException(voiceCallApiErrorMessage(response.status, body));
}

QCoro::Task<void> VoiceCallsApiClient::rejectCall(QString accessToken, QString callId) const
{
    QString path = callPath(callId, "reject");
    const http::Response response = co_await post(std::move(path), std::move(accessToken));
    // Success is exactly 200; another 2xx status such as 204 throws too. endCall(),
    // cleanupStaleCalls() and registerFcmToken() follow the same rule.
    if (response.status != 200)
        throw AppException(QStringLiteral("Отклонить: HTTP ") + statusText(response.status));
}

QCoro::Task<void> VoiceCallsApiClient::endCall(QString accessToken, QString callId) const
{
    QString path = callPath(callId, "end");
    const http::Response response = co_await post(std::move(path), std::move(accessToken));
    if (response.status != 200)
        throw AppException(QStringLiteral("Завершить: HTTP ") + statusText(response.status));
}

QCoro::Task<void> VoiceCallsApiClient::cleanupStaleCalls(QString accessToken) const
{
    QString path = QStringLiteral("/cleanup");
    const http::Response response = co_await post(std::move(path), std::move(accessToken));
    // The failure is thrown here, and syncVoiceCallsWithServer() is the place that swallows it.
    if (response.status != 200)
        throw AppException(QStringLiteral("Синхронизация звонков: HTTP ") + statusText(response.status));
}

QCoro::Task<void> VoiceCallsApiClient::registerFcmToken(QString accessToken, QString pushToken) const
{
    QString path = QStringLiteral("/fcm-token");
    QJsonObject body{{QStringLiteral("token"), pushToken}, {QStringLiteral("platform"), QStringLiteral("android")}};
    const http::Response response = co_await post(std::move(path), std::move(accessToken), std::move(body));
    if (response.status != 200)
        throw AppException(QStringLiteral("FCM: HTTP ") + statusText(response.status));
}

QCoro::Task<QList<QJsonObject>> VoiceCallsApiClient::searchUsers(QString accessToken, QString query) const
{
    QString site = baseUrl();
    // The users list belongs to the meetings API, so the calls prefix is cut off first: a base
    // ending in "/api/calls/v1" is reduced to the site root before the meetings path is added. A
    // base without that ending is used as it is.
    if (site.endsWith(kApiPrefix))
        site.chop(kApiPrefix.size());
    http::Request request;
    request.path = site + QStringLiteral("/api/meetings/v1/users");
    request.query.append({QStringLiteral("for_calls"), QStringLiteral("0")});
    const QString q = query.trimmed();
    // A blank search leaves out the q parameter altogether, so the server gets no empty filter.
    if (!q.isEmpty())
        request.query.append({QStringLiteral("q"), q});
    const http::Response response = co_await m_client.memberCall(std::move(request), std::move(accessToken));
    const QJsonValue body = response.json();
    if (response.status == 200 && body.isObject()) {
        const QJsonValue users = body.toObject().value(QStringLiteral("users"));
        QList<QJsonObject> out;
        // A reply with no users array counts as an empty result, but one entry that is not an
        // object fails the whole search, so the caller never receives a partial list.
        if (!users.isArray())
            co_return out;
        for (const QJsonValue &u : users.toArray()) {
            if (!u.isObject())
                throw AppException(QStringLiteral("Контакты: неверный ответ сервера"));
            out.append(u.toObject());
        }
        co_return out;
    }
    // The server's own error text is preferred, and the status is the fallback. A 200 reply whose
    // body is not an object also ends in the fallback, as "HTTP 200".
    if (body.isObject()) {
        const QString error = asText(body.toObject().value(QStringLiteral("error")));
        if (!error.isEmpty())
            throw AppException(error);
    }
    throw AppException(QStringLiteral("Контакты: HTTP ") + statusText(response.status));
}

const state::Provider<std::shared_ptr<const VoiceCallsApiClient>> voiceCallsApiClientProvider{
    QStringLiteral("voiceCallsApiClientProvider"), [](state::Ref ref) -> std::shared_ptr<const VoiceCallsApiClient> {
        const QString base = ref.watch(network::siteApiBaseUrlProvider);
        // Without a base URL there is no client at all, so whoever reads this provider must check
        // for null.
        if (base.trimmed().isEmpty())
            return nullptr;
        return std::make_shared<const VoiceCallsApiClient>(base);
    }};

} // namespace verta::voice_calls
