/*
 * Calls the meeting rooms API for bookings, seat invitations, video tokens and user search, each
 * as a coroutine answering with the server's JSON. Most operations build a path and perhaps a
 * body, hand them to send, which goes through the site client's member call, and let expectObject
 * accept one exact status or throw an AppException worded for the member. The video token call
 * treats 503 apart, and user search answers an unusable response with an empty list. The provider
 * at the end makes the client only when a base address is set.
 */
#include "features/meetings/data/meetings_api_client.h"

#include "core/network/network_providers.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace verta::meetings {

namespace {

const QString kSignInPrompt = QStringLiteral("Войдите в приложение.");
const QString kRoomsLabel = QStringLiteral("Комнаты");
const QString kBookingLabel = QStringLiteral("Бронь");
const QString kInviteLabel = QStringLiteral("Приглашение");
const QString kAnswerLabel = QStringLiteral("Ответ");
const QString kVideoLabel = QStringLiteral("Видео");

network::SiteApiOptions meetingsOptions(QString base)
{
    network::SiteApiOptions o;
    o.portalBaseUrl = std::move(base);
    // The operations below write their paths without this prefix, as in "/rooms".
    o.apiPrefix = QStringLiteral("/api/meetings/v1");
    o.connectTimeout = MeetingsApiClient::kConnectTimeout;
    o.receiveTimeout = MeetingsApiClient::kReceiveTimeout;
    o.signInPrompt = kSignInPrompt;
    return o;
}

// The JSON value as text, the way the server's codes are compared.
QString asText(const QJsonValue &v)
{
    // A string is returned without JSON quotes, which lets a code such as room_busy match its key
    // in knownErrorText.
    if (v.isString())
        return v.toString();
    // QString::number keeps six significant digits by default: 409 gives "409", while 1234567
    // gives "1.23457e+06".
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    // Null and undefined end here as empty text, which httpErrorText takes as no code.
    return QString();
}

QString knownErrorText(const QString &code)
{
    // Built once, on the first call. A code that is not listed gives a null string, and
    // httpErrorText then shows the code itself.
    static const QHash<QString, QString> texts{
        {QStringLiteral("room_busy"),
         QStringLiteral(
             "Комната уже забронирована. Если вас пригласили — откройте «Приглашение» на карточке комнаты.")},
        {QStringLiteral("seat_not_empty"), QStringLiteral("Место уже занято.")},
        {QStringLiteral("not_invited"), QStringLiteral("Вы не приглашены на это место.")},
        {QStringLiteral("booking_not_active"), QStringLiteral("Видео доступно только в интервале брони.")},
        {QStringLiteral("no_seat_for_video"),
         QStringLiteral("Примите приглашение на своё место (✓), затем снова нажмите «Видео».")},
        {QStringLiteral("forbidden"),
         QStringLiteral("Не удалось ответить на приглашение. Обновите экран и повторите.")},
    };
    return texts.value(code);
}

// The body when the answer has the expected status and a JSON object; otherwise the failure.
QJsonObject expectObject(const http::Response &response, int status, const QString &label)
{
    // Both conditions must hold: a 200 where 201 is expected throws even with a good object, and
    // so does the right status with an array or unreadable body.
    const QJsonValue body = response.json();
    if (response.status == status && body.isObject())
        return body.toObject();
    throw AppException(MeetingsApiClient::httpErrorText(label, response));
}

} // namespace

MeetingsApiClient::MeetingsApiClient(QString siteBaseUrl, QNetworkAccessManager *manager)
    : m_client(meetingsOptions(std::move(siteBaseUrl)), manager)
{
}

QString MeetingsApiClient::httpErrorText(const QString &label, const http::Response &response)
{
    // The most specific text wins. With the label "Бронь", the error room_busy gives its own
    // sentence, an unlisted code x1 gives "Бронь: x1", and a 500 without a code gives "Бронь (HTTP
    // 500)".
    const QJsonValue body = response.json();
    if (body.isObject()) {
        const QString code = asText(body.toObject().value(QStringLiteral("error")));
        const QString known = knownErrorText(code);
        if (!known.isEmpty())
            return known;
        if (!code.isEmpty())
            return label + QStringLiteral(": ") + code;
    }
    // A success status on an answer the operation cannot use means nothing to the member.
    if (response.status >= 200 && response.status < 300)
        return label + QStringLiteral(": не удалось прочитать ответ сервера. Повторите позже.");
    if (response.status > 0)
        return label + QStringLiteral(" (HTTP ") + QString::number(response.status) + QLatin1Char(')');
    // Reached when the status is not positive, so there is no HTTP number worth quoting.
    return label;
}

QString MeetingsApiClient::bookingPath(const QString &bookingId)
{
    // The checks and the path use the same trimmed id, so spaces around it never reach the
    // address. Callers build their path before calling send, so a rejected id throws before a
    // request goes out.
    const QString id = bookingId.trimmed();
    // A dot segment would name another resource once a server or proxy normalises the path.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw AppException(QStringLiteral("Бронь не указана."));
    return QStringLiteral("/bookings/") + network::SiteApiClient::pathSegment(id);
}

// Parameters are taken by value so that the coroutine frame owns them across the await. m_client
// is reached through this, so the MeetingsApiClient must outlive the task.
QCoro::Task<http::Response> MeetingsApiClient::send(QByteArray method, QString path, QString accessToken,
                                                    std::optional<QJsonObject> body) const
{
    http::Request request;
    request.method = std::move(method);
    request.path = std::move(path);
    // Without a body the content type is left unset too. An empty object still counts as a body
    // and is sent as {}.
    if (body) {
        request.contentType = "application/json";
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    co_return co_await m_client.memberCall(std::move(request), std::move(accessToken));
}

// Paths, bodies and labels are made before each await: g++ 12 cannot keep QStringLiteral or a
// string literal inside an awaited expression.

QCoro::Task<QJsonObject> MeetingsApiClient::getRooms(QString accessToken) const
{
    QString path = QStringLiteral("/rooms");
    const http::Response response = co_await send("GET", std::move(path), std::move(accessToken));
    co_return expectObject(response, 200, kRoomsLabel);
}

QCoro::Task<QJsonObject> MeetingsApiClient::getBooking(QString accessToken, QString bookingId) const
{
    QString path = bookingPath(bookingId);
    const http::Response response = co_await send("GET", std::move(path), std::move(accessToken));
    co_return expectObject(response, 200, kBookingLabel);
}

QCoro::Task<QJsonObject> MeetingsApiClient::createBooking(QString accessToken, QString roomId) const
{
    QString path = QStringLiteral("/bookings");
    // The caller does not choose the length: kBookingMinutes is sent for each new booking.
    QJsonObject body{{QStringLiteral("room_id"), roomId}, {QStringLiteral("duration_minutes"), kBookingMinutes}};
    const http::Response response = co_await send("POST", std::move(path), std::move(accessToken), std::move(body));
    // Creating a booking is the one operation here that expects 201 rather than 200.
    co_return expectObject(response, 201, kBookingLabel);
}

QCoro::Task<QJsonObject> MeetingsApiClient::updateBookingStatus(QString accessToken, QString bookingId,
                                                                QString status) const
{
    QString path = bookingPath(bookingId);
    QJsonObject body{{QStringLiteral("status"), status}};
    const http::Response response = co_await send("PATCH", std::move(path), std::move(accessToken), std::move(body));
    // The changed booking is expected back as an object, so a 200 or 204 with an empty body is
    // reported as a failure.
    co_return expectObject(response, 200, kBookingLabel);
}

QCoro::Task<QJsonObject> MeetingsApiClient::inviteToSeat(QString accessToken, QString bookingId, int seatIndex,
                                                         QString userId) const
{
    // Booking 7 and seat 2 give /bookings/7/seats/2/invite. The seat index goes into the path as
    // given.
    QString path =
        bookingPath(bookingId) + QStringLiteral("/seats/") + QString::number(seatIndex) + QStringLiteral("/invite");
    QJsonObject body{{QStringLiteral("user_id"), userId}};
    const http::Response response = co_await send("POST", std::move(path), std::move(accessToken), std::move(body));
    co_return expectObject(response, 200, kInviteLabel);
}

QCoro::Task<QJsonObject> MeetingsApiClient::respondSeat(QString accessToken, QString action, QString bookingId,
                                                        int seatIndex) const
{
    // The path is the same whatever the answer; the action travels in the body as the caller's
    // text.
    QString path =
        bookingPath(bookingId) + QStringLiteral("/seats/") + QString::number(seatIndex) + QStringLiteral("/respond");
    QJsonObject body{{QStringLiteral("action"), action}};
    const http::Response response = co_await send("POST", std::move(path), std::move(accessToken), std::move(body));
    co_return expectObject(response, 200, kAnswerLabel);
}

QCoro::Task<QJsonObject> MeetingsApiClient::liveKitToken(QString accessToken, QString bookingId) const
{
    QString path = bookingPath(bookingId) + QStringLiteral("/livekit-token");
    const http::Response response = co_await send("POST", std::move(path), std::move(accessToken));
    // Tested before expectObject, which would turn it into a general AppException. The separate
    // type lets a caller tell an unavailable media room from other failures.
    if (response.status == 503) {
        const QJsonValue body = response.json();
        // A body that is not an object gives null here, and an object without "error" gives
        // undefined; both fall back to livekit_not_configured. With {"error":"x1"} the exception
        // carries "x1".
        const QJsonValue error = body.isObject() ? body.toObject().value(QStringLiteral("error")) : QJsonValue();
        throw MediaRoomUnavailableError(error.isUndefined() || error.isNull() ? QStringLiteral("livekit_not_configured")
                                                                              : asText(error));
    }
    co_return expectObject(response, 200, kVideoLabel);
}

QCoro::Task<QList<QJsonObject>> MeetingsApiClient::searchUsers(QString accessToken, QString query) const
{
    // Built by hand because send has no parameter for query items.
    http::Request request;
    request.path = QStringLiteral("/users");
    // A blank query leaves q out altogether, so "/users" is requested without a search term.
    const QString q = query.trimmed();
    if (!q.isEmpty())
        request.query.append({QStringLiteral("q"), q});
    const http::Response response = co_await m_client.memberCall(std::move(request), std::move(accessToken));
    QList<QJsonObject> out;
    const QJsonValue body = response.json();
    // Unlike the other operations, a bad status or body is not thrown, so the caller sees the same
    // empty list as for no matches. An exception from memberCall still passes through.
    if (response.status != 200 || !body.isObject())
        co_return out;
    const QJsonValue users = body.toObject().value(QStringLiteral("users"));
    if (!users.isArray())
        co_return out;
    // toObject gives an empty object for an entry of another type, so the list keeps the array's
    // length and order: [{"id":1}, 5] yields two items, the second empty.
    for (const QJsonValue &u : users.toArray())
        out.append(u.toObject());
    co_return out;
}

const state::Provider<std::shared_ptr<const MeetingsApiClient>> meetingsApiClientProvider{
    QStringLiteral("meetingsApiClientProvider"), [](state::Ref ref) -> std::shared_ptr<const MeetingsApiClient> {
        const QString base = ref.watch(network::siteApiBaseUrlProvider);
        // A blank address gives a null pointer, which users of the provider must check before
        // calling. Trimming serves only this test; the client receives the address as it stands.
        if (base.trimmed().isEmpty())
            return nullptr;
        return std::make_shared<const MeetingsApiClient>(base);
    }};

} // namespace verta::meetings
