#pragma once

#include "core/network/site_api_client.h"
#include "platform/errors/errors.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace verta::meetings {

// The media server of the meetings is not available (the token call answered 503). Its text is
// the server's error code, "livekit_not_configured" when it gave none; the booking screen turns it
// into a sentence with mediaConnectErrorMessage.
class MediaRoomUnavailableError : public Error {
public:
    explicit MediaRoomUnavailableError(QString code) : m_code(std::move(code)) {}
    QString text() const override { return m_code; }

private:
    QString m_code;
};

// The client of the portal's meetings API ("/api/meetings/v1"). Stateless: it builds requests,
// checks each answer's status and shape and hands the answer on as a fresh JSON object; the
// screens read its fields. Every operation takes the member's access token first; a blank token
// raises AppException("Войдите в приложение.") before anything is sent. Each operation accepts
// only its own success status (200; 201 for a new booking) with a JSON object body; any other
// answer raises AppException with the operation's label and the server's error code (known codes
// give fixed sentences, httpErrorText). Transport failures and time-outs reach the caller as
// TransportError. Booking ids go into paths percent-encoded as one segment (dot segments too); an
// empty booking id is refused before any request. Holds one HTTP client; copyable.
class MeetingsApiClient {
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{std::chrono::seconds(25)};
    static constexpr std::chrono::milliseconds kReceiveTimeout{std::chrono::seconds(45)};
    static constexpr int kBookingMinutes = 30;

    // A client whose base URL is `siteBaseUrl` without trailing "/" followed by "/api/meetings/v1".
    explicit MeetingsApiClient(QString siteBaseUrl, QNetworkAccessManager *manager = nullptr);

    QString baseUrl() const { return m_client.baseUrl(); }

    // GET "/rooms": {rooms, my_participations, active_bookings}. Label "Комнаты".
    QCoro::Task<QJsonObject> getRooms(QString accessToken) const;
    // GET "/bookings/<id>": {booking, seats}. Label "Бронь".
    QCoro::Task<QJsonObject> getBooking(QString accessToken, QString bookingId) const;
    // POST "/bookings" {room_id, duration_minutes: 30}; only 201 succeeds. Label "Бронь".
    QCoro::Task<QJsonObject> createBooking(QString accessToken, QString roomId) const;
    // PATCH "/bookings/<id>" {status: "ended" | "cancelled"}. Label "Бронь".
    QCoro::Task<QJsonObject> updateBookingStatus(QString accessToken, QString bookingId, QString status) const;
    // POST "/bookings/<id>/seats/<index>/invite" {user_id}. Label "Приглашение".
    QCoro::Task<QJsonObject> inviteToSeat(QString accessToken, QString bookingId, int seatIndex, QString userId) const;
    // POST "/bookings/<id>/seats/<index>/respond" {action: "accept" | "decline"}: the booking
    // answer after the response. Label "Ответ".
    QCoro::Task<QJsonObject> respondSeat(QString accessToken, QString action, QString bookingId, int seatIndex) const;
    // POST "/bookings/<id>/livekit-token": {livekit_url, token}. 503 raises
    // MediaRoomUnavailableError; other failures AppException with the label "Видео".
    QCoro::Task<QJsonObject> liveKitToken(QString accessToken, QString bookingId) const;
    // GET "/users[?q=<trimmed query>]": the answer's `users`. Never fails on a status: any status
    // but 200, a body that is no object or `users` that is no list give an empty list.
    QCoro::Task<QList<QJsonObject>> searchUsers(QString accessToken, QString query = {}) const;

    // The failure text of an answer: a known error code's sentence, else "<label>: <code>", else
    // for a success status "<label>: не удалось прочитать ответ сервера. Повторите позже.", else
    // "<label> (HTTP <status>)", or the label alone without a status.
    static QString httpErrorText(const QString &label, const http::Response &response);

private:
    QCoro::Task<http::Response> send(QByteArray method, QString path, QString accessToken,
                                     std::optional<QJsonObject> body = {}) const;
    static QString bookingPath(const QString &bookingId);

    network::SiteApiClient m_client;
};

// None while the site API's base URL is empty; otherwise a new client on that base URL.
extern const state::Provider<std::shared_ptr<const MeetingsApiClient>> meetingsApiClientProvider;

} // namespace verta::meetings
