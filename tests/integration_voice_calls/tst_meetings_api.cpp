#include <QtTest>

#include "await_task.h"
#include "calls_fixture.h"
#include "core/network/network_providers.h"
#include "features/meetings/data/meetings_api_client.h"
#include "platform/errors/errors.h"
#include "platform/state/provider_container.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace verta;
using namespace verta::meetings;
using namespace verta::testing;

namespace {

const QString kDemoBooking = QStringLiteral("6b000000-0000-4000-8000-000000000001");
const QString kStaffRoom = QStringLiteral("6d000000-0000-4000-8000-000000000001");
const QString kBriefingRoom = QStringLiteral("6d000000-0000-4000-8000-000000000002");

// Turns the outcome of a call into text. The prefixes keep the exception types apart: an
// AppException gives its bare message, so an expected text without "media: " or "other: " also
// proves which type was thrown.
QString failureOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const AppException &e) {
        return e.message();
    } catch (const MediaRoomUnavailableError &e) {
        return QStringLiteral("media: ") + e.text();
    } catch (const std::exception &e) {
        // Handlers are tried in order, so the general one has to stay last or it could take
        // exceptions meant for those above.
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    // A call that unexpectedly succeeds yields this text, so the comparison fails with a readable
    // reason instead of passing silently.
    return QStringLiteral("no failure");
}

standin::Fault answerFault(const QByteArray &method, const QString &pathPrefix, int status, const QByteArray &body)
{
    standin::Fault f;
    f.method = method;
    f.pathPrefix = pathPrefix;
    f.status = status;
    f.body = body;
    return f;
}

// Finds a seat by its seat_index rather than by its position in the array. With no match the
// result is an empty object, whose fields read as empty strings, so a comparison with a real value
// fails. A seat lacking seat_index would read as 0 and match index 0.
QJsonObject seatOf(const QJsonObject &bookingAnswer, int index)
{
    for (const QJsonValue &s : bookingAnswer.value(QStringLiteral("seats")).toArray())
        if (s.toObject().value(QStringLiteral("seat_index")).toInt() == index)
            return s.toObject();
    return {};
}

} // namespace

// The meetings client against the stand-in's meetings API: every operation's request, its
// success, and the texts of its failures (the server's own refusals and scripted answers).
class TstMeetingsApi : public QObject {
    Q_OBJECT

    CallsStandin m_standin;
    std::unique_ptr<supabase::SupabaseClient> m_alexey;
    std::unique_ptr<supabase::SupabaseClient> m_maria;
    std::unique_ptr<supabase::SupabaseClient> m_dmitry;

    // The two extra slashes are deliberate: every test using this client also depends on the base
    // URL being normalized, so that "<site>//" still becomes "<site>/api/meetings/v1".
    MeetingsApiClient api() const { return MeetingsApiClient(m_standin.siteUrl() + QStringLiteral("//")); }
    // The token helpers dereference the session pointers, so they may be called only after
    // initTestCase has filled them.
    QString alexey() const { return CallsStandin::tokenOf(*m_alexey); }
    QString maria() const { return CallsStandin::tokenOf(*m_maria); }
    QString dmitry() const { return CallsStandin::tokenOf(*m_dmitry); }
    // Requests recorded under the meetings path, with any method; sign-in and other traffic stays
    // out. Tests calling constLast() on the result must have sent something first.
    QList<standin::RecordedRequest> sent() const
    {
        return m_standin.server().requests({}, QStringLiteral("/api/meetings/v1"));
    }
    // Takes the path relative to the meetings base and matches by prefix, so an empty path covers
    // every operation of the given method.
    void fault(const QByteArray &method, const QString &path, int status, const QByteArray &body)
    {
        m_standin.server().setFault(answerFault(method, QStringLiteral("/api/meetings/v1") + path, status, body));
    }

private Q_SLOTS:
    // Runs once, before the first test. The server must be up before members can sign in.
    void initTestCase()
    {
        m_standin.start(this);
        m_standin.reset();
        m_alexey = m_standin.signedIn(kAlexey);
        m_maria = m_standin.signedIn(kMaria);
        m_dmitry = m_standin.signedIn(kDmitry);
    }

    // Qt runs this before each test function and each data row, so bookings changed by one run do
    // not leak into the next. The request log is emptied too, which lets tests count requests from
    // zero. The sessions are not renewed here.
    void init()
    {
        m_standin.reset();
        m_standin.server().clearRequests();
    }

    void providerFollowsTheSiteBaseUrl()
    {
        QCOMPARE(api().baseUrl(), m_standin.siteUrl() + QStringLiteral("/api/meetings/v1"));
        // An empty site address gives a null client, so code reading the provider has to check for
        // null before use.
        state::ProviderContainer empty({network::siteApiBaseUrlProvider.overrideWithValue(QString())});
        QVERIFY(!empty.read(meetingsApiClientProvider));
        state::ProviderContainer set({network::siteApiBaseUrlProvider.overrideWithValue(m_standin.siteUrl())});
        QCOMPARE(set.read(meetingsApiClientProvider)->baseUrl(),
                 m_standin.siteUrl() + QStringLiteral("/api/meetings/v1"));
    }

    // Each row breaks one argument and keeps the other acceptable, so the expected text can come
    // from a single check.
    void refusedOnTheDevice_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("bookingId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank token") << QStringLiteral("   ") << kDemoBooking
                                     << QStringLiteral("Войдите в приложение.");
        QTest::newRow("empty booking") << QStringLiteral("t") << QStringLiteral("  ")
                                       << QStringLiteral("Бронь не указана.");
        // As a path segment, ".." would be resolved away and the request would climb out of
        // /bookings/, so it is refused like a missing id.
        QTest::newRow("dot segment") << QStringLiteral("t") << QStringLiteral("..")
                                     << QStringLiteral("Бронь не указана.");
    }
    void refusedOnTheDevice()
    {
        QFETCH(QString, token);
        QFETCH(QString, bookingId);
        QFETCH(QString, expected);
        const MeetingsApiClient c = api();
        QCOMPARE(failureOf([&] { await(c.getBooking(token, bookingId)); }), expected);
        QCOMPARE(failureOf([&] { await(c.updateBookingStatus(token, bookingId, QStringLiteral("ended"))); }), expected);
        QCOMPARE(failureOf([&] { await(c.inviteToSeat(token, bookingId, 1, kMaria)); }), expected);
        QCOMPARE(failureOf([&] { await(c.respondSeat(token, QStringLiteral("accept"), bookingId, 1)); }), expected);
        QCOMPARE(failureOf([&] { await(c.liveKitToken(token, bookingId)); }), expected);
        // These two operations take no booking id, so they can be refused on the device only in
        // the blank token row.
        if (token.trimmed().isEmpty()) {
            QCOMPARE(failureOf([&] { await(c.getRooms(token)); }), expected);
            QCOMPARE(failureOf([&] { await(c.createBooking(token, kStaffRoom)); }), expected);
        }
        // The messages alone would not show where the refusal arose; the empty log proves that
        // nothing reached the meetings API.
        QVERIFY(sent().isEmpty());
    }

    void roomsCarryTheMembersInvitation()
    {
        // The token is padded with spaces on purpose; the recorded bearer token below must equal
        // the trimmed one.
        const QJsonObject rooms = await(api().getRooms(QStringLiteral("  ") + maria() + QStringLiteral(" ")));
        const QList<standin::RecordedRequest> requests = sent();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().path, QStringLiteral("/api/meetings/v1/rooms"));
        QCOMPARE(requests.first().bearerToken(), maria());
        QCOMPARE(rooms.value(QStringLiteral("rooms")).toArray().size(), 3);
        const QJsonArray mine = rooms.value(QStringLiteral("my_participations")).toArray();
        QCOMPARE(mine.size(), 1);
        const QJsonObject p = mine.first().toObject();
        QCOMPARE(p.value(QStringLiteral("state")).toString(), QStringLiteral("invited"));
        QCOMPARE(p.value(QStringLiteral("booking_id")).toString(), kDemoBooking);
        QCOMPARE(p.value(QStringLiteral("meeting_bookings"))
                     .toObject()
                     .value(QStringLiteral("meeting_rooms"))
                     .toObject()
                     .value(QStringLiteral("title"))
                     .toString(),
                 QStringLiteral("Переговорная «Штаб»"));
        // Relies on the seeded room being first in the list. The same invitation is visible from
        // two sides: in my_participations and inside the room itself.
        const QJsonObject staff = rooms.value(QStringLiteral("rooms")).toArray().first().toObject();
        QCOMPARE(staff.value(QStringLiteral("my_participation")).toObject().value(QStringLiteral("seat_index")).toInt(),
                 1);
        QCOMPARE(
            staff.value(QStringLiteral("active_booking")).toObject().value(QStringLiteral("organizer_id")).toString(),
            kAlexey);
    }

    // Two questions decide the text: is the status a success, and is there a usable error code? A
    // failed status with a non-empty code shows the code, while a failed status without one falls
    // back to the number, as in "Комнаты (HTTP 502)".
    void brokenAnswersGiveTheStatusForm_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("502 html") << 502 << QByteArray("<html><body>Bad gateway</body></html>")
                                  << QStringLiteral("Комнаты (HTTP 502)");
        // Shared by the rows with a success status whose body is not a JSON object: plain text, a
        // list, and the empty body of a 204.
        const QString unreadable = QStringLiteral("Комнаты: не удалось прочитать ответ сервера. Повторите позже.");
        QTest::newRow("200 not json") << 200 << QByteArray("rooms!") << unreadable;
        QTest::newRow("200 list") << 200 << QByteArray("[]") << unreadable;
        QTest::newRow("empty code") << 500 << QByteArray("{\"error\":\"\"}") << QStringLiteral("Комнаты (HTTP 500)");
        QTest::newRow("unknown code") << 500 << QByteArray("{\"error\":\"db_down\"}")
                                      << QStringLiteral("Комнаты: db_down");
        QTest::newRow("204") << 204 << QByteArray() << unreadable;
    }
    void brokenAnswersGiveTheStatusForm()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        fault("GET", QStringLiteral("/rooms"), status, body);
        QCOMPARE(failureOf([&] { await(api().getRooms(maria())); }), expected);
    }

    void createBookingSendsRoomAndThirtyMinutes()
    {
        // No duration is passed, so the 30 minutes checked below are the client's default.
        const QJsonObject created = await(api().createBooking(dmitry(), kBriefingRoom));
        const QString id = created.value(QStringLiteral("booking")).toObject().value(QStringLiteral("id")).toString();
        QVERIFY(!id.isEmpty());
        // Copied before the booking is read back, because that read becomes the last recorded
        // request.
        const standin::RecordedRequest request = sent().constLast();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QStringLiteral("/api/meetings/v1/bookings"));
        QCOMPARE(request.json().toObject(),
                 (QJsonObject{{QStringLiteral("room_id"), kBriefingRoom}, {QStringLiteral("duration_minutes"), 30}}));
        const QJsonObject booking = await(api().getBooking(dmitry(), id));
        QCOMPARE(booking.value(QStringLiteral("seats")).toArray().size(), 6);
        // The member who creates the booking is placed in seat 0.
        QCOMPARE(seatOf(booking, 0).value(QStringLiteral("assigned_user_id")).toString(), kDmitry);
        // The room is now held.
        QCOMPARE(failureOf([&] { await(api().createBooking(maria(), kBriefingRoom)); }),
                 QStringLiteral("Комната уже забронирована. Если вас пригласили — откройте «Приглашение» на карточке "
                                "комнаты."));
        // Only 201 counts as created.
        fault("POST", QStringLiteral("/bookings"), 200, QByteArray("{\"booking\":{\"id\":\"x\"}}"));
        // The scripted body is a well-formed booking, so the 200 status alone causes this failure.
        QCOMPARE(failureOf([&] { await(api().createBooking(maria(), kStaffRoom)); }),
                 QStringLiteral("Бронь: не удалось прочитать ответ сервера. Повторите позже."));
    }

    void bookingReadAndStatusChange()
    {
        const QJsonObject booking = await(api().getBooking(alexey(), kDemoBooking));
        QCOMPARE(booking.value(QStringLiteral("booking")).toObject().value(QStringLiteral("status")).toString(),
                 QStringLiteral("active"));
        QCOMPARE(booking.value(QStringLiteral("seats")).toArray().size(), 4);
        QCOMPARE(seatOf(booking, 1).value(QStringLiteral("state")).toString(), QStringLiteral("invited"));
        // A stranger to the booking is refused by the server.
        QCOMPARE(failureOf([&] { await(api().getBooking(dmitry(), kDemoBooking)); }),
                 QStringLiteral("Не удалось ответить на приглашение. Обновите экран и повторите."));
        // Maria is invited but is not the organizer, so she may not end the booking. She gets the
        // same text as a stranger, and both refusals are checked while the booking is still
        // active.
        QCOMPARE(failureOf([&] { await(api().updateBookingStatus(maria(), kDemoBooking, QStringLiteral("ended"))); }),
                 QStringLiteral("Не удалось ответить на приглашение. Обновите экран и повторите."));
        await(api().updateBookingStatus(alexey(), kDemoBooking, QStringLiteral("cancelled")));
        QCOMPARE(sent().constLast().method, QByteArray("PATCH"));
        QCOMPARE(sent().constLast().json().toObject(),
                 (QJsonObject{{QStringLiteral("status"), QStringLiteral("cancelled")}}));
        // Read as Maria to see the effect on an invited member: her invitation is gone, and the
        // active_booking key is absent from the room rather than merely null.
        const QJsonObject rooms = await(api().getRooms(maria()));
        QVERIFY(rooms.value(QStringLiteral("my_participations")).toArray().isEmpty());
        QVERIFY(!rooms.value(QStringLiteral("rooms"))
                     .toArray()
                     .first()
                     .toObject()
                     .contains(QStringLiteral("active_booking")));
    }

    void invitationsAndAnswers()
    {
        const MeetingsApiClient c = api();
        await(c.inviteToSeat(alexey(), kDemoBooking, 2, kDmitry));
        QCOMPARE(sent().constLast().path,
                 QStringLiteral("/api/meetings/v1/bookings/") + kDemoBooking + QStringLiteral("/seats/2/invite"));
        QCOMPARE(sent().constLast().json().toObject(), (QJsonObject{{QStringLiteral("user_id"), kDmitry}}));
        // Dmitry has not answered yet; a pending invitation is enough to make the seat count as
        // taken.
        QCOMPARE(failureOf([&] { await(c.inviteToSeat(alexey(), kDemoBooking, 2, kMaria)); }),
                 QStringLiteral("Место уже занято."));
        // This code has no text of its own, so it is shown as is after the operation's label.
        QCOMPARE(failureOf([&] { await(c.inviteToSeat(alexey(), kDemoBooking, 3, kSergey)); }),
                 QStringLiteral("Приглашение: user_not_found"));
        // Limited to seat 3, so the invitations to seat 2 further down still reach the server's
        // own logic.
        fault("POST", QStringLiteral("/bookings/") + kDemoBooking + QStringLiteral("/seats/3/invite"), 422,
              QByteArray("{\"error\":\"\"}"));
        QCOMPARE(failureOf([&] { await(c.inviteToSeat(alexey(), kDemoBooking, 3, kDmitry)); }),
                 QStringLiteral("Приглашение (HTTP 422)"));

        // Only the invited member answers; the answer is the booking after it.
        QCOMPARE(failureOf([&] { await(c.respondSeat(maria(), QStringLiteral("accept"), kDemoBooking, 2)); }),
                 QStringLiteral("Вы не приглашены на это место."));
        // Dmitry is the one invited to seat 2, so the same call that Maria was refused now goes
        // through.
        const QJsonObject after = await(c.respondSeat(dmitry(), QStringLiteral("decline"), kDemoBooking, 2));
        QCOMPARE(seatOf(after, 2).value(QStringLiteral("state")).toString(), QStringLiteral("declined"));
        QCOMPARE(sent().constLast().json().toObject(),
                 (QJsonObject{{QStringLiteral("action"), QStringLiteral("decline")}}));
        // A declined seat can be offered again.
        await(c.inviteToSeat(alexey(), kDemoBooking, 2, kMaria));
    }

    void seatIndexZeroAndEncodedIds()
    {
        // The ids below do not exist on the server, so every POST is answered with a scripted
        // success; only the paths matter here.
        fault("POST", QString(), 200, QByteArray("{\"ok\":true}"));
        // Index 0 is a real seat and must not be taken for a missing one. In the id, "/", "?" and
        // the space become %2F, %3F and %20, so the id stays a single segment.
        await(api().respondSeat(maria(), QStringLiteral("accept"), QStringLiteral("a/b?c d"), 0));
        QCOMPARE(sent().constLast().path, QStringLiteral("/api/meetings/v1/bookings/a%2Fb%3Fc%20d/seats/0/respond"));
        // Unlike a bare "..", dots inside a longer id are accepted: with the slashes encoded they
        // no longer form a segment of their own, and the path cannot move to /rooms.
        await(api().liveKitToken(maria(), QStringLiteral("x/../rooms")));
        QCOMPARE(sent().constLast().path, QStringLiteral("/api/meetings/v1/bookings/x%2F..%2Frooms/livekit-token"));
    }

    void mediaRoomToken()
    {
        const MeetingsApiClient c = api();
        QCOMPARE(failureOf([&] { await(c.liveKitToken(maria(), kDemoBooking)); }),
                 QStringLiteral("Примите приглашение на своё место (✓), затем снова нажмите «Видео»."));
        // The token is refused until the seat is accepted, so this step must precede every later
        // call made as Maria.
        await(c.respondSeat(maria(), QStringLiteral("accept"), kDemoBooking, 1));
        const QJsonObject grant = await(c.liveKitToken(maria(), kDemoBooking));
        QCOMPARE(grant.value(QStringLiteral("livekit_url")).toString(), QStringLiteral("ws://127.0.0.1:7880"));
        // The token is a JWT: header, payload and signature joined by dots. The payload is the
        // middle part and uses the URL-safe Base64 alphabet, hence the decoding option below.
        const QList<QByteArray> parts = grant.value(QStringLiteral("token")).toString().toLatin1().split('.');
        QCOMPARE(parts.size(), 3);
        const QJsonObject claims =
            QJsonDocument::fromJson(QByteArray::fromBase64(parts.at(1), QByteArray::Base64UrlEncoding)).object();
        QCOMPARE(claims.value(QStringLiteral("sub")).toString(), kMaria);
        QCOMPARE(claims.value(QStringLiteral("video")).toObject().value(QStringLiteral("room")).toString(),
                 QStringLiteral("meeting-") + kDemoBooking);

        // Outside the booking's window.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Starts in 3600 seconds and ends in 5400, a half-hour booking that lies wholly in the
        // future, so the request comes too early.
        const QString later = m_standin.meetings()
                                  .addBooking(QStringLiteral("6d000000-0000-4000-8000-000000000003"), kAlexey,
                                              now.addSecs(3600), now.addSecs(5400), QStringLiteral("scheduled"))
                                  .value(QStringLiteral("id"))
                                  .toString();
        QCOMPARE(failureOf([&] { await(c.liveKitToken(alexey(), later)); }),
                 QStringLiteral("Видео доступно только в интервале брони."));

        // No media server: a plain failure carrying the code.
        m_standin.calls().setMediaRoom({});
        // Maria has already accepted her seat in an active booking, so the missing media room is
        // what stops her.
        QCOMPARE(failureOf([&] { await(c.liveKitToken(maria(), kDemoBooking)); }),
                 QStringLiteral("media: livekit_not_configured"));
        const QString path = QStringLiteral("/bookings/") + kDemoBooking + QStringLiteral("/livekit-token");
        // With an empty body there is no code to read, and the client supplies
        // livekit_not_configured for a 503 itself.
        fault("POST", path, 503, QByteArray());
        QCOMPARE(failureOf([&] { await(c.liveKitToken(maria(), kDemoBooking)); }),
                 QStringLiteral("media: livekit_not_configured"));
        // Removes the previous answer for this path so that the next one is the one used.
        m_standin.server().clearFaults();
        fault("POST", path, 503, QByteArray("{\"error\":\"livekit_host_unreachable\"}"));
        QCOMPARE(failureOf([&] { await(c.liveKitToken(maria(), kDemoBooking)); }),
                 QStringLiteral("media: livekit_host_unreachable"));
        m_standin.server().clearFaults();
        // The code picks the text here, not the status: a 500 with booking_not_active reads like
        // the server's own refusal and has no "media: " prefix.
        fault("POST", path, 500, QByteArray("{\"error\":\"booking_not_active\"}"));
        QCOMPARE(failureOf([&] { await(c.liveKitToken(maria(), kDemoBooking)); }),
                 QStringLiteral("Видео доступно только в интервале брони."));
    }

    void memberSearch()
    {
        const MeetingsApiClient c = api();
        // A blank query is trimmed to nothing and sent without a query string, which returns the
        // unfiltered member list.
        const QList<QJsonObject> all = await(c.searchUsers(maria(), QStringLiteral("   ")));
        QVERIFY(all.size() >= 5);
        QCOMPARE(sent().constLast().rawQuery, QString());
        // The surrounding spaces are trimmed before sending, as the recorded value of q shows.
        const QList<QJsonObject> found = await(c.searchUsers(maria(), QStringLiteral(" Кузн ")));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().value(QStringLiteral("id")).toString(), kDmitry);
        QCOMPARE(sent().constLast().queryValue(QStringLiteral("q")), QStringLiteral("Кузн"));
        // Search does not throw on a failed answer as the other operations do; it returns an empty
        // list. The body holds a user on purpose, to show that it is ignored when the status is
        // 500.
        fault("GET", QStringLiteral("/users"), 500, QByteArray("{\"users\":[{\"id\":\"x\"}]}"));
        QVERIFY(await(c.searchUsers(maria(), QStringLiteral("Кузн"))).isEmpty());
        m_standin.server().clearFaults();
        // A success status is not enough either: users must be an array, and a single object in
        // its place also gives an empty list.
        fault("GET", QStringLiteral("/users"), 200, QByteArray("{\"users\":{\"id\":\"x\"}}"));
        QVERIFY(await(c.searchUsers(maria(), QStringLiteral("Кузн"))).isEmpty());
    }
};

// The class is declared in a .cpp file, so its generated moc code has to be included below, after
// the class definition.
VERTA_TEST_CLASS(TstMeetingsApi)
#include "tst_meetings_api.moc"
