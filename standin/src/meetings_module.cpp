/*
 * Answers the meetings calls on top of three tables held by the RestModule, keeping no booking
 * state of its own. handle() checks the token, routes by path and method, and passes the token's
 * subject on as the acting member. The private methods look up rows as copies, check rights and
 * state, and write through addBooking(), setSeat() or updateRows(), so a row has to be read again
 * after a write to show the change. A seat goes from empty or declined to invited, then to
 * accepted or declined, while seat 0 starts out occupied by the organizer.
 */
#include "meetings_module.h"

#include "rest_module.h"
#include "stand_in_tokens.h"
#include "standin_server.h"

#include <QJsonArray>
#include <QUuid>
#include <algorithm>

namespace standin {

namespace {

const QString kRooms = QStringLiteral("meeting_rooms");
const QString kBookings = QStringLiteral("meeting_bookings");
const QString kSeats = QStringLiteral("meeting_seats");

Answer errorAnswer(int status, const QString &code)
{
    return Answer::json(QJsonObject{{QStringLiteral("error"), code}}, status);
}

QString text(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

// Reads a timestamp field. Text without a zone parses as local time, so its clock digits are
// relabelled as UTC: "2024-05-01T10:00:00" becomes 10:00 UTC whatever the machine's zone. Missing
// or malformed text gives an invalid date, which callers have to check.
QDateTime instant(const QJsonObject &o, const char *key)
{
    QDateTime t = QDateTime::fromString(text(o, key), Qt::ISODateWithMs);
    if (t.isValid() && t.timeSpec() == Qt::LocalTime)
        t.setTimeSpec(Qt::UTC);
    return t;
}

QString iso(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// Goes by the status alone, unlike isCurrent(), which also looks at the clock. An "active" booking
// whose ends_at has passed is therefore neither released nor current.
bool isReleased(const QJsonObject &booking)
{
    const QString status = text(booking, "status");
    return status == QLatin1String("ended") || status == QLatin1String("cancelled");
}

// An invited seat does not count until its member accepts.
bool holdsVideoSeat(const QJsonObject &seat)
{
    const QString state = text(seat, "state");
    return state == QLatin1String("accepted") || state == QLatin1String("occupied");
}

} // namespace

// Gives null for a null server, and also when the module mounted at that path is of another type.
MeetingsModule *MeetingsModule::of(StandinServer *server)
{
    return server ? dynamic_cast<MeetingsModule *>(server->moduleAt(QStringLiteral("/api/meetings/v1"))) : nullptr;
}

std::optional<Answer> MeetingsModule::handle(const IncomingRequest &request, const QStringList &segments)
{
    // The member search belongs to the base class, so it is handed over before this method's own
    // token and table checks.
    if (segments == QStringList{QStringLiteral("users")})
        return MeetingsUsersModule::handle(request, segments);
    const auto claims = verifyAccessToken(request.bearerToken());
    if (!claims)
        return errorAnswer(401, QStringLiteral("unauthorized"));
    // The methods below use the RestModule without a null check and rely on this test having
    // passed.
    if (!RestModule::of(server()))
        return errorAnswer(500, QStringLiteral("no_tables"));
    const QString member = claims->sub;
    const QByteArray &method = request.method;
    // A body that is no JSON object becomes an empty one, so each method meets it as missing
    // fields.
    const QJsonObject body = request.json().toObject();
    if (segments == QStringList{QStringLiteral("rooms")} && method == "GET")
        return rooms(member);
    // value(0) gives an empty string for an empty path, where at(0) would be out of range.
    if (segments.value(0) != QLatin1String("bookings"))
        return std::nullopt;
    if (segments.size() == 1 && method == "POST")
        return create(member, body);
    if (segments.size() == 2 && method == "GET")
        return booking(member, segments.at(1));
    if (segments.size() == 2 && method == "PATCH")
        return updateStatus(member, segments.at(1), body);
    if (segments.size() == 3 && segments.at(2) == QLatin1String("livekit-token") && method == "POST")
        return token(member, segments.at(1));
    if (segments.size() == 5 && segments.at(2) == QLatin1String("seats") && method == "POST") {
        if (segments.at(4) == QLatin1String("invite"))
            return invite(member, segments.at(1), segments.at(3), body);
        if (segments.at(4) == QLatin1String("respond"))
            return respond(member, segments.at(1), segments.at(3), body);
    }
    return std::nullopt;
}

// Returns a copy of the first row with this id, or an empty object when there is none, which
// callers test with isEmpty().
QJsonObject MeetingsModule::bookingRow(const QString &id) const
{
    for (const QJsonValue &row : RestModule::of(server())->rows(kBookings))
        if (text(row.toObject(), "id") == id)
            return row.toObject();
    return {};
}

QJsonObject MeetingsModule::roomRow(const QString &id) const
{
    for (const QJsonValue &row : RestModule::of(server())->rows(kRooms))
        if (text(row.toObject(), "id") == id)
            return row.toObject();
    return {};
}

// Collects the booking's seats in seat_index order, so answers do not depend on the order of the
// table's rows.
QList<QJsonObject> MeetingsModule::seatsOf(const QString &bookingId) const
{
    QList<QJsonObject> out;
    for (const QJsonValue &row : RestModule::of(server())->rows(kSeats))
        if (text(row.toObject(), "booking_id") == bookingId)
            out.append(row.toObject());
    std::sort(out.begin(), out.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(QStringLiteral("seat_index")).toInt() < b.value(QStringLiteral("seat_index")).toInt();
    });
    return out;
}

// A booking is current while its status is scheduled or active and its end lies strictly in the
// future. A missing or unreadable ends_at makes it not current. The start is not looked at, so a
// booking that begins tomorrow already counts and makes its room busy.
bool MeetingsModule::isCurrent(const QJsonObject &booking) const
{
    const QString status = text(booking, "status");
    if (status != QLatin1String("scheduled") && status != QLatin1String("active"))
        return false;
    const QDateTime ends = instant(booking, "ends_at");
    return ends.isValid() && ends > QDateTime::currentDateTimeUtc();
}

// Nests the room's title under "meeting_rooms" in a copy, leaving the table row as it is. When the
// room is unknown the title is undefined, and Qt leaves the key out of the nested object.
QJsonObject MeetingsModule::withRoomTitle(QJsonObject booking) const
{
    const QJsonObject room = roomRow(text(booking, "room_id"));
    booking.insert(QStringLiteral("meeting_rooms"), QJsonObject{{QStringLiteral("title"), room.value("title")}});
    return booking;
}

QJsonObject MeetingsModule::bookingAnswer(const QJsonObject &booking) const
{
    QJsonArray seats;
    for (const QJsonObject &s : seatsOf(text(booking, "id")))
        seats.append(s);
    return QJsonObject{{QStringLiteral("booking"), withRoomTitle(booking)}, {QStringLiteral("seats"), seats}};
}

// Builds all three lists in one pass: for each room its current bookings, and for each of those
// the seats assigned to the member. Bookings whose room has no row do not appear in any of them.
Answer MeetingsModule::rooms(const QString &member)
{
    RestModule *rest = RestModule::of(server());
    QJsonArray rooms, participations, active;
    for (const QJsonValue &r : rest->rows(kRooms)) {
        QJsonObject room = r.toObject();
        QJsonObject out{{QStringLiteral("id"), room.value("id")}, {QStringLiteral("capacity"), room.value("capacity")}};
        // A missing or null title is left out of the answer instead of being sent as null.
        if (room.contains(QStringLiteral("title")) && !room.value(QStringLiteral("title")).isNull())
            out.insert(QStringLiteral("title"), room.value(QStringLiteral("title")));
        for (const QJsonValue &b : rest->rows(kBookings)) {
            const QJsonObject booking = b.toObject();
            if (text(booking, "room_id") != text(room, "id") || !isCurrent(booking))
                continue;
            const QJsonObject summary{{QStringLiteral("id"), booking.value("id")},
                                      {QStringLiteral("room_id"), booking.value("room_id")},
                                      {QStringLiteral("organizer_id"), booking.value("organizer_id")},
                                      {QStringLiteral("status"), booking.value("status")},
                                      {QStringLiteral("starts_at"), booking.value("starts_at")},
                                      {QStringLiteral("ends_at"), booking.value("ends_at")}};
            // A room has one "active_booking" key, so if several bookings are current the last one
            // read stays there, while the active list receives each of them.
            out.insert(QStringLiteral("active_booking"), summary);
            active.append(summary);
            for (const QJsonObject &seat : seatsOf(text(booking, "id"))) {
                // The seat's state is not checked, so an invitation still waiting for an answer is
                // listed too, as is a declined seat that still names the member.
                if (text(seat, "assigned_user_id") != member)
                    continue;
                const QJsonObject mine{{QStringLiteral("booking_id"), booking.value("id")},
                                       {QStringLiteral("seat_index"), seat.value("seat_index")},
                                       {QStringLiteral("state"), seat.value("state")},
                                       {QStringLiteral("meeting_bookings"),
                                        QJsonObject{{QStringLiteral("id"), booking.value("id")},
                                                    {QStringLiteral("room_id"), booking.value("room_id")},
                                                    {QStringLiteral("status"), booking.value("status")},
                                                    {QStringLiteral("ends_at"), booking.value("ends_at")},
                                                    {QStringLiteral("meeting_rooms"),
                                                     QJsonObject{{QStringLiteral("title"), room.value("title")}}}}}};
                out.insert(QStringLiteral("my_participation"), mine);
                participations.append(mine);
            }
        }
        rooms.append(out);
    }
    return Answer::json(QJsonObject{{QStringLiteral("rooms"), rooms},
                                    {QStringLiteral("my_participations"), participations},
                                    {QStringLiteral("active_bookings"), active}});
}

Answer MeetingsModule::booking(const QString &member, const QString &id)
{
    const QJsonObject b = bookingRow(id);
    if (b.isEmpty())
        return errorAnswer(404, QStringLiteral("booking_not_found"));
    // The organizer may read the booking, and so may a member named on one of its seats in
    // whatever state, which lets an invited member look before answering.
    bool allowed = text(b, "organizer_id") == member;
    for (const QJsonObject &seat : seatsOf(id))
        allowed = allowed || text(seat, "assigned_user_id") == member;
    if (!allowed)
        return errorAnswer(403, QStringLiteral("forbidden"));
    return Answer::json(bookingAnswer(b));
}

// Inserts the booking row first and then its seats. It does not check that the room is free, which
// create() does beforehand. Called directly, it needs a mounted RestModule.
QJsonObject MeetingsModule::addBooking(const QString &roomId, const QString &organizerId, const QDateTime &startsAt,
                                       const QDateTime &endsAt, const QString &status)
{
    RestModule *rest = RestModule::of(server());
    const QJsonObject room = roomRow(roomId);
    const QJsonObject booking = rest->insertRow(
        kBookings, QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {QStringLiteral("room_id"), roomId},
                               {QStringLiteral("organizer_id"), organizerId},
                               {QStringLiteral("status"), status},
                               {QStringLiteral("starts_at"), iso(startsAt)},
                               {QStringLiteral("ends_at"), iso(endsAt)}});
    // At least one seat is made, so the organizer has a place even if the capacity is missing or
    // zero. A capacity of 4 gives seats 0 to 3, with seat 0 occupied and the other three empty.
    const int capacity = std::max(1, room.value(QStringLiteral("capacity")).toInt());
    for (int i = 0; i < capacity; ++i) {
        QJsonObject seat{{QStringLiteral("booking_id"), text(booking, "id")},
                         {QStringLiteral("seat_index"), i},
                         {QStringLiteral("state"), i == 0 ? QStringLiteral("occupied") : QStringLiteral("empty")},
                         {QStringLiteral("assigned_user_id"), i == 0 ? QJsonValue(organizerId) : QJsonValue()}};
        rest->insertRow(kSeats, seat);
    }
    return booking;
}

// Overwrites state and member together without checking the transition; invite() and respond() do
// that first. An empty userId is stored as null. Returns whether a seat row matched.
bool MeetingsModule::setSeat(const QString &bookingId, int seatIndex, const QString &state, const QString &userId)
{
    return RestModule::of(server())->updateRows(
               kSeats,
               [&](const QJsonObject &s) {
                   return text(s, "booking_id") == bookingId
                          && s.value(QStringLiteral("seat_index")).toInt() == seatIndex;
               },
               QJsonObject{{QStringLiteral("state"), state},
                           {QStringLiteral("assigned_user_id"), userId.isEmpty() ? QJsonValue() : QJsonValue(userId)}})
           > 0;
}

Answer MeetingsModule::create(const QString &member, const QJsonObject &body)
{
    const QString roomId = body.value(QStringLiteral("room_id")).toString().trimmed();
    if (roomRow(roomId).isEmpty())
        return errorAnswer(404, QStringLiteral("room_not_found"));
    // Only current bookings block the room, so one that has run past its end frees it even if
    // nobody changed its status.
    for (const QJsonValue &b : RestModule::of(server())->rows(kBookings))
        if (text(b.toObject(), "room_id") == roomId && isCurrent(b.toObject()))
            return errorAnswer(409, QStringLiteral("room_busy"));
    // A missing or non-numeric duration means 30 minutes, and others are held between 5 and 240: 2
    // becomes 5 and 600 becomes 240.
    const int minutes = std::clamp(body.value(QStringLiteral("duration_minutes")).toInt(30), 5, 240);
    // One reading of the clock serves as both start and base of the end, so the length is exact:
    // 30 minutes is 1800 seconds.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return Answer::json(
        QJsonObject{{QStringLiteral("booking"), addBooking(roomId, member, now, now.addSecs(minutes * 60))}}, 201);
}

// Lets the organizer release the room early. ends_at keeps its value; the new status alone makes
// isCurrent() false, which frees the room for create() and stops token().
Answer MeetingsModule::updateStatus(const QString &member, const QString &id, const QJsonObject &body)
{
    const QJsonObject b = bookingRow(id);
    if (b.isEmpty())
        return errorAnswer(404, QStringLiteral("booking_not_found"));
    if (text(b, "organizer_id") != member)
        return errorAnswer(403, QStringLiteral("forbidden"));
    const QString status = text(body, "status");
    if (status != QLatin1String("ended") && status != QLatin1String("cancelled"))
        return errorAnswer(400, QStringLiteral("invalid_status"));
    RestModule *rest = RestModule::of(server());
    rest->updateRows(
        kBookings, [&](const QJsonObject &r) { return text(r, "id") == id; },
        QJsonObject{{QStringLiteral("status"), status}});
    // The booking's seats change with it, so that the seat feeds of its members hear the release.
    rest->updateRows(
        kSeats, [&](const QJsonObject &s) { return text(s, "booking_id") == id; },
        QJsonObject{{QStringLiteral("updated_at"), iso(QDateTime::currentDateTimeUtc())}});
    // Read again, because b still holds the status from before the update.
    return Answer::json(QJsonObject{{QStringLiteral("booking"), withRoomTitle(bookingRow(id))}});
}

// Checks run from the booking to the seat to the invited user, and the first failure decides the
// answer. Nothing is written until all have passed.
Answer MeetingsModule::invite(const QString &member, const QString &id, const QString &seatText,
                              const QJsonObject &body)
{
    const QJsonObject b = bookingRow(id);
    if (b.isEmpty())
        return errorAnswer(404, QStringLiteral("booking_not_found"));
    if (text(b, "organizer_id") != member)
        return errorAnswer(403, QStringLiteral("forbidden"));
    if (isReleased(b))
        return errorAnswer(409, QStringLiteral("booking_released"));
    bool ok = false;
    const int index = seatText.toInt(&ok);
    QJsonObject seat;
    // A failed toInt() yields 0, so without the ok test a path such as "seats/abc" would pick seat
    // 0, the organizer's.
    for (const QJsonObject &s : seatsOf(id))
        if (ok && s.value(QStringLiteral("seat_index")).toInt() == index)
            seat = s;
    if (seat.isEmpty())
        return errorAnswer(404, QStringLiteral("seat_not_found"));
    const QString state = text(seat, "state");
    // A declined seat can be offered again, to the same member or another, whereas invited,
    // accepted and occupied seats are refused. A seat without a state counts as empty.
    if (!state.isEmpty() && state != QLatin1String("empty") && state != QLatin1String("declined"))
        return errorAnswer(409, QStringLiteral("seat_not_empty"));
    const QString user = text(body, "user_id").trimmed();
    // The invited id must match a row in profiles, so a seat is not assigned to a user the tables
    // do not know.
    bool known = false;
    for (const QJsonValue &p : RestModule::of(server())->rows(QStringLiteral("profiles")))
        known = known || text(p.toObject(), "id") == user;
    if (!known)
        return errorAnswer(404, QStringLiteral("user_not_found"));
    setSeat(id, index, QStringLiteral("invited"), user);
    // The seat found earlier is a copy from before the write, so the answer looks it up again to
    // show the invited state and member.
    QJsonObject updated;
    for (const QJsonObject &s : seatsOf(id))
        if (s.value(QStringLiteral("seat_index")).toInt() == index)
            updated = s;
    return Answer::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("seat"), updated}});
}

// Turns an invitation into an accepted or declined seat. Only the state "invited" can be answered,
// so a second response to the same seat gets not_invited.
Answer MeetingsModule::respond(const QString &member, const QString &id, const QString &seatText,
                               const QJsonObject &body)
{
    const QJsonObject b = bookingRow(id);
    if (b.isEmpty())
        return errorAnswer(404, QStringLiteral("booking_not_found"));
    bool ok = false;
    const int index = seatText.toInt(&ok);
    QJsonObject seat;
    for (const QJsonObject &s : seatsOf(id))
        if (ok && s.value(QStringLiteral("seat_index")).toInt() == index)
            seat = s;
    // An unknown seat, someone else's seat and one already answered share a single answer, so the
    // caller cannot tell them apart.
    if (seat.isEmpty() || text(seat, "assigned_user_id") != member || text(seat, "state") != QLatin1String("invited"))
        return errorAnswer(403, QStringLiteral("not_invited"));
    if (isReleased(b))
        return errorAnswer(403, QStringLiteral("forbidden")); // the invitation lapsed with the booking
    const QString action = text(body, "action");
    if (action != QLatin1String("accept") && action != QLatin1String("decline"))
        return errorAnswer(400, QStringLiteral("invalid_action"));
    // The member stays on the seat after declining too; the state is what then lets invite() offer
    // it again.
    setSeat(id, index, action == QLatin1String("accept") ? QStringLiteral("accepted") : QStringLiteral("declined"),
            member);
    return Answer::json(bookingAnswer(bookingRow(id)));
}

// Issues the media token only between the booking's start and end. The window is tested before the
// seat, so outside it even a member without a seat gets booking_not_active.
Answer MeetingsModule::token(const QString &member, const QString &id)
{
    const QJsonObject b = bookingRow(id);
    if (b.isEmpty())
        return errorAnswer(404, QStringLiteral("booking_not_found"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime starts = instant(b, "starts_at");
    // isCurrent() covers the status and the end but not the start, so a booking scheduled for
    // later has to be stopped here.
    if (!isCurrent(b) || !starts.isValid() || starts > now)
        return errorAnswer(409, QStringLiteral("booking_not_active"));
    // The organizer passes without a look at the seats; other members need one of their own that
    // is accepted or occupied.
    bool seated = text(b, "organizer_id") == member;
    for (const QJsonObject &s : seatsOf(id))
        seated = seated || (text(s, "assigned_user_id") == member && holdsVideoSeat(s));
    if (!seated)
        return errorAnswer(403, QStringLiteral("no_seat_for_video"));
    CallsModule *calls = CallsModule::of(server());
    const MediaRoomSettings media = calls ? calls->mediaRoom() : MediaRoomSettings{};
    // A URL of nothing but spaces counts as not configured.
    if (media.url.trimmed().isEmpty())
        return errorAnswer(503, QStringLiteral("livekit_not_configured"));
    // The member id serves as display name when there is no profile row. With one, the two names
    // are joined and trimmed, so a lone last name does not begin with a space.
    QString name = member;
    for (const QJsonValue &p : RestModule::of(server())->rows(QStringLiteral("profiles")))
        if (text(p.toObject(), "id") == member)
            name = (text(p.toObject(), "first_name") + QLatin1Char(' ') + text(p.toObject(), "last_name")).trimmed();
    return Answer::json(QJsonObject{
        {QStringLiteral("livekit_url"), media.url},
        {QStringLiteral("token"), mintMediaRoomToken(media, QStringLiteral("meeting-") + id, member, name)}});
}

} // namespace standin
