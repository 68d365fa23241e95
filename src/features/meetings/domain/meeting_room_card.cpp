/*
 * Works out where the member stands in one room and builds the card that shows it. A room's active
 * booking and the member's participation are looked up first in the room object itself, then in
 * the answer's top-level lists, and a participation counts only while its time window is live.
 * From these two results the card factory derives its flags, picks one kind by a fixed precedence,
 * and fills in the texts, the action and the booking id that go with it.
 */
#include "features/meetings/domain/meeting_room_card.h"

#include "l10n/app_localizations.h"
#include "platform/errors/errors.h"
#include "platform/json/json_text.h"

#include <QJsonArray>
#include <cmath>

namespace verta::meetings {

QString meetingTextOf(const QJsonValue &v)
{
    return utils::jsonScalarText(v);
}

QList<QJsonObject> MeetingRoomsAnswer::objectsOf(const char *key) const
{
    QList<QJsonObject> out;
    // A missing key or a value that is no list yields an empty array, so the loop simply does not
    // run. Order is kept, which matters because the lookups below take the first match.
    for (const QJsonValue &v : m_answer.value(QLatin1String(key)).toArray())
        if (v.isObject())
            out.append(v.toObject());
    return out;
}

QList<QJsonObject> MeetingRoomsAnswer::rooms() const
{
    return objectsOf("rooms");
}

std::optional<QJsonObject> MeetingRoomsAnswer::activeBookingOf(const QJsonObject &room) const
{
    const QJsonValue own = room.value(QStringLiteral("active_booking"));
    if (own.isObject())
        return own.toObject();
    // Both ids are compared as text, so a room with the number 5 matches a booking whose `room_id`
    // is "5".
    const QString roomId = meetingTextOf(room.value(QStringLiteral("id")));
    for (const QJsonObject &b : objectsOf("active_bookings"))
        if (meetingTextOf(b.value(QStringLiteral("room_id"))) == roomId)
            return b;
    return std::nullopt;
}

std::optional<QJsonObject> MeetingRoomsAnswer::legacyParticipationOf(const QString &roomId) const
{
    const QList<QJsonObject> participations = objectsOf("my_participations");
    for (const QJsonObject &p : participations) {
        const QJsonValue b = p.value(QStringLiteral("meeting_bookings"));
        if (b.isObject() && meetingTextOf(b.toObject().value(QStringLiteral("room_id"))) == roomId)
            return p;
    }
    // Second pass, for when no nested booking names the room: the room leads to its active
    // bookings, and a booking's id leads to the participation.
    for (const QJsonObject &b : objectsOf("active_bookings")) {
        const QJsonValue id = b.value(QStringLiteral("id"));
        // A booking without an id must be skipped, since its missing value would equal the missing
        // `booking_id` of an unrelated participation. Unlike room ids, booking ids are compared
        // below with their JSON type, so 12 and "12" do not match.
        if (meetingTextOf(b.value(QStringLiteral("room_id"))) != roomId || id.isNull() || id.isUndefined())
            continue;
        for (const QJsonObject &p : participations)
            if (p.value(QStringLiteral("booking_id")) == id)
                return p;
    }
    return std::nullopt;
}

std::optional<QJsonObject> MeetingRoomsAnswer::participationOf(const QJsonObject &room, MeetingInstant now) const
{
    const QJsonValue own = room.value(QStringLiteral("my_participation"));
    std::optional<QJsonObject> found;
    if (own.isObject())
        found = own.toObject();
    else
        found = legacyParticipationOf(meetingTextOf(room.value(QStringLiteral("id"))));
    // Liveness is tested only after one participation has been chosen. An expired
    // `my_participation` therefore gives none, even when the top-level lists hold a live one.
    if (found && participationIsLive(*found, now))
        return found;
    return std::nullopt;
}

std::optional<QString> bookingIdOfParticipation(const QJsonObject &participation)
{
    const QJsonValue id = participation.value(QStringLiteral("booking_id"));
    // A numeric `booking_id` is not taken here and falls through to the nested booking, whose id
    // may be a number: a nested id of 12 gives "12".
    if (id.isString() && !id.toString().isEmpty())
        return id.toString();
    const QJsonValue b = participation.value(QStringLiteral("meeting_bookings"));
    if (b.isObject()) {
        const QString inner = meetingTextOf(b.toObject().value(QStringLiteral("id")));
        if (!inner.isEmpty())
            return inner;
    }
    return std::nullopt;
}

QString meetingRoomTitleOf(const QJsonObject &room)
{
    return boundedText(meetingTextOf(room.value(QStringLiteral("title"))), kShownTextLimit);
}

MeetingRoomCard MeetingRoomCard::of(const MeetingRoomsAnswer &answer, const QJsonObject &room, const QString &myUserId,
                                    MeetingInstant now, const l10n::AppLocalizations &texts)
{
    MeetingRoomCard card;
    card.roomId = meetingTextOf(room.value(QStringLiteral("id")));
    card.title = meetingRoomTitleOf(room);
    const std::optional<QJsonObject> active = answer.activeBookingOf(room);
    const std::optional<QJsonObject> participation = answer.participationOf(room, now);
    const QString seatState = participation ? meetingTextOf(participation->value(QStringLiteral("state"))) : QString();

    // The check for an empty user id keeps a signed-out viewer from matching a booking that has no
    // organizer, as both would read as empty text.
    const bool mine =
        active && !myUserId.isEmpty() && meetingTextOf(active->value(QStringLiteral("organizer_id"))) == myUserId;
    // A live participation in some other state does not make the member a participant; if somebody
    // else's booking is active, the room then shows as busy.
    const bool participant = participation
                             && (seatState == QLatin1String("invited") || seatState == QLatin1String("accepted")
                                 || seatState == QLatin1String("occupied"));
    const bool invited = participant && seatState == QLatin1String("invited");
    const bool busy = active && !mine && !participant;

    const QJsonValue seatIndex = participation ? participation->value(QStringLiteral("seat_index")) : QJsonValue();
    // Seat indexes count from zero and are shown from one: index 2 is shown as 3, and a fractional
    // 2.9 is cut to 2 first. A missing or non-numeric index is shown as seat 1.
    const int seatNumber = (seatIndex.isDouble() ? int(std::trunc(seatIndex.toDouble())) : 0) + 1;
    const QString seat = QString::number(seatNumber);
    const QJsonValue capacityValue = room.value(QStringLiteral("capacity"));
    QString capacity = meetingTextOf(capacityValue);
    if (capacityValue.isUndefined() || capacityValue.isNull() || capacity.isEmpty())
        capacity = QStringLiteral("?");
    const QString participationBooking =
        participation ? bookingIdOfParticipation(*participation).value_or(QString()) : QString();

    // The order decides overlaps. An organizer who also holds a seat gets the organizer's card,
    // and an invitation must be tested before the general participant case because invited members
    // are participants too.
    if (mine) {
        card.kind = Kind::mine;
        card.subtitle = QStringLiteral("Моя бронь");
        card.actionLabel = QStringLiteral("Сессия");
        // The id comes from the active booking here, since an organizer need not have a
        // participation; the two seat cases below take it from the participation.
        card.bookingId = meetingTextOf(active->value(QStringLiteral("id")));
    } else if (invited) {
        card.kind = Kind::invited;
        card.subtitle = QStringLiteral("Вас пригласили · место ") + seat + QStringLiteral(" · нажмите, чтобы принять");
        card.actionLabel = QStringLiteral("Принять");
        card.declineLabel = QStringLiteral("Отклонить");
        card.highlighted = true;
        card.bookingId = participationBooking;
        card.participation = participation;
    } else if (participant) {
        card.kind = Kind::participant;
        card.subtitle = QStringLiteral("Вы участник · место ") + seat;
        card.actionLabel = QStringLiteral("Войти");
        card.bookingId = participationBooking;
    } else if (busy) {
        card.kind = Kind::busy;
        card.subtitle = QStringLiteral("Забронировано другим участником");
        card.actionLabel = QStringLiteral("Занято");
        // The only kind whose action is disabled; its `bookingId` stays empty.
        card.actionEnabled = false;
    } else {
        card.kind = Kind::free;
        card.subtitle = texts.meetingRoomCapacity(capacity);
        card.actionLabel = texts.meetingRoomBook();
    }

    // Chosen from the flags rather than from the kind, so an organizer who holds a seat still sees
    // its number, for example "Место 3 из 8".
    if (busy)
        card.statusLine = QStringLiteral("Занято · ") + capacity + QStringLiteral(" мест");
    else if (participant)
        card.statusLine = QStringLiteral("Место ") + seat + QStringLiteral(" из ") + capacity;
    else
        card.statusLine = QStringLiteral("Свободно · до ") + capacity + QStringLiteral(" мест");
    return card;
}

} // namespace verta::meetings
