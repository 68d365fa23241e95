/*
 * Shows one booking with its seats and carries out what the member does with it: invite, answer an
 * invitation, open the video, release the room. The server's last answer is kept as JSON in
 * m_data, and titles, texts and permissions are computed from it, the clock and the member id when
 * asked. refreshDerived() rebuilds the seat rows, arms a timer for the next change of the booking
 * window and emits changed(). Requests run as static coroutines that hold a QPointer and test it
 * after each wait, since the screen may be gone by then. start() needs the booking id to be set.
 */
#include "screens/meetings/controllers/meeting_booking_screen_state.h"

#include "core/errors/error_texts.h"
#include "core/locale/app_locale_controller.h"
#include "core/push/hub_refresh_hook.h"
#include "features/meetings/data/meetings_api_client.h"
#include "features/meetings/data/meetings_session.h"
#include "features/meetings/domain/meeting_room_card.h"
#include "l10n/app_localizations.h"
#include "platform/async/async_utils.h"
#include "platform/router/app_navigation.h"
#include "platform/router/root_navigator.h"
#include "platform/state/app_container.h"

#include <QJsonArray>
#include <QSet>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace verta::meetings {

namespace {

// Without a root navigator the text is dropped silently.
void snackBar(const QString &text, std::chrono::milliseconds duration = std::chrono::milliseconds(4000))
{
    if (router::RootNavigator *navigator = router::AppNavigation::processRootNavigator())
        navigator->showSnackBar(text, duration);
}

// Seat indexes count from 0, while the texts shown add 1. A fraction is cut off, so 2.9 gives 2,
// and a missing or non-numeric index gives 0.
int seatIndexOf(const QJsonObject &seat)
{
    const QJsonValue v = seat.value(QStringLiteral("seat_index"));
    return v.isDouble() ? int(std::trunc(v.toDouble())) : 0;
}

// A seat without a state counts as free, so the organizer can invite to it.
QString seatStateOf(const QJsonObject &seat)
{
    const QString state = meetingTextOf(seat.value(QStringLiteral("state")));
    return state.isEmpty() ? QStringLiteral("empty") : state;
}

// A state not listed here reads as free, but that is only the word: tappable and canInvite()
// compare the state itself, so an unknown state does not open the seat for inviting.
QString stateWord(const QString &state)
{
    if (state == QLatin1String("accepted"))
        return QStringLiteral("принято");
    if (state == QLatin1String("declined"))
        return QStringLiteral("отклонено");
    if (state == QLatin1String("invited"))
        return QStringLiteral("приглашён");
    if (state == QLatin1String("occupied"))
        return QStringLiteral("занято");
    return QStringLiteral("свободно");
}

} // namespace

int MeetingSeatModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_seats.size());
}

QVariant MeetingSeatModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_seats.size())
        return {};
    const MeetingSeatView &s = m_seats.at(index.row());
    switch (role) {
    case SeatIndexRole: return s.seatIndex;
    case StateRole: return s.state;
    case LabelRole: return s.label;
    case StateWordRole: return s.stateWord;
    case MineRole: return s.mine;
    case TappableRole: return s.tappable;
    case BusyRole: return s.busy;
    default: return {};
    }
}

QHash<int, QByteArray> MeetingSeatModel::roleNames() const
{
    return {
        {SeatIndexRole, "seatIndex"}, {StateRole, "seatState"},   {LabelRole, "label"}, {StateWordRole, "stateWord"},
        {MineRole, "mine"},           {TappableRole, "tappable"}, {BusyRole, "busy"}};
}

// Rows are matched by seat index, which is unique here because seatObjects() drops repeats.
void MeetingSeatModel::setSeats(QList<MeetingSeatView> seats)
{
    assignRows(m_seats, std::move(seats), [](const MeetingSeatView &s) { return QString::number(s.seatIndex); });
}

MeetingBookingScreenState::MeetingBookingScreenState(QObject *parent)
    : MeetingBookingScreenState(app::appContainer(), {}, parent)
{
}

MeetingBookingScreenState::MeetingBookingScreenState(state::ProviderContainer &container, Clock clock, QObject *parent)
    : QObject(parent), m_container(container), m_clock(std::move(clock)),
      m_session(container.read(meetingsSessionProvider)), m_locale(container.read(locale::appLocaleControllerProvider)),
      m_seats(new MeetingSeatModel(this))
{
    // One shot is enough, since its handler calls refreshDerived(), which arms it again while
    // another change lies ahead.
    m_windowTimer.setSingleShot(true);
    connect(&m_windowTimer, &QTimer::timeout, this, [this] { refreshDerived(); });
    // The seat labels are stored in the rows as finished text, so a language change has to rebuild
    // them.
    if (m_locale)
        connect(m_locale.get(), &locale::AppLocaleController::changed, this, [this] { refreshDerived(); });
}

MeetingBookingScreenState::~MeetingBookingScreenState() = default;

// Only stores the id and loads nothing. start() builds the seat watch from it, so it has to be set
// before that call.
void MeetingBookingScreenState::setBookingId(const QString &id)
{
    if (m_bookingId == id)
        return;
    m_bookingId = id;
    Q_EMIT bookingIdChanged();
}

QString MeetingBookingScreenState::languageCode() const
{
    return m_locale ? m_locale->shownLanguageCode() : QStringLiteral("ru");
}

// The clock passed to the constructor wins, which lets a caller fix the time; without one the
// system's UTC time is used.
MeetingInstant MeetingBookingScreenState::now() const
{
    return meetingInstantOf(m_clock ? m_clock() : QDateTime::currentDateTimeUtc());
}

// Empty without a session. Callers test for that before comparing, because an empty id would
// otherwise equal the empty user id of an unassigned seat.
QString MeetingBookingScreenState::myId() const
{
    return m_session ? m_session->memberId() : QString();
}

// Gives an empty object before the first answer or when the field is not an object, so callers
// that must tell these cases apart test m_data themselves.
QJsonObject MeetingBookingScreenState::booking() const
{
    return m_data.value(QStringLiteral("booking")).toObject();
}

MeetingBookingWindow MeetingBookingScreenState::window() const
{
    return MeetingBookingWindow::of(booking());
}

// The one source of seats for the rows, the heading and the permission checks, so they agree with
// each other. Entries that are not objects are skipped, and of several with one index the first
// wins: indexes 0, 1, 1, 2 give three seats.
QList<QJsonObject> MeetingBookingScreenState::seatObjects() const
{
    QList<QJsonObject> out;
    QSet<int> seen;
    for (const QJsonValue &v : m_data.value(QStringLiteral("seats")).toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject seat = v.toObject();
        if (seen.contains(seatIndexOf(seat)))
            continue; // one seat is counted once
        seen.insert(seatIndexOf(seat));
        out.append(seat);
    }
    return out;
}

// Keeps the order of the answer. respond() and roleText() both take the first entry, so the seat
// named on the page is the one that gets answered.
QList<QJsonObject> MeetingBookingScreenState::myInvitations() const
{
    QList<QJsonObject> out;
    const QString me = myId();
    if (me.isEmpty())
        return out;
    for (const QJsonObject &seat : seatObjects())
        if (meetingTextOf(seat.value(QStringLiteral("assigned_user_id"))) == me
            && meetingTextOf(seat.value(QStringLiteral("state"))) == QLatin1String("invited"))
            out.append(seat);
    return out;
}

QString MeetingBookingScreenState::title() const
{
    const QString session = l10n::lookupAppLocalizations(languageCode()).meetingSession();
    // m_data survives a reload or a failed load, so the status decides: the room's name is shown
    // only while the booking itself is.
    if (m_status != Status::Booking)
        return session;
    const QString room = meetingRoomTitleOf(booking().value(QStringLiteral("meeting_rooms")).toObject());
    return room.isEmpty() ? session : room;
}

QString MeetingBookingScreenState::windowText() const
{
    // Without this test a window built from an empty booking would be put into words before
    // anything has loaded.
    if (!m_data.value(QStringLiteral("booking")).isObject())
        return QString();
    return QStringLiteral("Бронь: ") + window().text(now(), QTimeZone::systemTimeZone());
}

bool MeetingBookingScreenState::isOrganizer() const
{
    const QString me = myId();
    return !me.isEmpty() && meetingTextOf(booking().value(QStringLiteral("organizer_id"))) == me;
}

// Being the organizer outranks an invitation, and whoever is neither reads as a participant. An
// invitation to seat index 2 is announced as place 3.
QString MeetingBookingScreenState::roleText() const
{
    if (isOrganizer())
        return l10n::lookupAppLocalizations(languageCode()).meetingYouAreOrganizer();
    const QList<QJsonObject> invitations = myInvitations();
    if (invitations.isEmpty())
        return QStringLiteral("Вы участник этой сессии.");
    const QString room = meetingRoomTitleOf(booking().value(QStringLiteral("meeting_rooms")).toObject());
    if (room.isEmpty())
        return QStringLiteral("Вас пригласили на место");
    return QStringLiteral("Приглашение в «") + room + QStringLiteral("», место ")
           + QString::number(seatIndexOf(invitations.first()) + 1);
}

QString MeetingBookingScreenState::seatsHeading() const
{
    return QStringLiteral("Места (") + QString::number(seatObjects().size()) + QLatin1Char(')');
}

bool MeetingBookingScreenState::released() const
{
    return window().released();
}

QString MeetingBookingScreenState::noticeText() const
{
    if (!isOrganizer())
        return QString();
    // Release is tested before the end of the time: a booking can be both, and once the room is
    // released there is no point in asking the organizer to release it.
    const MeetingBookingWindow w = window();
    if (w.released())
        return QStringLiteral("Комната уже освобождена. Вернитесь в список переговорных.");
    if (w.timeEnded(now()))
        return QStringLiteral("Время брони истекло. Нажмите «Снять бронь», чтобы снова приглашать участников.");
    return QString();
}

bool MeetingBookingScreenState::videoActive() const
{
    return m_data.value(QStringLiteral("booking")).isObject() && window().videoActive(now());
}

// An invitation alone is not enough: the member's seat must be accepted or occupied. The organizer
// gets no exception and needs such a seat too.
bool MeetingBookingScreenState::seatReadyForVideo() const
{
    const QString me = myId();
    if (me.isEmpty())
        return false;
    for (const QJsonObject &seat : seatObjects()) {
        const QString state = meetingTextOf(seat.value(QStringLiteral("state")));
        if (meetingTextOf(seat.value(QStringLiteral("assigned_user_id"))) == me
            && (state == QLatin1String("accepted") || state == QLatin1String("occupied")))
            return true;
    }
    return false;
}

QString MeetingBookingScreenState::videoToolTip() const
{
    return videoActive() ? l10n::lookupAppLocalizations(languageCode()).meetingVideo()
                         : QStringLiteral("Видео доступно только во время брони");
}

// Applies the same rule as tappable in refreshDerived(), so change both together. An index that is
// not among the seats gives false.
bool MeetingBookingScreenState::canInvite(int seatIndex) const
{
    if (!isOrganizer() || m_respondingSeat)
        return false;
    for (const QJsonObject &seat : seatObjects()) {
        if (seatIndexOf(seat) != seatIndex)
            continue;
        const QString state = seatStateOf(seat);
        return state == QLatin1String("empty") || state == QLatin1String("declined");
    }
    return false;
}

// Call this after changing anything the rows depend on: the data, the seat being answered, the
// language or the time. The rows and the timer are settled before changed() goes out, so listeners
// that read back find them up to date.
void MeetingBookingScreenState::refreshDerived()
{
    const QString me = myId();
    const bool organizer = isOrganizer();
    const l10n::AppLocalizations &texts = l10n::lookupAppLocalizations(languageCode());
    QList<MeetingSeatView> views;
    for (const QJsonObject &seat : seatObjects()) {
        MeetingSeatView v;
        v.seatIndex = seatIndexOf(seat);
        v.state = seatStateOf(seat);
        v.userId = meetingTextOf(seat.value(QStringLiteral("assigned_user_id")));
        v.label = texts.meetingSeat() + QLatin1Char(' ') + QString::number(v.seatIndex + 1);
        v.stateWord = stateWord(v.state);
        v.mine = !me.isEmpty() && v.userId == me;
        // While an answer to an invitation is on its way no seat can be tapped, because the reply
        // will replace the whole seat list.
        v.tappable = organizer && !m_respondingSeat
                     && (v.state == QLatin1String("empty") || v.state == QLatin1String("declined"));
        // Marks each of the member's own open invitations as busy, not just the seat being
        // answered.
        v.busy = m_respondingSeat.has_value() && v.mine && v.state == QLatin1String("invited");
        views.append(v);
    }
    m_seats->setSeats(std::move(views));
    // Evaluate the window again when it next changes.
    m_windowTimer.stop();
    if (const std::optional<MeetingInstant> next = window().nextChangeAfter(now())) {
        // Rounded up so that the timer does not fire a fraction of a millisecond early and find
        // the window unchanged.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now());
        // The wait is capped at 24 hours, 86400000 ms, which fits the int the timer takes. For a
        // change 30 hours away it fires after 24, finds the same change still ahead and is armed
        // again for the remaining 6.
        m_windowTimer.start(int(std::clamp<qint64>(wait.count(), 0, qint64(24) * 3600 * 1000)));
    }
    Q_EMIT changed();
}

// Replaces the whole answer, with no merging, so it must get a complete booking with its seats. It
// also ends an error or loading state, even when the load behind it was a silent one.
void MeetingBookingScreenState::setData(QJsonObject answer)
{
    m_data = std::move(answer);
    m_hasData = true;
    m_status = Status::Booking;
    m_error.clear();
    refreshDerived();
}

void MeetingBookingScreenState::start()
{
    if (m_started)
        return;
    // Set before anything else, so a second call neither opens another watch nor loads again.
    m_started = true;
    if (m_session) {
        QPointer<MeetingBookingScreenState> self(this);
        // The callbacks hold a QPointer rather than this, so a late one finds null and does
        // nothing. Both reload silently, which leaves the seats on screen until the new answer
        // arrives.
        m_watch = m_session->watchSeats(
            QStringLiteral("meeting-seats:") + m_bookingId, QStringLiteral("booking_id"), m_bookingId,
            [self] {
                if (self)
                    self->launchLoad(true);
            },
            [self](const QJsonObject &key) {
                if (!self)
                    return;
                // This callback gets only a key, so it is compared with the seats now held, and a
                // change that cannot concern any of them costs no request.
                const QList<QJsonObject> seats = self->seatObjects();
                if (std::any_of(seats.cbegin(), seats.cend(),
                                [&](const QJsonObject &seat) { return seatMayHaveKey(seat, key); }))
                    self->launchLoad(true);
            });
    }
    launchLoad(false);
}

// Unlike the silent loads started by the seat watch, this shows the loading state and will show a
// failure. The old data stays in m_data meanwhile.
void MeetingBookingScreenState::reload()
{
    m_status = Status::Loading;
    m_error.clear();
    refreshDerived();
    launchLoad(false);
}

void MeetingBookingScreenState::launchLoad(bool silent)
{
    // load() is static and gets the QPointer as an argument, so its coroutine frame does not rely
    // on this object staying alive.
    async::fireAndForget([self = QPointer(this), silent] { return load(self, silent); });
}

// With silent set, a failure changes nothing on the page and the last good booking stays visible.
// Otherwise it becomes the error state with its message.
QCoro::Task<void> MeetingBookingScreenState::load(QPointer<MeetingBookingScreenState> self, bool silent)
{
    if (!self)
        co_return;
    const auto client = self->m_container.read(meetingsApiClientProvider);
    const QString token = self->m_session ? self->m_session->accessToken() : QString();
    if (!client || token.isEmpty()) {
        if (!silent) {
            self->m_status = Status::Error;
            // A fixed code instead of a message: no request was made, because the client or the
            // access token is missing.
            self->m_error = QStringLiteral("config");
            self->refreshDerived();
        }
        co_return;
    }
    try {
        // The task gets a name before it is awaited, as in the call screen's releaseRoom(). Keep
        // that form for the client calls below.
        auto reading = client->getBooking(token, self->m_bookingId);
        QJsonObject answer = co_await std::move(reading);
        if (self)
            self->setData(std::move(answer));
    } catch (const std::exception &e) {
        if (self && !silent) {
            self->m_error = userFacingErrorMessage(e);
            self->m_status = Status::Error;
            self->refreshDerived();
        }
    }
}

void MeetingBookingScreenState::invite(int seatIndex, const QString &userId)
{
    if (userId.isEmpty())
        return;
    async::fireAndForget([self = QPointer(this), seatIndex, userId] { return inviteTask(self, seatIndex, userId); });
}

QCoro::Task<void> MeetingBookingScreenState::inviteTask(QPointer<MeetingBookingScreenState> self, int seatIndex,
                                                        QString userId)
{
    if (!self)
        co_return;
    const auto client = self->m_container.read(meetingsApiClientProvider);
    const QString token = self->m_session ? self->m_session->accessToken() : QString();
    if (!client || token.isEmpty())
        co_return;
    try {
        auto inviting = client->inviteToSeat(token, self->m_bookingId, seatIndex, userId);
        co_await std::move(inviting);
        // The inviting answer is not used, so the seats are read again, silently to avoid a flash
        // of the loading state. load() handles its own request errors, so a failed refresh is not
        // reported as a failed invitation.
        if (self)
            co_await load(self, true);
    } catch (const std::exception &e) {
        if (self)
            snackBar(userFacingErrorMessage(e));
    }
}

// Ignored without an open invitation, while another answer is under way, or for an action other
// than accept and decline. With several invitations the first is answered, and the next becomes
// the first once the reply is in.
void MeetingBookingScreenState::respond(const QString &action)
{
    const QList<QJsonObject> invitations = myInvitations();
    if (invitations.isEmpty() || m_respondingSeat
        || (action != QLatin1String("accept") && action != QLatin1String("decline")))
        return;
    const int seat = seatIndexOf(invitations.first());
    async::fireAndForget([self = QPointer(this), seat, action] { return respondTask(self, seat, action); });
}

QCoro::Task<void> MeetingBookingScreenState::respondTask(QPointer<MeetingBookingScreenState> self, int seatIndex,
                                                         QString action)
{
    if (!self)
        co_return;
    const auto client = self->m_container.read(meetingsApiClientProvider);
    const QString token = self->m_session ? self->m_session->accessToken() : QString();
    if (!client || token.isEmpty())
        co_return;
    // Set only after the client and token checks, so those early returns cannot leave the seats
    // locked. From here each path on which the object survives must reset it.
    self->m_respondingSeat = seatIndex;
    self->refreshDerived();
    try {
        auto answering = client->respondSeat(token, action, self->m_bookingId, seatIndex);
        QJsonObject answer = co_await std::move(answering);
        if (!self)
            co_return;
        // Must come before setData(), whose refresh reads it: otherwise the new rows would be
        // built as locked and stay so until the next refresh.
        self->m_respondingSeat.reset();
        self->setData(std::move(answer));
        // The invitation has just been answered, so the hub's notifications are fetched again to
        // match.
        push::refreshHubNotificationsFromPush(self->m_container);
        snackBar(action == QLatin1String("accept")
                     ? QStringLiteral("Приглашение принято. Можно открыть видео (иконка камеры).")
                     : QStringLiteral("Приглашение отклонено."));
    } catch (const std::exception &e) {
        if (self) {
            self->m_respondingSeat.reset();
            // The data did not change, but the busy and tappable flags in the rows did, so they
            // have to be built again.
            self->refreshDerived();
            snackBar(userFacingErrorMessage(e));
        }
    }
}

// Tells the member why the video does not open instead of ignoring the tap. The time window comes
// first, because accepting a seat would not help outside it. Both conditions are read again for
// the message, and the last branch covers the window opening between the two readings.
void MeetingBookingScreenState::videoRequested()
{
    if (m_videoBusy)
        return;
    if (videoActive() && seatReadyForVideo()) {
        openVideo();
        return;
    }
    // The reason, as it stands at the moment of the tap.
    if (!videoActive())
        snackBar(QStringLiteral("Видео доступно только во время брони (см. интервал ниже)."));
    else if (!seatReadyForVideo())
        snackBar(QStringLiteral("Примите приглашение на своё место (✓), затем откройте видео."));
    else
        snackBar(l10n::lookupAppLocalizations(languageCode()).meetingVideo());
}

void MeetingBookingScreenState::openVideo()
{
    if (m_videoBusy)
        return;
    async::fireAndForget([self = QPointer(this)] { return videoTask(self); });
}

// Fetches a room token for this booking, then pushes the call page with it. The token is requested
// anew each time and is not stored in this object.
QCoro::Task<void> MeetingBookingScreenState::videoTask(QPointer<MeetingBookingScreenState> self)
{
    if (!self)
        co_return;
    const auto client = self->m_container.read(meetingsApiClientProvider);
    const QString token = self->m_session ? self->m_session->accessToken() : QString();
    if (!client || token.isEmpty())
        co_return;
    // Stays set until the pushed page's task has finished, not just until the token arrives, so
    // further taps cannot stack a second call page.
    self->m_videoBusy = true;
    Q_EMIT self->changed();
    try {
        auto asking = client->liveKitToken(token, self->m_bookingId);
        const QJsonObject answer = co_await std::move(asking);
        if (!self)
            co_return;
        const QJsonValue url = answer.value(QStringLiteral("livekit_url"));
        const QJsonValue roomToken = answer.value(QStringLiteral("token"));
        router::RootNavigator *navigator = router::AppNavigation::processRootNavigator();
        // If the answer lacks either text, or there is no navigator, no page is opened and the
        // busy flag is simply cleared below.
        if (url.isString() && roomToken.isString() && navigator) {
            const QString room = meetingRoomTitleOf(self->booking().value(QStringLiteral("meeting_rooms")).toObject());
            // A room without a name is passed as a null title rather than an empty text. Url and
            // token become the inputs the call screen joins with.
            const QVariantMap arguments{{QStringLiteral("livekitUrl"), url.toString()},
                                        {QStringLiteral("token"), roomToken.toString()},
                                        {QStringLiteral("title"), room.isEmpty() ? QVariant() : QVariant(room)},
                                        {QStringLiteral("bookingId"), self->m_bookingId}};
            auto page = navigator->pushPage(QStringLiteral("MeetingCallScreen"), arguments);
            co_await std::move(page);
        }
    } catch (const std::exception &e) {
        // Worded by the same function the call screen uses for a failed join, not by the general
        // one used for the other requests here.
        if (self)
            snackBar(mediaConnectErrorMessage(e));
    }
    // Reached after success and after a caught failure alike, so the video button is freed either
    // way.
    if (self) {
        self->m_videoBusy = false;
        Q_EMIT self->changed();
    }
}

void MeetingBookingScreenState::cancelBooking()
{
    if (m_cancelling)
        return;
    async::fireAndForget([self = QPointer(this)] { return cancelTask(self); });
}

QCoro::Task<void> MeetingBookingScreenState::cancelTask(QPointer<MeetingBookingScreenState> self)
{
    if (!self)
        co_return;
    const auto client = self->m_container.read(meetingsApiClientProvider);
    const QString token = self->m_session ? self->m_session->accessToken() : QString();
    if (!client || token.isEmpty()) {
        // A missing client or token is told to the user here, while the invite, answer and video
        // tasks return without a word.
        snackBar(QStringLiteral("Сервер переговорных не настроен. Проверьте сеть и обновите приложение."),
                 std::chrono::seconds(4));
        co_return;
    }
    // The check runs before the dialog, so a member who is not the organizer is not even asked.
    if (!self->isOrganizer())
        co_return;
    router::RootNavigator *navigator = router::AppNavigation::processRootNavigator();
    if (!navigator)
        co_return;
    router::DialogSpec spec;
    spec.title = QStringLiteral("Снять бронь?");
    spec.text = self->window().timeEnded(self->now())
                    ? QStringLiteral("Время брони уже истекло. Освободим комнату для новых тестов.")
                    : QStringLiteral("Переговорная снова станет свободной для бронирования.");
    spec.actions = {{QStringLiteral("Отмена"), false, false}, {QStringLiteral("Снять"), true, true}};
    auto asking = navigator->showDialog(spec);
    const QVariant yes = co_await std::move(asking);
    // A dialog closed without a choice that yields an invalid value also counts as no, since
    // toBool() is then false. The object is tested too, because the page may have gone while the
    // dialog was open.
    if (!self || yes.toBool() != true)
        co_return;
    self->m_cancelling = true;
    Q_EMIT self->changed();
    // The time is read again after the dialog: if it opened at 14:59 for a booking ending at 15:00
    // and was confirmed at 15:01, the booking is marked ended, although the dialog spoke of
    // cancelling.
    const QString status =
        self->window().timeEnded(self->now()) ? QStringLiteral("ended") : QStringLiteral("cancelled");
    try {
        auto releasing = client->updateBookingStatus(token, self->m_bookingId, status);
        co_await std::move(releasing);
        if (self) {
            snackBar(QStringLiteral("Бронь снята. Комната свободна."), std::chrono::seconds(4));
            // The flag is cleared and announced before closeRequested, so the page is not closed
            // in a cancelling state. Nothing is reloaded, as the page is asked to go.
            self->m_cancelling = false;
            Q_EMIT self->changed();
            Q_EMIT self->closeRequested();
        }
        co_return;
    } catch (const std::exception &e) {
        if (self)
            snackBar(userFacingErrorMessage(e));
    }
    // Only a failed request gets here, since success has returned above. The page stays open and
    // the booking can be released again.
    if (self) {
        self->m_cancelling = false;
        Q_EMIT self->changed();
    }
}

} // namespace verta::meetings
