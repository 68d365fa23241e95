/*
 * Checks which card MeetingRoomCard::of builds from a rooms answer written as JSON. Each row of
 * card_data holds an answer, a language and the expected fields; card() parses the answer into
 * MeetingRoomsAnswer, takes its first room and compares the result field by field. The member id
 * and the current moment are fixed there, so the rows' organizer ids and end times have meaning
 * only against those two values. The case without a member id has its own test, as the rows have
 * no column for the member.
 */
#include <QtTest>

#include "features/meetings/domain/meeting_room_card.h"
#include "l10n/app_localizations.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace verta;
using namespace verta::meetings;

// QtTest stores column values by their metatype, so the enum has to be declared before the first
// addColumn or QFETCH that names it, and at global scope, outside the namespaces.
Q_DECLARE_METATYPE(MeetingRoomCard::Kind)

// The card of each room in the rooms list for the member "me" at 09:30 UTC: the first fitting case
// of own booking, invitation, seat, someone else's booking and free room, with the texts and the
// booking the action opens; the room's own fields and the older top-level lists.
class TstMeetingRoomCard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before card() and then runs card() once for each row. The values of a row
    // are streamed in the order of the columns below, and each must have its column's type, so a
    // new column needs a value in every row and a QFETCH in card().
    void card_data()
    {
        QTest::addColumn<QByteArray>("answer"); // the first room is the one shown
        QTest::addColumn<QString>("language");
        QTest::addColumn<MeetingRoomCard::Kind>("kind");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("statusLine");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("bookingId");
        using K = MeetingRoomCard::Kind;
        // The end is 09:55:00.000001 UTC, 25 minutes after the test's moment, so a participation
        // holding this counts as live. The fragment has no braces of its own, which lets a row put
        // an id or a room_id beside it.
        const QString live = QStringLiteral(R"("status":"active","ends_at":"2026-12-16T12:55:00.000001+03:00")");
        // Takes its text by value because replace() edits in place. The result must be a
        // QByteArray: QtTest turns a bare literal into a QString, which would not fit the "answer"
        // column.
        auto json = [&](QString text) { return text.replace(QStringLiteral("LIVE"), live).toUtf8(); };

        // The organizer is "me", which is enough for the card to be the member's own. There is no
        // participation to take a seat from, so the status line gives the capacity instead.
        QTest::newRow("own booking without a seat") << json(
            R"({"rooms":[{"id":"r1","title":"Штаб","capacity":4,"active_booking":{"id":"b1","organizer_id":"me"}}]})")
                                                    << "ru" << K::mine << "Моя бронь"
                                                    << "Свободно · до 4 мест"
                                                    << "Сессия" << true << "b1";
        // Two cases fit here and the own booking wins. The invitation still supplies the seat of
        // the status line: seat_index counts from 0, so 1 becomes "Место 2 из 4".
        QTest::newRow("organizer invited too: own booking first")
            << json(R"({"rooms":[{"id":"r1","capacity":4,"active_booking":{"id":"b1","organizer_id":"me"},
                       "my_participation":{"booking_id":"b1","seat_index":1,"state":"invited","meeting_bookings":{LIVE}}}]})")
            << "ru" << K::mine << "Моя бронь"
            << "Место 2 из 4"
            << "Сессия" << true << "b1";
        // The same answer as above but for the organizer, so that id alone turns the card from own
        // booking to invitation.
        QTest::newRow("invitation") << json(
            R"({"rooms":[{"id":"r1","capacity":4,"active_booking":{"id":"b1","organizer_id":"other"},
                       "my_participation":{"booking_id":"b1","seat_index":1,"state":"invited","meeting_bookings":{LIVE}}}]})")
                                    << "ru" << K::invited << "Вас пригласили · место 2 · нажмите, чтобы принять"
                                    << "Место 2 из 4"
                                    << "Принять" << true << "b1";
        // The participation has no booking_id, so the id comes from its nested booking, b9, and
        // not from the room's active booking, b1. The seat index 2.7 is cut to 2 and shown as seat
        // 3; rounding would show 4.
        QTest::newRow("accepted seat, booking id from the booking")
            << json(R"({"rooms":[{"id":"r1","capacity":6,"active_booking":{"id":"b1","organizer_id":"other"},
                       "my_participation":{"seat_index":2.7,"state":"accepted","meeting_bookings":{"id":"b9",LIVE}}}]})")
            << "ru" << K::participant << "Вы участник · место 3"
            << "Место 3 из 6"
            << "Войти" << true << "b9";
        // A missing seat_index counts as 0 and is shown as seat 1. The state "occupied" gives the
        // same card as "accepted", and the room needs no active_booking for it.
        QTest::newRow("seat without index is seat 1") << json(
            R"({"rooms":[{"id":"r1","capacity":2,"my_participation":{"booking_id":"b1","state":"occupied","meeting_bookings":{LIVE}}}]})")
                                                      << "ru" << K::participant << "Вы участник · место 1"
                                                      << "Место 1 из 2"
                                                      << "Войти" << true << "b1";
        // The action is disabled and the booking id stays empty, although the answer names b1: the
        // card hands out no id for a booking the member has no part in.
        QTest::newRow("someone else's booking")
            << json(R"({"rooms":[{"id":"r1","capacity":4,"active_booking":{"id":"b1","organizer_id":"other"}}]})")
            << "ru" << K::busy << "Забронировано другим участником"
            << "Занято · 4 мест"
            << "Занято" << false << "";
        // The participation is live and names the room's booking, but its state is "declined", so
        // it gives neither an invitation nor a seat and the card falls through to the next case.
        QTest::newRow("declined seat in someone else's booking")
            << json(R"({"rooms":[{"id":"r1","capacity":4,"active_booking":{"id":"b1","organizer_id":"other"},
                       "my_participation":{"booking_id":"b1","seat_index":1,"state":"declined","meeting_bookings":{LIVE}}}]})")
            << "ru" << K::busy << "Забронировано другим участником"
            << "Занято · 4 мест"
            << "Занято" << false << "";
        // The room's own participation ended at 09:29:59.999 UTC, a millisecond before the moment.
        // The top-level list has a live invitation to the same room which would give seat 3, but a
        // participation present in the room, even an ended one, keeps that list out.
        QTest::newRow("an ended own participation: the lists are not consulted")
            << json(R"({"rooms":[{"id":"r1","capacity":4,"active_booking":{"id":"b1","organizer_id":"other"},
                       "my_participation":{"booking_id":"b0","seat_index":1,"state":"accepted",
                         "meeting_bookings":{"status":"active","ends_at":"2026-12-16T12:29:59.999+03:00"}}}],
                       "my_participations":[{"booking_id":"b1","seat_index":2,"state":"invited","meeting_bookings":{"room_id":"r1",LIVE}}]})")
            << "ru" << K::busy << "Забронировано другим участником"
            << "Занято · 4 мест"
            << "Занято" << false << "";
        // The room has neither field of its own, so both come from the top-level lists. The
        // participation names no room; what ties it to r2 is booking b1, which the active bookings
        // place there. Being first, r2 is the room shown: capacity 6, and index 3 gives seat 4.
        QTest::newRow("the older lists by room id")
            << json(R"({"rooms":[{"id":"r2","capacity":6},{"id":"r1","capacity":4}],
                       "active_bookings":[{"id":"b1","room_id":"r2","organizer_id":"other"}],
                       "my_participations":[{"booking_id":"b1","seat_index":3,"state":"invited","meeting_bookings":{LIVE}}]})")
            << "ru" << K::invited << "Вас пригласили · место 4 · нажмите, чтобы принять"
            << "Место 4 из 6"
            << "Принять" << true << "b1";
        // The end lies one microsecond before 09:30 UTC. With no active booking either, the room
        // counts as free and the action offers a new booking, hence the empty id.
        QTest::newRow("an invitation past its end is ignored") << json(
            R"({"rooms":[{"id":"r1","capacity":4,"my_participation":{"booking_id":"b1","seat_index":1,"state":"invited",
                         "meeting_bookings":{"status":"active","ends_at":"2026-12-16T09:29:59.999999Z"}}}]})")
                                                               << "ru" << K::free << "До 4 человек"
                                                               << "Свободно · до 4 мест"
                                                               << "Забронировать" << true << "";
        // This end, 09:55 UTC, is still ahead, so it is the status "cancelled" alone that rules
        // the invitation out.
        QTest::newRow("an invitation of a released booking is ignored") << json(
            R"({"rooms":[{"id":"r1","capacity":4,"my_participation":{"booking_id":"b1","seat_index":1,"state":"invited",
                         "meeting_bookings":{"status":"cancelled","ends_at":"2026-12-16T12:55:00+03:00"}}}]})")
                                                                        << "ru" << K::free << "До 4 человек"
                                                                        << "Свободно · до 4 мест"
                                                                        << "Забронировать" << true << "";
        // An absent capacity is shown as "?" in both texts, not as 0.
        QTest::newRow("free room without capacity")
            << json(R"({"rooms":[{"id":"r1"}]})") << "ru" << K::free << "До ? человек"
            << "Свободно · до ? мест"
            << "Забронировать" << true << "";
        // The language reaches the subtitle and the action. The status line is expected in the
        // same Russian words here and in the English row.
        QTest::newRow("free room in Kazakh")
            << json(R"({"rooms":[{"id":"r1","capacity":4}]})") << "kk" << K::free << "4 адамға дейін"
            << "Свободно · до 4 мест"
            << "Брондау" << true << "";
        QTest::newRow("free room in English")
            << json(R"({"rooms":[{"id":"r1","capacity":4}]})") << "en" << K::free << "Up to 4 people"
            << "Свободно · до 4 мест"
            << "Book now" << true << "";
    }

    void card()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, language);
        // The type named here must be the one given to addColumn, and the name must match the
        // column's text; QtTest checks both when the test runs, not the compiler.
        QFETCH(MeetingRoomCard::Kind, kind);
        QFETCH(QString, subtitle);
        QFETCH(QString, statusLine);
        QFETCH(QString, action);
        QFETCH(bool, enabled);
        QFETCH(QString, bookingId);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(answer, &error);
        // Stops the row at a typing error in its JSON and prints the parser's message. Without it
        // object() would give an empty object, and first() below needs at least one room.
        QVERIFY2(doc.isObject(), qPrintable(error.errorString()));
        const MeetingRoomsAnswer rooms(doc.object());
        // The rows' end times are set around this moment, so moving it changes which
        // participations are live.
        const std::optional<MeetingInstant> now = parseMeetingInstant(QStringLiteral("2026-12-16T09:30:00Z"));
        const MeetingRoomCard card = MeetingRoomCard::of(rooms, rooms.rooms().first(), QStringLiteral("me"), *now,
                                                         l10n::lookupAppLocalizations(language));
        QCOMPARE(card.kind, kind);
        QCOMPARE(card.subtitle, subtitle);
        QCOMPARE(card.statusLine, statusLine);
        QCOMPARE(card.actionLabel, action);
        QCOMPARE(card.actionEnabled, enabled);
        QCOMPARE(card.bookingId, bookingId);
        // Highlight, decline label and participation belong to the invitation alone, so they are
        // derived from the kind and need no columns. The label is compared with the Russian text
        // whatever the row's language; the invitation rows are all "ru".
        QCOMPARE(card.highlighted, kind == MeetingRoomCard::Kind::invited);
        QCOMPARE(card.declineLabel, kind == MeetingRoomCard::Kind::invited ? QStringLiteral("Отклонить") : QString());
        QCOMPARE(card.participation.has_value(), kind == MeetingRoomCard::Kind::invited);
    }

    // Without a signed-in member no booking is the member's own.
    void noMemberOwnsNothing()
    {
        // The booking has no organizer_id and the member id passed below is empty. If two absent
        // ids were taken as equal, this card would be the member's own; it has to be busy.
        const MeetingRoomsAnswer rooms(QJsonDocument::fromJson(R"({"rooms":[{"id":"r1","capacity":4,
            "active_booking":{"id":"b1"}}]})")
                                           .object());
        const MeetingRoomCard card = MeetingRoomCard::of(rooms, rooms.rooms().first(), QString(),
                                                         *parseMeetingInstant(QStringLiteral("2026-12-16T09:30:00Z")),
                                                         l10n::lookupAppLocalizations(QStringLiteral("ru")));
        QCOMPARE(card.kind, MeetingRoomCard::Kind::busy);
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so the moc output is included after it;
// without that include its meta-object code is not built in.
VERTA_TEST_CLASS(TstMeetingRoomCard)
#include "tst_meeting_room_card.moc"
