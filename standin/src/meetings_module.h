#pragma once

#include "calls_module.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace standin {

// The portal's meetings API, mounted at "/api/meetings/v1", over the tables `meeting_rooms`,
// `meeting_bookings` and `meeting_seats` of the table interface (so seat changes reach the
// realtime feeds). Every request needs a member's bearer token (401 unauthorized). Answers:
//   GET   /rooms                          200 {rooms: [{id, title, capacity, active_booking?,
//                                         my_participation?}], my_participations: [{booking_id,
//                                         seat_index, state, meeting_bookings: {id, room_id, status,
//                                         ends_at, meeting_rooms: {title}}}], active_bookings}
//                                         (current bookings only: scheduled or active, not ended yet)
//   GET   /bookings/<id>                  organizer or seat holder: 200 {booking, seats}; 403 forbidden
//   POST  /bookings {room_id, duration_minutes}
//                                         201 {booking}: starts now, status active, one seat per unit
//                                         of capacity, seat 0 the organizer's ("occupied"); 404
//                                         room_not_found; 409 room_busy while a current booking holds it
//   PATCH /bookings/<id> {status}         organizer only (403 forbidden); "ended" or "cancelled" (400
//                                         invalid_status); 200 {booking}; every seat of the booking
//                                         is updated too (`updated_at`), so the seat feeds hear it
//   POST  /bookings/<id>/seats/<i>/invite {user_id}
//                                         organizer only (403 forbidden); 409 booking_released once
//                                         ended or cancelled; 404 seat_not_found, 404 user_not_found;
//                                         409 seat_not_empty unless empty or declined;
//                                         200 {ok, seat} with the seat invited
//   POST  /bookings/<id>/seats/<i>/respond {action}
//                                         the invited member only (403 not_invited); 403 forbidden
//                                         once the booking is ended or cancelled; accept -> accepted,
//                                         decline -> declined; 400 invalid_action; 200 {booking, seats}
//   POST  /bookings/<id>/livekit-token    409 booking_not_active outside the booking's window; 403
//                                         no_seat_for_video unless organizer or an accepted or occupied
//                                         seat; 503 livekit_not_configured without a media server (the
//                                         calls API's); 200 {livekit_url, token} for room "meeting-<id>"
//   GET   /users?q=..                     the member search (MeetingsUsersModule)
// 404 booking_not_found for an unknown booking.
class MeetingsModule : public MeetingsUsersModule {
public:
    static MeetingsModule *of(class StandinServer *server);

    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;

    // Adds a booking with its seats as the API would have made it (tests and the demo); the
    // organizer holds seat 0. Returns the booking row.
    QJsonObject addBooking(const QString &roomId, const QString &organizerId, const QDateTime &startsAt,
                           const QDateTime &endsAt, const QString &status = QStringLiteral("active"));
    // Sets one seat's state and member directly.
    bool setSeat(const QString &bookingId, int seatIndex, const QString &state, const QString &userId);

private:
    Answer rooms(const QString &member);
    Answer booking(const QString &member, const QString &id);
    Answer create(const QString &member, const QJsonObject &body);
    Answer updateStatus(const QString &member, const QString &id, const QJsonObject &body);
    Answer invite(const QString &member, const QString &id, const QString &seat, const QJsonObject &body);
    Answer respond(const QString &member, const QString &id, const QString &seat, const QJsonObject &body);
    Answer token(const QString &member, const QString &id);

    QJsonObject bookingRow(const QString &id) const;
    QJsonObject roomRow(const QString &id) const;
    QList<QJsonObject> seatsOf(const QString &bookingId) const;
    QJsonObject bookingAnswer(const QJsonObject &booking) const;
    QJsonObject withRoomTitle(QJsonObject booking) const;
    bool isCurrent(const QJsonObject &booking) const;
};

} // namespace standin
