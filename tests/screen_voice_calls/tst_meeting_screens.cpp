#include <QtTest>

#include "app_window_fixture.h"
#include "await_task.h"
#include "calls_module.h"
#include "core/network/network_providers.h"
#include "features/meetings/data/meetings_api_client.h"
#include "screens/meetings/controllers/meeting_booking_screen_state.h"
#include "screens/meetings/controllers/meetings_rooms_screen_state.h"
#include "meetings_module.h"
#include "platform/router/app_navigation.h"
#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"
#include "platform/router/router_page.h"
#include "platform/router/router_page_stack.h"
#include "platform/state/app_container.h"
#include "rest_module.h"
#include "stand_in_tokens.h"
#include "standin_server.h"
#include "test_registry.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_manager.h"
#include "theme_tokens.h"

#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>

using namespace verta;
using namespace verta::meetings;
using namespace std::chrono_literals;
using testing::AppWindowFixture;
using testing::await;

namespace {
const QString kAlexey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001");
const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
const QString kOlga = QStringLiteral("5e0c1a00-0000-4000-8000-000000000006");
const QString kIgor = QStringLiteral("5e0c1a00-0000-4000-8000-000000000007");
const QString kDemoBooking = QStringLiteral("6b000000-0000-4000-8000-000000000001");
const QString kStaffRoom = QStringLiteral("6d000000-0000-4000-8000-000000000001");
const QString kBriefingRoom = QStringLiteral("6d000000-0000-4000-8000-000000000002");
const QString kApi = QStringLiteral("/api/meetings/v1");
} // namespace

// The meeting rooms list and the booking screen in the running window, signed in as Мария against
// the stand-in; Алексей, Ольга and the server itself act from the other side through the stand-in's
// meetings API (their own tokens) and tables, and what they do reaches Мария's screens over the
// realtime channels "meetings-rooms-list:" and "meeting-seats:". Booking a free room, inviting to a
// seat with the member picker, answering from the list and from the booking, joining the video
// (the meeting call page is asked for with the room's address, token, title and booking), a seat
// taken by someone else while the picker is open, an invitation of a booking that was released, and
// a booking that ends while it is shown.
class TstMeetingScreens : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;

    standin::RestModule *rest() const { return standin::RestModule::of(m_app.server()); }
    standin::MeetingsModule *meetingsModule() const { return standin::MeetingsModule::of(m_app.server()); }

    // The meetings API as another member uses it, from another device.
    QJsonObject as(const QString &member,
                   const std::function<QCoro::Task<QJsonObject>(const MeetingsApiClient &, const QString &)> &call)
    {
        const MeetingsApiClient client(app::appContainer().read(network::siteApiBaseUrlProvider));
        return await(call(client, standin::issueAccessToken(member, QString(), 600s)));
    }

    MeetingsRoomsScreenState *roomsState() const
    {
        QQuickItem *screen = m_app.item(QStringLiteral("meetingsRoomsScreen"));
        return screen ? qobject_cast<MeetingsRoomsScreenState *>(screen->property("rooms").value<QObject *>())
                      : nullptr;
    }

    MeetingBookingScreenState *bookingState() const
    {
        QQuickItem *screen = m_app.item(QStringLiteral("meetingBookingScreen"));
        return screen ? qobject_cast<MeetingBookingScreenState *>(screen->property("booking").value<QObject *>())
                      : nullptr;
    }

    QString cardText(int index, const QString &part) const
    {
        return m_app.textOf(QStringLiteral("meetingsRoom_%1%2").arg(index).arg(part));
    }
    QString actionLabel(int index) const { return m_app.labelOf(QStringLiteral("meetingsRoom_%1Action").arg(index)); }
    QString seatState(int index) const { return m_app.textOf(QStringLiteral("meetingSeat_%1State").arg(index)); }

    int requestCount(const QByteArray &method, const QString &path) const
    {
        return int(m_app.server()->requests(method, kApi + path).size());
    }

    bool openRooms()
    {
        m_app.router()->go(QStringLiteral("/meetings"));
        if (!m_app.settledScreen(QStringLiteral("meetingsRoomsScreen")))
            return false;
        return QTest::qWaitFor(
            [this] {
                return roomsState() && roomsState()->status() != MeetingsRoomsScreenState::Status::Loading
                       && roomsState()->watching();
            },
            10000);
    }

    bool openBooking(const QString &id)
    {
        m_app.router()->go(QStringLiteral("/meetings"));
        if (!m_app.settledScreen(QStringLiteral("meetingsRoomsScreen")))
            return false;
        auto pushing = m_app.router()->push(QStringLiteral("/meetings/booking/") + id);
        Q_UNUSED(pushing);
        if (!m_app.settledScreen(QStringLiteral("meetingBookingScreen")))
            return false;
        return QTest::qWaitFor(
            [this] { return bookingState() && bookingState()->status() != MeetingBookingScreenState::Status::Loading; },
            10000);
    }

    // A booking of the briefing room that Мария holds, from `from` to `to` seconds around now.
    QString mariasBooking(int from = -60, int to = 1800)
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        return meetingsModule()
            ->addBooking(kBriefingRoom, kMaria, now.addSecs(from), now.addSecs(to))
            .value(QStringLiteral("id"))
            .toString();
    }

    // The picker's row of the member whose shown name holds `name`.
    QString pickerRowOf(const QString &name) const
    {
        for (int i = 0; i < 20; ++i) {
            const QString row = QStringLiteral("meetingMemberPickerRow_%1").arg(i);
            QQuickItem *item = m_app.item(row);
            if (!item)
                break;
            if (item->property("title").toString().contains(name))
                return row;
        }
        return QString();
    }

    router::RouterPageStack *rootPages() const
    {
        router::RootNavigator *navigator = router::AppNavigation::processRootNavigator();
        return navigator ? navigator->pages() : nullptr;
    }

    QString shot(const QString &name) { return m_app.saveScreenshot(QStringLiteral("meetings_") + name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.start(QStringLiteral("ru")), qPrintable(m_app.error()));
        standin::MediaRoomSettings media;
        media.url = QStringLiteral("ws://media.test");
        standin::CallsModule::of(m_app.server())->setMediaRoom(media);
        QVERIFY(m_app.signIn(QStringLiteral("maria.ivanova@example.com")));
    }

    void cleanupTestCase() { m_app.stop(); }

    void init()
    {
        m_app.server()->clearFaults();
        rest()->reset(); // the demo tables as seeded
        m_app.server()->clearRequests();
        m_app.clearSnackBars();
    }

    void cleanup()
    {
        m_app.server()->clearFaults();
        if (router::RootNavigator *navigator = router::AppNavigation::processRootNavigator())
            navigator->closeDialogs();
        m_app.router()->go(QStringLiteral("/home"));
    }

    // The demo rooms as Мария sees them: the invitation of Алексей's booking highlighted with its
    // two buttons, and two free rooms (one without a title).
    void roomsList()
    {
        QVERIFY(openRooms());
        QCOMPARE(roomsState()->status(), MeetingsRoomsScreenState::Status::Rooms);
        QCOMPARE(m_app.textOf(QStringLiteral("meetingsRoomsTitle")), QStringLiteral("Переговорные"));
        QCOMPARE(m_app.textOf(QStringLiteral("meetingsRoomsHeader")), QStringLiteral("4 комнаты, бронь по времени"));
        QCOMPARE(cardText(0, QStringLiteral("Title")), QStringLiteral("Переговорная «Штаб»"));
        QCOMPARE(cardText(0, QStringLiteral("Subtitle")),
                 QStringLiteral("Вас пригласили · место 2 · нажмите, чтобы принять"));
        QCOMPARE(cardText(0, QStringLiteral("Status")), QStringLiteral("Место 2 из 4"));
        QCOMPARE(actionLabel(0), QStringLiteral("Принять"));
        QCOMPARE(m_app.labelOf(QStringLiteral("meetingsRoom_0Decline")), QStringLiteral("Отклонить"));
        QVERIFY(m_app.item(QStringLiteral("meetingsRoom_0"))->property("highlighted").toBool());
        QCOMPARE(cardText(1, QStringLiteral("Subtitle")), QStringLiteral("До 6 человек"));
        QCOMPARE(cardText(1, QStringLiteral("Status")), QStringLiteral("Свободно · до 6 мест"));
        QCOMPARE(actionLabel(1), QStringLiteral("Забронировать"));
        QCOMPARE(cardText(2, QStringLiteral("Title")), QString());
        QCOMPARE(cardText(2, QStringLiteral("Subtitle")), QStringLiteral("До 2 человек"));
        QVERIFY(!m_app.item(QStringLiteral("meetingsRoom_1Decline")));
        QVERIFY2(m_app.checkLayout(QStringLiteral("meetingsRoomsScreen")), qPrintable(m_app.error()));
        shot(QStringLiteral("rooms"));

        // A narrow window shows one column (exactly 520 wide still one).
        const QSize before = m_app.window()->size();
        QVERIFY(m_app.resizeWindow(QSize(520, before.height())));
        QTRY_COMPARE(m_app.item(QStringLiteral("meetingsRoomsGrid"))->property("columns").toInt(), 1);
        QVERIFY2(m_app.checkLayout(QStringLiteral("meetingsRoomsScreen")), qPrintable(m_app.error()));
        QVERIFY(m_app.resizeWindow(before));
        QTRY_COMPARE(m_app.item(QStringLiteral("meetingsRoomsGrid"))->property("columns").toInt(), 2);
    }

    // Someone else's booking is busy: its button is off and a tap on the card does nothing. When
    // Алексей books the briefing room and invites Мария from his device, her list follows live.
    void listFollowsTheSeatsLive()
    {
        QVERIFY(openRooms());
        const QString booking =
            as(kAlexey, [](const MeetingsApiClient &c, const QString &t) { return c.createBooking(t, kBriefingRoom); })
                .value(QStringLiteral("booking"))
                .toObject()
                .value(QStringLiteral("id"))
                .toString();
        QVERIFY(!booking.isEmpty());
        QVERIFY2(m_app.pullDown(QStringLiteral("meetingsRoomsGrid")), qPrintable(m_app.error()));
        QTRY_COMPARE(actionLabel(1), QStringLiteral("Занято"));
        QCOMPARE(cardText(1, QStringLiteral("Subtitle")), QStringLiteral("Забронировано другим участником"));
        QCOMPARE(cardText(1, QStringLiteral("Status")), QStringLiteral("Занято · 6 мест"));
        QVERIFY(!m_app.item(QStringLiteral("meetingsRoom_1Action"))->isEnabled());
        const int reads = requestCount("GET", QStringLiteral("/bookings/") + booking);
        // The tap lands on the card and does nothing.
        QVERIFY2(m_app.click(QStringLiteral("meetingsRoom_1Card")), qPrintable(m_app.error()));
        QTest::qWait(200);
        QCOMPARE(m_app.router()->location(), QStringLiteral("/meetings"));
        QCOMPARE(requestCount("GET", QStringLiteral("/bookings/") + booking), reads);

        // No pull this time: the seat assigned to her reaches the list over its channel.
        as(kAlexey,
           [booking](const MeetingsApiClient &c, const QString &t) { return c.inviteToSeat(t, booking, 3, kMaria); });
        QTRY_COMPARE(cardText(1, QStringLiteral("Subtitle")),
                     QStringLiteral("Вас пригласили · место 4 · нажмите, чтобы принять"));
        QCOMPARE(actionLabel(1), QStringLiteral("Принять"));
        shot(QStringLiteral("rooms_live_invitation"));
    }

    // A deleted seat comes over the feeds with its key alone: Мария's invitation leaves the list,
    // and a seat of the booking shown leaves it; a seat of another booking reads nothing again.
    void deletedSeatsLeaveTheScreens()
    {
        QVERIFY(openRooms());
        QCOMPARE(actionLabel(0), QStringLiteral("Принять"));
        rest()->deleteRows(QStringLiteral("meeting_seats"), [](const QJsonObject &s) {
            return s.value(QStringLiteral("assigned_user_id")).toString() == kMaria
                   && s.value(QStringLiteral("state")).toString() == QLatin1String("invited");
        });
        QTRY_COMPARE(cardText(0, QStringLiteral("Subtitle")), QStringLiteral("Забронировано другим участником"));
        QCOMPARE(actionLabel(0), QStringLiteral("Занято"));

        const QString booking = mariasBooking();
        QVERIFY(openBooking(booking));
        QCOMPARE(m_app.textOf(QStringLiteral("meetingBookingSeatsHeading")), QStringLiteral("Места (6)"));
        const auto reads = [&] { return requestCount("GET", QStringLiteral("/bookings/") + booking); };
        const int before = reads();
        rest()->deleteRows(QStringLiteral("meeting_seats"), [&](const QJsonObject &s) {
            return s.value(QStringLiteral("booking_id")).toString() != booking
                   && s.value(QStringLiteral("seat_index")).toInt() == 3;
        });
        QTest::qWait(300);
        QCOMPARE(reads(), before);
        rest()->deleteRows(QStringLiteral("meeting_seats"), [&](const QJsonObject &s) {
            return s.value(QStringLiteral("booking_id")).toString() == booking
                   && s.value(QStringLiteral("seat_index")).toInt() == 5;
        });
        QTRY_COMPARE(m_app.textOf(QStringLiteral("meetingBookingSeatsHeading")), QStringLiteral("Места (5)"));
        QCOMPARE(bookingState()->seats()->rowCount(), 5);
        QCOMPARE(reads(), before + 1);
        shot(QStringLiteral("seat_deleted"));
    }

    // "Забронировать" books the room for 30 minutes and opens the new booking, in which Мария is
    // the organizer; back on the list the card is her own booking.
    void booksAFreeRoom()
    {
        QVERIFY(openRooms());
        QVERIFY2(m_app.click(QStringLiteral("meetingsRoom_1Action")), qPrintable(m_app.error()));
        QVERIFY(m_app.settledScreen(QStringLiteral("meetingBookingScreen")));
        const auto posts = m_app.server()->requests("POST", kApi + QStringLiteral("/bookings"));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().json().toObject(),
                 (QJsonObject{{QStringLiteral("room_id"), kBriefingRoom}, {QStringLiteral("duration_minutes"), 30}}));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("meetingBookingTitle")), QStringLiteral("Зал брифингов"));
        QCOMPARE(m_app.textOf(QStringLiteral("meetingBookingRole")), QStringLiteral("Вы организатор"));
        QCOMPARE(m_app.textOf(QStringLiteral("meetingBookingSeatsHeading")), QStringLiteral("Места (6)"));
        QVERIFY(m_app.textOf(QStringLiteral("meetingBookingWindow"))
                    .endsWith(QStringLiteral(" · можно видео (за 15 мин до начала)")));
        QCOMPARE(seatState(0), QStringLiteral("занято"));
        QCOMPARE(seatState(1), QStringLiteral("свободно"));
        QVERIFY(m_app.item(QStringLiteral("meetingBookingRelease")));
        QVERIFY(!m_app.item(QStringLiteral("meetingBookingVideo"))); // the organizer's video is in the app bar
        QVERIFY(!m_app.item(QStringLiteral("meetingBookingAccept")));
        QVERIFY2(m_app.checkLayout(QStringLiteral("meetingBookingScreen")), qPrintable(m_app.error()));
        shot(QStringLiteral("booking_organizer"));

        QVERIFY2(m_app.click(QStringLiteral("meetingBookingBack")), qPrintable(m_app.error()));
        QVERIFY(m_app.settledScreen(QStringLiteral("meetingsRoomsScreen")));
        QTRY_COMPARE(actionLabel(1), QStringLiteral("Сессия"));
        QCOMPARE(cardText(1, QStringLiteral("Subtitle")), QStringLiteral("Моя бронь"));
        // Seat 1 is hers ("occupied"), so the status line counts it.
        QCOMPARE(cardText(1, QStringLiteral("Status")), QStringLiteral("Место 1 из 6"));
    }

    // The organizer invites Ольга to a free seat with the picker (found by typing and Enter); Ольга
    // accepts on her device and the seat follows live. A seat that the server gives someone else
    // while the picker is open is refused as taken, and no seat is counted twice.
    void invitesToASeat()
    {
        const QString booking = mariasBooking();
        QVERIFY(openBooking(booking));
        QVERIFY(!m_app.item(QStringLiteral("meetingSeat_0Tap"))->property("enabled").toBool()); // her own occupied seat
        QVERIFY2(m_app.click(QStringLiteral("meetingSeat_1Tap")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("meetingMemberPickerRow_0")));
        QCOMPARE(m_app.labelOf(QStringLiteral("meetingMemberPickerField")), QStringLiteral("Кого пригласить"));
        QVERIFY2(m_app.checkLayout(QStringLiteral("meetingMemberPicker")), qPrintable(m_app.error()));
        QVERIFY2(m_app.type(QStringLiteral("meetingMemberPickerField"), QStringLiteral("ольга")),
                 qPrintable(m_app.error()));
        m_app.keyClick(Qt::Key_Return);
        QTRY_COMPARE(
            m_app.server()->requests("GET", kApi + QStringLiteral("/users")).last().queryValue(QStringLiteral("q")),
            QStringLiteral("ольга"));
        QTRY_VERIFY(!pickerRowOf(QStringLiteral("Ольга")).isEmpty());
        shot(QStringLiteral("picker"));
        QVERIFY2(m_app.click(pickerRowOf(QStringLiteral("Ольга"))), qPrintable(m_app.error()));
        QTRY_COMPARE(seatState(1), QStringLiteral("приглашён"));
        const auto invites = m_app.server()->requests("POST", kApi + QStringLiteral("/bookings/") + booking
                                                                  + QStringLiteral("/seats/1/invite"));
        QCOMPARE(invites.size(), 1);
        QCOMPARE(invites.first().json().toObject(), (QJsonObject{{QStringLiteral("user_id"), kOlga}}));
        QVERIFY(!m_app.item(QStringLiteral("meetingSeat_1Tap"))->property("enabled").toBool());
        // Her own occupied seat, the invited one and a free one each have a colour of their
        // state, told apart at a glance; her own seat's chair is in the primary colour.
        const auto colourOf = [this](const char *name) {
            return m_app.item(QLatin1String(name))->property("color").value<QColor>();
        };
        const auto apart = [&](const char *a, const char *b) {
            const QColor x = colourOf(a), y = colourOf(b);
            return std::abs(x.red() - y.red()) + std::abs(x.green() - y.green()) + std::abs(x.blue() - y.blue()) >= 40;
        };
        QCOMPARE(seatState(2), QStringLiteral("свободно"));
        QVERIFY(apart("meetingSeat_0", "meetingSeat_1"));
        QVERIFY(apart("meetingSeat_1", "meetingSeat_2"));
        QVERIFY(apart("meetingSeat_0", "meetingSeat_2"));
        QCOMPARE(colourOf("meetingSeat_0Chair"), testing::themeTokens()->primary());
        QVERIFY(colourOf("meetingSeat_1Chair") != testing::themeTokens()->primary());
        // Each seat's "Место N" reads on its seat in every theme, her own taken one included.
        const QString themeBefore = testing::themeTokens()->themeId();
        for (const theme::VertaAppThemeChoice &choice : theme::vertaAppThemeChoices()) {
            testing::themeTokens()->manager()->setTheme(choice.themeId);
            QTRY_VERIFY(testing::themeTokens()->themeId() == choice.themeId && !testing::themeTokens()->animating());
            for (const char *seat : {"meetingSeat_0", "meetingSeat_1", "meetingSeat_2"}) {
                const QColor ink = colourOf((QByteArray(seat) + "Label").constData()), ground = colourOf(seat);
                QVERIFY2(theme::contrastRatio(ink, ground) >= 4.5,
                         qPrintable(QStringLiteral("%1 in %2: %3 on %4")
                                        .arg(QLatin1String(seat), choice.themeId, ink.name(), ground.name())));
            }
        }
        testing::themeTokens()->manager()->setTheme(themeBefore);
        QTRY_VERIFY(!testing::themeTokens()->animating());

        // Ольга accepts from her device: the seat changes without a reload by Мария.
        const int reads = requestCount("GET", QStringLiteral("/bookings/") + booking);
        as(kOlga, [booking](const MeetingsApiClient &c, const QString &t) {
            return c.respondSeat(t, QStringLiteral("accept"), booking, 1);
        });
        QTRY_COMPARE(seatState(1), QStringLiteral("принято"));
        QVERIFY(requestCount("GET", QStringLiteral("/bookings/") + booking) > reads);

        // Seat 3 is given to Игорь the moment Мария picks it for Ольга.
        QVERIFY2(m_app.click(QStringLiteral("meetingSeat_2Tap")), qPrintable(m_app.error()));
        QTRY_VERIFY(!pickerRowOf(QStringLiteral("Ольга")).isEmpty());
        QVERIFY(meetingsModule()->setSeat(booking, 2, QStringLiteral("invited"), kIgor));
        QTRY_VERIFY2(m_app.checkLayout(QStringLiteral("meetingMemberPicker")), qPrintable(m_app.error())); // risen
        QVERIFY2(m_app.click(pickerRowOf(QStringLiteral("Ольга"))), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Место уже занято."));
        QTRY_COMPARE(seatState(2), QStringLiteral("приглашён"));
        QCOMPARE(m_app.textOf(QStringLiteral("meetingBookingSeatsHeading")), QStringLiteral("Места (6)"));
        QCOMPARE(bookingState()->seats()->rowCount(), 6);
        shot(QStringLiteral("seat_taken"));

        // Closing the picker without a choice invites nobody.
        const int before = int(
            m_app.server()
                ->requests("POST", kApi + QStringLiteral("/bookings/") + booking + QStringLiteral("/seats/3/invite"))
                .size());
        QVERIFY2(m_app.click(QStringLiteral("meetingSeat_3Tap")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("meetingMemberPickerField")));
        m_app.keyClick(Qt::Key_Escape);
        QTRY_VERIFY(!m_app.item(QStringLiteral("meetingMemberPickerField")));
        QCOMPARE(int(m_app.server()
                         ->requests("POST",
                                    kApi + QStringLiteral("/bookings/") + booking + QStringLiteral("/seats/3/invite"))
                         .size()),
                 before);
    }

    // "Принять" on the card opens the booking, where Мария answers; then video opens the meeting
    // call page with the room's address, her token, the title and the booking.
    void answersAndJoins()
    {
        QVERIFY(openRooms());
        QVERIFY2(m_app.click(QStringLiteral("meetingsRoom_0Action")), qPrintable(m_app.error()));
        QVERIFY(m_app.settledScreen(QStringLiteral("meetingBookingScreen")));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("meetingBookingRole")),
                     QStringLiteral("Приглашение в «Переговорная «Штаб»», место 2"));
        QCOMPARE(bookingState()->bookingId(), kDemoBooking);
        QCOMPARE(seatState(1), QStringLiteral("приглашён"));
        QVERIFY(m_app.item(QStringLiteral("meetingBookingVideo")));
        QVERIFY(!m_app.item(QStringLiteral("meetingBookingVideo"))->isEnabled());
        QVERIFY(!m_app.item(QStringLiteral("meetingBookingRelease")));
        QVERIFY2(m_app.checkLayout(QStringLiteral("meetingBookingScreen")), qPrintable(m_app.error()));
        shot(QStringLiteral("booking_invited"));

        // The app bar's camera says why not yet.
        QVERIFY2(m_app.click(QStringLiteral("meetingBookingCamera")), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Примите приглашение на своё место (✓), затем откройте видео."));
        QCOMPARE(requestCount("POST", QStringLiteral("/bookings/") + kDemoBooking + QStringLiteral("/livekit-token")),
                 0);
        m_app.clearSnackBars();

        QVERIFY2(m_app.click(QStringLiteral("meetingBookingAccept")), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Приглашение принято. Можно открыть видео (иконка камеры)."));
        QCOMPARE(m_app.server()
                     ->requests("POST",
                                kApi + QStringLiteral("/bookings/") + kDemoBooking + QStringLiteral("/seats/1/respond"))
                     .first()
                     .json()
                     .toObject(),
                 (QJsonObject{{QStringLiteral("action"), QStringLiteral("accept")}}));
        QCOMPARE(seatState(1), QStringLiteral("принято"));
        QCOMPARE(m_app.textOf(QStringLiteral("meetingBookingRole")), QStringLiteral("Вы участник этой сессии."));
        QTRY_VERIFY(m_app.item(QStringLiteral("meetingBookingVideo"))->isEnabled());
        shot(QStringLiteral("booking_accepted"));
        m_app.clearSnackBars(); // its notice lies over the video button until it leaves

        router::RouterPageStack *pages = rootPages();
        QVERIFY(pages);
        const int below = pages->count();
        const QPointer<MeetingBookingScreenState> state = bookingState();
        QVERIFY2(m_app.click(QStringLiteral("meetingBookingVideo")), qPrintable(m_app.error()));
        QTRY_COMPARE(pages->count(), below + 1);
        router::RouterPage *call = pages->top();
        QCOMPARE(call->screen(), QStringLiteral("MeetingCallScreen"));
        QCOMPARE(call->arguments().value(QStringLiteral("livekitUrl")).toString(), QStringLiteral("ws://media.test"));
        const QString token = call->arguments().value(QStringLiteral("token")).toString();
        QVERIFY(!token.isEmpty());
        QCOMPARE(call->arguments().value(QStringLiteral("title")).toString(), QStringLiteral("Переговорная «Штаб»"));
        QCOMPARE(call->arguments().value(QStringLiteral("bookingId")).toString(), kDemoBooking);
        QVERIFY(state && state->videoBusy());
        QVERIFY(pages->pop());
        QTRY_VERIFY(state && !state->videoBusy());
        QVERIFY(m_app.item(QStringLiteral("meetingBookingVideo"))->isEnabled());

        // Back on the list she holds a seat there.
        QVERIFY2(m_app.click(QStringLiteral("meetingBookingBack")), qPrintable(m_app.error()));
        QVERIFY(m_app.settledScreen(QStringLiteral("meetingsRoomsScreen")));
        QTRY_COMPARE(actionLabel(0), QStringLiteral("Войти"));
        QCOMPARE(cardText(0, QStringLiteral("Subtitle")), QStringLiteral("Вы участник · место 2"));
    }

    // "Отклонить" on the card answers at once and the card is someone else's booking again.
    void declinesFromTheList()
    {
        QVERIFY(openRooms());
        QVERIFY2(m_app.click(QStringLiteral("meetingsRoom_0Decline")), qPrintable(m_app.error()));
        QTRY_COMPARE(actionLabel(0), QStringLiteral("Занято"));
        QCOMPARE(m_app.server()
                     ->requests("POST",
                                kApi + QStringLiteral("/bookings/") + kDemoBooking + QStringLiteral("/seats/1/respond"))
                     .first()
                     .json()
                     .toObject(),
                 (QJsonObject{{QStringLiteral("action"), QStringLiteral("decline")}}));
        QCOMPARE(m_app.router()->location(), QStringLiteral("/meetings"));
    }

    // Алексей releases his booking while Мария looks at her invitation: the booking shows it
    // released at once (no video), an answer is refused with the server's sentence, and the list
    // shows the room free.
    void invitationOfAReleasedBooking()
    {
        QVERIFY(openBooking(kDemoBooking));
        QVERIFY(bookingState()->videoActive());
        as(kAlexey, [](const MeetingsApiClient &c, const QString &t) {
            return c.updateBookingStatus(t, kDemoBooking, QStringLiteral("cancelled"));
        });
        QTRY_VERIFY(bookingState()->released());
        QTRY_VERIFY(!m_app.item(QStringLiteral("meetingBookingVideo")));
        QVERIFY(m_app.textOf(QStringLiteral("meetingBookingWindow"))
                    .endsWith(QStringLiteral(" · видео недоступно (вне интервала брони)")));
        QVERIFY2(m_app.click(QStringLiteral("meetingBookingAccept")), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.snackBar(),
                     QStringLiteral("Не удалось ответить на приглашение. Обновите экран и повторите."));
        QTRY_VERIFY(m_app.item(QStringLiteral("meetingBookingAccept"))->isEnabled());
        m_app.clearSnackBars();
        QVERIFY2(m_app.click(QStringLiteral("meetingBookingCamera")), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Видео доступно только во время брони (см. интервал ниже)."));
        shot(QStringLiteral("booking_released"));

        QVERIFY2(m_app.click(QStringLiteral("meetingBookingBack")), qPrintable(m_app.error()));
        QVERIFY(m_app.settledScreen(QStringLiteral("meetingsRoomsScreen")));
        QTRY_COMPARE(actionLabel(0), QStringLiteral("Забронировать"));
        QCOMPARE(cardText(0, QStringLiteral("Status")), QStringLiteral("Свободно · до 4 мест"));
    }

    // Мария's booking ends while its screen is shown: video closes and the organizer's notice
    // appears without any reload; releasing it then sends "ended" after the expired-time question,
    // and the page closes back to the list.
    void bookingEndsWhileShown()
    {
        const QString booking = mariasBooking(-600, 8);
        QVERIFY(openBooking(booking));
        QVERIFY(bookingState()->videoActive());
        QCOMPARE(bookingState()->videoToolTip(), QStringLiteral("Видео"));
        QVERIFY(!m_app.item(QStringLiteral("meetingBookingNotice")));
        const int reads = requestCount("GET", QStringLiteral("/bookings/") + booking);
        QTRY_VERIFY_WITH_TIMEOUT(m_app.item(QStringLiteral("meetingBookingNotice")), 10000);
        QVERIFY(!bookingState()->videoActive());
        QCOMPARE(m_app.textOf(QStringLiteral("meetingBookingNoticeText")),
                 QStringLiteral("Время брони истекло. Нажмите «Снять бронь», чтобы снова приглашать участников."));
        QCOMPARE(bookingState()->videoToolTip(), QStringLiteral("Видео доступно только во время брони"));
        QVERIFY(m_app.textOf(QStringLiteral("meetingBookingWindow"))
                    .endsWith(QStringLiteral(" · видео недоступно (вне интервала брони)")));
        QCOMPARE(requestCount("GET", QStringLiteral("/bookings/") + booking), reads);
        QVERIFY2(m_app.checkLayout(QStringLiteral("meetingBookingScreen")), qPrintable(m_app.error()));
        shot(QStringLiteral("booking_ended"));

        QVERIFY2(m_app.click(QStringLiteral("meetingBookingRelease")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("routerDialogAction_1")));
        QCOMPARE(m_app.textOf(QStringLiteral("routerDialogAction_0")), QStringLiteral("Отмена"));
        QCOMPARE(m_app.textOf(QStringLiteral("routerDialogAction_1")), QStringLiteral("Снять"));
        shot(QStringLiteral("release_question"));
        QVERIFY2(m_app.click(QStringLiteral("routerDialogAction_1")), qPrintable(m_app.error()));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Бронь снята. Комната свободна."));
        const auto patches = m_app.server()->requests("PATCH", kApi + QStringLiteral("/bookings/") + booking);
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches.first().json().toObject(), (QJsonObject{{QStringLiteral("status"), QStringLiteral("ended")}}));
        QVERIFY(m_app.settledScreen(QStringLiteral("meetingsRoomsScreen")));
    }

    // Before its end the question speaks of a free room and the release sends "cancelled";
    // "Отмена" sends nothing.
    void releasesBeforeTheEnd()
    {
        const QString booking = mariasBooking();
        QVERIFY(openBooking(booking));
        QVERIFY2(m_app.click(QStringLiteral("meetingBookingRelease")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("routerDialogAction_0")));
        QVERIFY2(m_app.click(QStringLiteral("routerDialogAction_0")), qPrintable(m_app.error()));
        QTest::qWait(200);
        QCOMPARE(requestCount("PATCH", QStringLiteral("/bookings/") + booking), 0);
        QVERIFY2(m_app.click(QStringLiteral("meetingBookingRelease")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("routerDialogAction_1")));
        QVERIFY2(m_app.click(QStringLiteral("routerDialogAction_1")), qPrintable(m_app.error()));
        QTRY_COMPARE(requestCount("PATCH", QStringLiteral("/bookings/") + booking), 1);
        QCOMPARE(
            m_app.server()->requests("PATCH", kApi + QStringLiteral("/bookings/") + booking).first().json().toObject(),
            (QJsonObject{{QStringLiteral("status"), QStringLiteral("cancelled")}}));
        QVERIFY(m_app.settledScreen(QStringLiteral("meetingsRoomsScreen")));
    }

    void failedLoads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("rooms: gateway error page")
            << "/rooms" << 502 << QByteArray("<html>bad gateway</html>")
            << QStringLiteral("Переговорные недоступны (ошибка 502). Проверьте сеть или обратитесь к администратору.");
        QTest::newRow("rooms: a refusal with a code")
            << "/rooms" << 403 << QByteArray(R"({"error":"not_member"})") << QStringLiteral("Комнаты: not_member");
        QTest::newRow("booking: unknown") << "/bookings/" << 404 << QByteArray(R"({"error":"booking_not_found"})")
                                          << QStringLiteral("Бронь: booking_not_found");
    }

    // A failed first load shows its text in place of the content; "Повторить" reads again.
    void failedLoads()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        standin::Fault f;
        f.method = "GET";
        f.pathPrefix = kApi + path;
        f.status = status;
        f.body = body;
        m_app.server()->setFault(f);
        if (path == QLatin1String("/rooms")) {
            QVERIFY(openRooms());
            QTRY_COMPARE(m_app.textOf(QStringLiteral("meetingsRoomsError")), text);
            QVERIFY(!m_app.item(QStringLiteral("meetingsRoomsGrid")));
        } else {
            QVERIFY(openBooking(kDemoBooking));
            QTRY_COMPARE(m_app.textOf(QStringLiteral("meetingBookingError")), text);
            QCOMPARE(m_app.textOf(QStringLiteral("meetingBookingTitle")), QStringLiteral("Сессия"));
            QVERIFY(!m_app.item(QStringLiteral("meetingBookingContent")));
        }
        m_app.server()->clearFaults();
        QVERIFY2(m_app.click(QStringLiteral("retryButton")), qPrintable(m_app.error()));
        const bool rooms = path == QLatin1String("/rooms");
        QTRY_VERIFY(m_app.item(rooms ? QStringLiteral("meetingsRoomsGrid") : QStringLiteral("meetingBookingContent")));
        QVERIFY(!m_app.item(rooms ? QStringLiteral("meetingsRoomsError") : QStringLiteral("meetingBookingError")));
    }
};

VERTA_TEST_CLASS(TstMeetingScreens)
#include "tst_meeting_screens.moc"
