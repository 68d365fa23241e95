/*
 * Loads the meeting rooms, shows them as cards and carries out the buttons on those cards. The
 * last good answer is kept as JSON; the cards are derived from it, the member id, the current
 * moment and the language, so a language change needs no new request. start() loads once and then
 * watches the member's seats, whose changes trigger silent loads. A button press goes from row to
 * card to a coroutine that books, opens or declines. Opening a booking and declining an invitation
 * both end in a fresh load.
 */
#include "screens/meetings/controllers/meetings_rooms_screen_state.h"

#include "core/constants/app_routes.h"
#include "core/errors/error_texts.h"
#include "core/locale/app_locale_controller.h"
#include "core/push/hub_refresh_hook.h"
#include "features/meetings/data/meetings_api_client.h"
#include "features/meetings/data/meetings_session.h"
#include "screens/meetings/controllers/meeting_room_card_model.h"
#include "l10n/app_localizations.h"
#include "platform/async/async_utils.h"
#include "platform/router/app_navigation.h"
#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"
#include "platform/state/app_container.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <cmath>

namespace verta::meetings {

namespace {

// Without a root navigator the text is dropped silently.
void snackBar(const QString &text, std::chrono::milliseconds duration = std::chrono::milliseconds(4000))
{
    if (router::RootNavigator *navigator = router::AppNavigation::processRootNavigator())
        navigator->showSnackBar(text, duration);
}

MeetingInstant now()
{
    return meetingInstantOf(QDateTime::currentDateTimeUtc());
}

} // namespace

MeetingsRoomsScreenState::MeetingsRoomsScreenState(QObject *parent)
    : MeetingsRoomsScreenState(app::appContainer(), parent)
{
}

MeetingsRoomsScreenState::MeetingsRoomsScreenState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_session(container.read(meetingsSessionProvider)),
      m_locale(container.read(locale::appLocaleControllerProvider)), m_cards(new MeetingRoomCardModel(this))
{
    if (m_locale)
        connect(m_locale.get(), &locale::AppLocaleController::changed, this, [this] { rebuildCards(); });
}

MeetingsRoomsScreenState::~MeetingsRoomsScreenState() = default;

QString MeetingsRoomsScreenState::languageCode() const
{
    return m_locale ? m_locale->shownLanguageCode() : QStringLiteral("ru");
}

// Only the status number survives from a text that has one: "HTTP 503" and "HTTP503" both pass 503
// to the localized message. Other texts are returned unchanged.
QString MeetingsRoomsScreenState::formatLoadError(const QString &userFacingText, const QString &languageCode)
{
    static const QRegularExpression status(QStringLiteral(R"(HTTP\s*(\d+))"));
    const QRegularExpressionMatch m = status.match(userFacingText);
    if (!m.hasMatch())
        return userFacingText;
    return l10n::lookupAppLocalizations(languageCode).meetingRoomsLoadError(m.captured(1).toInt());
}

void MeetingsRoomsScreenState::start()
{
    // A repeated call must not load again or replace the watch.
    if (m_started)
        return;
    m_started = true;
    launchLoad(false);
    const QString uid = m_session ? m_session->memberId() : QString();
    if (uid.isEmpty())
        return;
    // The callbacks hold a weak pointer instead of `this`, so one that arrives after this object
    // is gone does nothing.
    QPointer<MeetingsRoomsScreenState> self(this);
    // m_session needs no test here: without a session the member id is empty and the function has
    // already returned.
    m_watch = m_session->watchSeats(
        QStringLiteral("meetings-rooms-list:") + uid, QStringLiteral("assigned_user_id"), uid,
        [self] {
            if (self)
                self->launchLoad(true);
        },
        [self](const QJsonObject &) {
            // The participations do not name their seats: any deleted seat may be one of them.
            if (self && !self->m_data.value(QStringLiteral("my_participations")).toArray().isEmpty())
                self->launchLoad(true);
        });
    Q_EMIT changed();
}

void MeetingsRoomsScreenState::reload()
{
    launchLoad(false);
}

void MeetingsRoomsScreenState::launchLoad(bool silent)
{
    async::fireAndForget([self = QPointer(this), silent] { return load(self, silent); });
}

// Builds all cards with one moment and one language, so they agree with each other. It sends no
// signal of its own and leaves m_status alone; load() sets that afterwards.
void MeetingsRoomsScreenState::rebuildCards()
{
    const MeetingRoomsAnswer answer(m_data);
    const QString uid = m_session ? m_session->memberId() : QString();
    const MeetingInstant at = now();
    const l10n::AppLocalizations &texts = l10n::lookupAppLocalizations(languageCode());
    QList<MeetingRoomCard> next;
    for (const QJsonObject &room : answer.rooms())
        next.append(MeetingRoomCard::of(answer, room, uid, at, texts));
    m_cards->setCards(std::move(next));
}

QJsonObject MeetingsRoomsScreenState::roomById(const QString &roomId) const
{
    for (const QJsonObject &room : MeetingRoomsAnswer(m_data).rooms())
        if (meetingTextOf(room.value(QStringLiteral("id"))) == roomId)
            return room;
    return {};
}

// `silent` decides only whether a failure is shown. A failed silent load leaves cards, status and
// error text as they were, while a success is applied in the same way for both kinds.
QCoro::Task<void> MeetingsRoomsScreenState::load(QPointer<MeetingsRoomsScreenState> self, bool silent)
{
    if (!self)
        co_return;
    const auto client = self->m_container.read(meetingsApiClientProvider);
    const QString token = self->m_session ? self->m_session->accessToken() : QString();
    if (!client || token.isEmpty()) {
        if (!silent) {
            self->m_status = Status::Error;
            self->m_error = l10n::lookupAppLocalizations(self->languageCode()).meetingSiteNotConfigured();
            Q_EMIT self->changed();
        }
        co_return;
    }
    try {
        auto reading = client->getRooms(token);
        QJsonObject answer = co_await std::move(reading);
        if (!self)
            co_return;
        // The order matters: rebuildCards() reads m_data, the status depends on the resulting row
        // count, and changed() comes last so that listeners see all of it together.
        self->m_data = std::move(answer);
        self->m_hasData = true;
        self->m_error.clear();
        self->rebuildCards();
        self->m_status = self->m_cards->rowCount() > 0 ? Status::Rooms : Status::Empty;
        Q_EMIT self->changed();
        push::refreshHubNotificationsFromPush(self->m_container);
    } catch (const std::exception &e) {
        if (self && !silent) {
            self->m_error = formatLoadError(userFacingErrorMessage(e), self->languageCode());
            self->m_status = Status::Error;
            Q_EMIT self->changed();
        }
    }
}

void MeetingsRoomsScreenState::activate(int row)
{
    const std::optional<MeetingRoomCard> card = m_cards->card(row);
    // The row comes from the view and may no longer exist, and a card may be shown with its action
    // disabled; both end here.
    if (!card || !card->actionEnabled)
        return;
    if (card->kind == MeetingRoomCard::Kind::free) {
        // The card carries only derived fields, while bookRoom() needs the room's JSON. If the id
        // is not found the object is empty, and bookRoom() stops because it has no string id.
        const QJsonObject room = roomById(card->roomId);
        async::fireAndForget([self = QPointer(this), room] { return bookRoom(self, room); });
        return;
    }
    if (card->bookingId.isEmpty())
        return;
    async::fireAndForget([self = QPointer(this), id = card->bookingId] { return openBooking(self, id); });
}

void MeetingsRoomsScreenState::decline(int row)
{
    const std::optional<MeetingRoomCard> card = m_cards->card(row);
    if (!card || !card->participation)
        return;
    async::fireAndForget([self = QPointer(this), p = *card->participation] { return declineInvite(self, p); });
}

// The reload follows the awaited push and is not silent, so its failure replaces the list with the
// error.
QCoro::Task<void> MeetingsRoomsScreenState::openBooking(QPointer<MeetingsRoomsScreenState> self, QString bookingId)
{
    router::Router *router = router::AppNavigation::routerOf(self);
    if (!self || !router)
        co_return;
    auto pushing = router->push(app::AppRoutes::meetingBookingPath(bookingId));
    co_await std::move(pushing);
    if (self)
        co_await load(self, false);
}

// Tries the cases in a fixed order: a booking the member takes part in is opened; a room without
// an active booking is booked and then opened; an active booking organized by the member is
// opened; otherwise a snack bar says the room is taken. Asking for participation first keeps an
// invited member from being told that the room is occupied.
QCoro::Task<void> MeetingsRoomsScreenState::bookRoom(QPointer<MeetingsRoomsScreenState> self, QJsonObject room)
{
    if (!self)
        co_return;
    const auto client = self->m_container.read(meetingsApiClientProvider);
    const QString token = self->m_session ? self->m_session->accessToken() : QString();
    const QJsonValue roomId = room.value(QStringLiteral("id"));
    if (!client || token.isEmpty() || !roomId.isString())
        co_return;
    const MeetingRoomsAnswer answer(self->m_data);
    if (const std::optional<QJsonObject> p = answer.participationOf(room, now())) {
        if (const std::optional<QString> id = bookingIdOfParticipation(*p)) {
            co_await openBooking(self, *id);
            co_return;
        }
    }
    const std::optional<QJsonObject> active = answer.activeBookingOf(room);
    if (!active) {
        // Declared outside the try block so that opening happens after it: the snack bar then
        // reports only a failed creation. If the answer has no string `booking.id`, this stays
        // empty and no page is opened.
        QString created;
        try {
            auto creating = client->createBooking(token, roomId.toString());
            const QJsonObject result = co_await std::move(creating);
            const QJsonValue id = result.value(QStringLiteral("booking")).toObject().value(QStringLiteral("id"));
            if (id.isString())
                created = id.toString();
        } catch (const std::exception &e) {
            if (self)
                snackBar(userFacingErrorMessage(e));
            co_return;
        }
        if (self && !created.isEmpty())
            co_await openBooking(self, created);
        co_return;
    }
    const QString uid = self->m_session ? self->m_session->memberId() : QString();
    // An empty member id must not match, since a booking without `organizer_id` may also yield an
    // empty text.
    if (!uid.isEmpty() && meetingTextOf(active->value(QStringLiteral("organizer_id"))) == uid) {
        co_await openBooking(self, meetingTextOf(active->value(QStringLiteral("id"))));
        co_return;
    }
    snackBar(QStringLiteral("Комната занята. Если вас пригласили — обновите список (потяните вниз) или откройте "
                            "«Принять» на карточке."),
             std::chrono::seconds(4));
}

QCoro::Task<void> MeetingsRoomsScreenState::declineInvite(QPointer<MeetingsRoomsScreenState> self,
                                                          QJsonObject participation)
{
    if (!self)
        co_return;
    const auto client = self->m_container.read(meetingsApiClientProvider);
    const QString token = self->m_session ? self->m_session->accessToken() : QString();
    const std::optional<QString> bookingId = bookingIdOfParticipation(participation);
    const QJsonValue seat = participation.value(QStringLiteral("seat_index"));
    // Declining needs both the booking id and a numeric seat index; if either is absent, no
    // request is sent.
    if (!client || token.isEmpty() || !bookingId || !seat.isDouble())
        co_return;
    try {
        // JSON numbers are doubles, so the index is cut to a whole number: 3.0 becomes 3.
        auto answering =
            client->respondSeat(token, QStringLiteral("decline"), *bookingId, int(std::trunc(seat.toDouble())));
        co_await std::move(answering);
        if (self)
            co_await load(self, false);
    } catch (const std::exception &e) {
        // Reports a failed answer to the invitation and leaves the cards unchanged. A failed
        // request of the reload above is caught inside load() and shown there as the screen's
        // error.
        if (self)
            snackBar(userFacingErrorMessage(e));
    }
}

} // namespace verta::meetings
