#pragma once

#include "features/meetings/domain/meeting_time_window.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace verta::l10n {
class AppLocalizations;
}

namespace verta::meetings {

// The rooms answer of the meetings API (GET "/rooms") as the rooms list reads it.
class MeetingRoomsAnswer {
public:
    explicit MeetingRoomsAnswer(QJsonObject answer = {}) : m_answer(std::move(answer)) {}

    // The `rooms` list, each element an object (copied); empty without a list.
    QList<QJsonObject> rooms() const;
    // The room's `active_booking` object, else the first object of `active_bookings` whose
    // `room_id` (as text) is the room's `id` (as text).
    std::optional<QJsonObject> activeBookingOf(const QJsonObject &room) const;
    // The member's live participation in the room: the room's own `my_participation` when it is an
    // object (the top-level lists are then not consulted), else the one found in
    // `my_participations` by the room's id (legacyParticipationOf); either only while live at `now`.
    std::optional<QJsonObject> participationOf(const QJsonObject &room, MeetingInstant now) const;
    // The first of `my_participations` whose booking is in the room, else the first whose
    // `booking_id` is the id of one of `active_bookings` in the room (in their order).
    std::optional<QJsonObject> legacyParticipationOf(const QString &roomId) const;

private:
    QList<QJsonObject> objectsOf(const char *key) const;
    QJsonObject m_answer;
};

// A participation's booking id: its `booking_id` when a non-empty text, else the `id` of its
// `meeting_bookings`; none otherwise.
std::optional<QString> bookingIdOfParticipation(const QJsonObject &participation);
// A JSON value as text: a text as it is, a number in its shortest form, anything else empty.
QString meetingTextOf(const QJsonValue &value);
// A room's `title` as it is shown (bounded); empty when it has none.
QString meetingRoomTitleOf(const QJsonObject &room);

// Where the member stands in one room, with the card's texts and its one fitting action.
struct MeetingRoomCard {
    enum class Kind { mine, invited, participant, busy, free };

    Kind kind = Kind::free;
    QString roomId;
    QString title;
    QString subtitle;
    QString statusLine;
    QString actionLabel;
    QString declineLabel; // an invitation only
    bool actionEnabled = true;
    bool highlighted = false;
    // The booking the action opens (own booking, invitation, seat held); empty for a free room
    // (the action books it) and when the participation names no booking (the action does nothing).
    QString bookingId;
    // The invitation that "Отклонить" answers.
    std::optional<QJsonObject> participation;

    // The card of `room` for the member `myUserId` at `now`, its texts in the language of `texts`.
    static MeetingRoomCard of(const MeetingRoomsAnswer &answer, const QJsonObject &room, const QString &myUserId,
                              MeetingInstant now, const l10n::AppLocalizations &texts);
};

} // namespace verta::meetings
