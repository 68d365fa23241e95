/*
 * Gathers meeting invitations, a ringing call and the unread chat count into one state and
 * announces its changes. attach takes the dependencies and follows the sign-in; a signed-in member
 * gets realtime channels, a poll and a first refresh. Poll ticks, seat and call changes, the call
 * session and the push hook all end in launchRefresh, which runs one refresh at a time. New chat
 * messages take their own path and raise the badge directly. Since the member can change during an
 * await, results are checked against the current member id before they are shown.
 */
#include "features/hub/data/hub_notifications_provider.h"

#include "core/push/hub_refresh_hook.h"
#include "features/hub/hub_logging.h"
#include "features/lirrel/data/lirrel_chat_notifications.h"
#include "features/lirrel/data/lirrel_providers.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "features/lirrel/domain/lirrel_notify_policy.h"
#include "features/meetings/data/meetings_api_client.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "features/voice_calls/domain/voice_call_freshness.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/json/json_text.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "platform/supabase/postgrest.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QJsonArray>
#include <QSet>
#include <QTimer>

namespace verta::hub {

namespace {

const QString kDefaultRoomTitle = QStringLiteral("Переговорная");
const QString kDefaultChannelTitle = QStringLiteral("Lirrel-М");

std::optional<QString> optionalText(const QString &s)
{
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}

} // namespace

// The feeds, the poll and the sign-in subscription; the context object keeps every connection
// and timer of the notifier on the event loop and ends them with it.
struct HubCounters::Impl {
    QObject context;
    QTimer poll;
    // Kept so that a second attach can see that the sign-in is already followed and does not
    // connect twice.
    QMetaObject::Connection authConnection;
    std::unique_ptr<supabase::RealtimeChannel> seats;
    std::unique_ptr<supabase::RealtimeChannel> ringing;
    std::unique_ptr<supabase::RealtimeChannel> chat;
};

// The dependencies are not fetched here but on the first attach; until then m_deps holds its
// defaults and memberId finds no member.
HubCounters::HubCounters(std::function<HubCountersDeps()> deps, QObject *parent)
    : QObject(parent), d(std::make_unique<Impl>()), m_depsOfTheMoment(std::move(deps))
{
    d->poll.setSingleShot(false);
}

// The hook holds a callback that captures this object, so it must be cleared before the object
// goes.
HubCounters::~HubCounters()
{
    if (m_deps.hook)
        m_deps.hook->clear();
    detachChannels();
}

// An equal state is dropped without a signal. The new one is stored before changed() is emitted,
// so a slot that reads state() gets the new values.
void HubCounters::setState(HubNotificationsState next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT changed();
}

QDateTime HubCounters::now() const
{
    return m_deps.clock ? m_deps.clock() : QDateTime::currentDateTimeUtc();
}

// Looked up afresh on each call; the coroutines below compare it with the id they started with to
// notice a change of member during an await.
QString HubCounters::memberId() const
{
    const auto user = m_deps.client ? m_deps.client->currentUser() : std::nullopt;
    return user ? user->id : QString();
}

void HubCounters::launchRefresh()
{
    // One refresh at a time: a request made while one is under way is run once it has ended, so
    // a hung endpoint holds one of the host's connections, not one more every tick.
    if (m_refreshing) {
        // Only a flag is set, so five requests during one run lead to a single further run.
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    // The task holds a weak pointer until it starts. If the object is gone by then, lock gives
    // null and the loop is never entered.
    std::weak_ptr<HubCounters> weak = weak_from_this();
    async::fireAndForget([weak]() -> QCoro::Task<void> {
        std::shared_ptr<HubCounters> self = weak.lock();
        while (self) {
            // Cleared before the run, not after it: a request that arrives while refresh is
            // suspended must survive to the test at the end of the loop.
            self->m_refreshAgain = false;
            try {
                co_await self->refresh();
            } catch (...) {
                // Without this an escaped exception would leave the flag set, and later requests
                // would only be noted and never run.
                self->m_refreshing = false;
                throw;
            }
            if (!self->m_refreshAgain || !self->m_attached)
                break;
        }
        if (self)
            self->m_refreshing = false;
    });
}

// May be called again: the dependencies, the timer connection and the call connection are set up
// the first time only, while the hook is installed anew and a signed-in member is started again.
void HubCounters::attach()
{
    // Connecting twice would turn one tick or one call event into two refresh requests.
    if (!m_attached) {
        if (m_depsOfTheMoment)
            m_deps = m_depsOfTheMoment();
        d->poll.setInterval(m_deps.pollInterval);
        QObject::connect(&d->poll, &QTimer::timeout, &d->context, [this] { launchRefresh(); });
        // Joining and leaving a call change what rings.
        if (m_deps.calls)
            QObject::connect(m_deps.calls.get(), &voice_calls::VoiceCallActiveSession::hubRefreshRequested, &d->context,
                             [this] { launchRefresh(); });
    }
    m_attached = true;
    if (m_deps.hook)
        m_deps.hook->install([this] { launchRefresh(); });
    if (!m_deps.client)
        return;
    if (!d->authConnection) {
        d->authConnection =
            QObject::connect(m_deps.client.data(), &supabase::SupabaseClient::authStateChanged, &d->context,
                             [this](const supabase::AuthState &state) { onSignIn(state.session.has_value()); });
    }
    // The signal reports changes from now on; a member who is already signed in has to be started
    // by hand.
    if (!memberId().isEmpty())
        onSignIn(true);
}

// Can run repeatedly for the same member, because bindRealtime replaces the old channels and
// startPoll restarts the timer.
void HubCounters::onSignIn(bool signedIn)
{
    if (!signedIn) {
        detachChannels();
        d->poll.stop();
        // If run 7 is still waiting, both numbers become 8, and 7 < 8 makes refresh drop its
        // result. The id check alone would miss a member who signed out and came back meanwhile.
        ++m_started; // a refresh still running was read for the member who left
        m_published = m_started;
        setState(HubNotificationsState::empty());
        return;
    }
    bindRealtime();
    startPoll();
    launchRefresh();
}

// Stops the hook, the poll and the channels but leaves the last state in place, whereas signing
// out empties it.
void HubCounters::detach()
{
    if (m_deps.hook)
        m_deps.hook->clear();
    d->poll.stop();
    detachChannels();
}

// Starting over makes the next tick come a full interval after this call.
void HubCounters::startPoll()
{
    d->poll.stop();
    d->poll.start();
}

// Each channel is unsubscribed before its owner is reset; empty slots are passed over, so calling
// this with nothing bound does nothing.
void HubCounters::detachChannels()
{
    for (std::unique_ptr<supabase::RealtimeChannel> *c : {&d->seats, &d->ringing, &d->chat}) {
        if (*c)
            (*c)->unsubscribe();
        c->reset();
    }
}

// The old channels go first, even when no member is found, so a feed filtered on an earlier
// member's id does not stay open.
void HubCounters::bindRealtime()
{
    detachChannels();
    const QString uid = memberId();
    if (uid.isEmpty() || !m_deps.client)
        return;
    supabase::RealtimeClient &realtime = m_deps.client->realtime();
    const QString schema = QStringLiteral("public");
    const auto refreshOnChange = [this](const supabase::PostgresChange &) { launchRefresh(); };
    d->seats = realtime.channel(QStringLiteral("hub-meeting-seats:") + uid);
    // The first binding is narrowed to the member's own seats. The delete binding has no filter,
    // as Supabase Realtime cannot filter deletes by column, so its callback has to decide whether
    // the event can matter.
    d->seats
        ->onPostgresChanges(supabase::PostgresChangeEvent::All, schema, QStringLiteral("meeting_seats"),
                            QStringLiteral("assigned_user_id=eq.") + uid, refreshOnChange)
        .onPostgresChanges(supabase::PostgresChangeEvent::Delete, schema, QStringLiteral("meeting_seats"), QString(),
                           [this](const supabase::PostgresChange &) {
                               // Only an invitation shown can go with a seat.
                               if (!state().meetingInvites.isEmpty())
                                   launchRefresh();
                           });
    d->seats->subscribe();
    d->ringing = realtime.channel(QStringLiteral("hub-voice-ringing:") + uid);
    d->ringing
        ->onPostgresChanges(supabase::PostgresChangeEvent::All, schema, QStringLiteral("voice_calls"),
                            QStringLiteral("callee_id=eq.") + uid, refreshOnChange)
        .onPostgresChanges(supabase::PostgresChangeEvent::Delete, schema, QStringLiteral("voice_calls"), QString(),
                           [this](const supabase::PostgresChange &change) {
                               // The deleted row's id is compared with the call now shown, so
                               // deletions of other calls cost no refresh.
                               const QString id = utils::jsonScalarText(change.oldRecord.value(QStringLiteral("id")));
                               if (!id.isEmpty() && state().ringingCallId == id)
                                   launchRefresh();
                           });
    d->ringing->subscribe();
    d->chat = realtime.channel(QStringLiteral("hub-chat-messages:") + uid);
    // Inserts are heard without a row filter; whether the message concerns this member is settled
    // later, in onChatMessageInserted.
    d->chat->onPostgresChanges(supabase::PostgresChangeEvent::Insert, schema, QStringLiteral("chat_messages"),
                               QString(), [this](const supabase::PostgresChange &change) {
                                   std::weak_ptr<HubCounters> weak = weak_from_this();
                                   // Copied because the handler's argument is only a reference,
                                   // while the task may still need the row after the handler has
                                   // returned.
                                   const QJsonObject row = change.record;
                                   async::fireAndForget([weak, row]() -> QCoro::Task<void> {
                                       std::shared_ptr<HubCounters> self = weak.lock();
                                       if (self)
                                           co_await self->onChatMessageInserted(row);
                                   });
                               });
    d->chat->subscribe();
}

// Loads the three parts one after another and publishes them together. A std::exception from the
// invitations or the call query gives up the whole run, while loadUnreadChatCount handles its own
// and yields 0.
QCoro::Task<void> HubCounters::refresh()
{
    // Holds the object alive across the awaits below, even if its last outside owner lets go.
    const std::shared_ptr<HubCounters> self = shared_from_this();
    const QString uid = memberId();
    if (uid.isEmpty()) {
        setState(HubNotificationsState::empty());
        co_return;
    }
    // Numbers the runs in the order they start, so that a late result can be recognised below.
    const quint64 run = ++m_started;
    setState(state().copyWith(std::nullopt, true));
    try {
        const lirrel::LirrelNotifySettings settings = co_await lirrel::loadLirrelNotifySettings(m_deps.preferences);
        QList<MeetingInviteNotification> invites = co_await loadMeetingInvites(int(settings.meetingInvite));
        const std::optional<QString> callId = co_await firstRingingCallId(uid);
        int unread = 0;
        // With the chat list turned off no count is requested and the badge becomes 0.
        if (settings.chatList != lirrel::LirrelChatListNotifyMode::off)
            unread = co_await loadUnreadChatCount();
        if (run < m_published || memberId() != uid)
            co_return; // a later refresh, or another member's counters, already stand
        m_published = run;
        // Built apart and set in one go, so listeners see one change and never a mix of old and
        // new parts.
        HubNotificationsState next;
        next.meetingInvites = std::move(invites);
        // The count is only 0 or 1, because firstRingingCallId stops at the first call that
        // qualifies.
        next.ringingCallCount = callId ? 1 : 0;
        next.ringingCallId = callId;
        next.chatMessageBadgeCount = unread;
        next.loading = false;
        setState(std::move(next));
    } catch (const std::exception &e) {
        qCWarning(lcHubNotifications).noquote() << QStringLiteral("refresh failed: ") + errorText(e);
        // After a failure the loading mark is taken back, but only for the member it was set for;
        // another member's state is left alone.
        if (memberId() == uid)
            setState(state().copyWith(std::nullopt, false));
    }
}

// Picks the bookings the member is still invited to out of the rooms answer. With invitations
// turned off it returns before asking for a token or sending anything.
QCoro::Task<QList<MeetingInviteNotification>> HubCounters::loadMeetingInvites(int inviteMode)
{
    QList<MeetingInviteNotification> out;
    if (lirrel::LirrelMeetingInviteNotifyMode(inviteMode) == lirrel::LirrelMeetingInviteNotifyMode::off)
        co_return out;
    const std::shared_ptr<const meetings::MeetingsApiClient> client =
        m_deps.meetings ? m_deps.meetings() : std::shared_ptr<const meetings::MeetingsApiClient>();
    const QString token = co_await supabase::validAccessTokenOf(m_deps.client);
    if (!client || token.isEmpty())
        co_return out;
    const QJsonObject rooms = co_await client->getRooms(token);
    QSet<QString> seen;
    for (const QJsonValue &entry : rooms.value(QStringLiteral("my_participations")).toArray()) {
        // Counts accepted invitations, not entries looked at, so skipped entries do not use up the
        // limit.
        if (out.size() >= HubNotificationsState::kMaxMeetingInvites)
            break;
        if (!entry.isObject())
            continue;
        const QJsonObject p = entry.toObject();
        if (p.value(QStringLiteral("state")).toString() != QLatin1String("invited"))
            continue;
        const QJsonValue bookings = p.value(QStringLiteral("meeting_bookings"));
        // The participation's own booking_id comes first; if it is empty, the id of the nested
        // booking is used. An entry with neither is skipped, as it could not be told apart from
        // others.
        QString bookingId = utils::jsonScalarText(p.value(QStringLiteral("booking_id")));
        if (bookingId.isEmpty() && bookings.isObject())
            bookingId = utils::jsonScalarText(bookings.toObject().value(QStringLiteral("id")));
        if (bookingId.isEmpty() || seen.contains(bookingId))
            continue; // one invitation per booking, however many seats name the member
        seen.insert(bookingId);
        QString title;
        if (bookings.isObject()) {
            const QJsonValue room = bookings.toObject().value(QStringLiteral("meeting_rooms"));
            if (room.isObject())
                title = utils::jsonScalarText(room.toObject().value(QStringLiteral("title")));
        }
        // Invitations without a room title still appear, under the default name; a title that is
        // present is cut to the shown limit.
        out.append(MeetingInviteNotification{bookingId, title.isEmpty() ? kDefaultRoomTitle
                                                                        : boundedText(title, kShownTextLimit)});
    }
    co_return out;
}

// Finds the one call to show as ringing. While the member is in a call nothing counts as ringing
// and no query is sent.
QCoro::Task<std::optional<QString>> HubCounters::firstRingingCallId(QString userId)
{
    if (m_deps.calls && m_deps.calls->isInCall())
        co_return std::nullopt;
    if (!m_deps.client)
        co_return std::nullopt;
    // At most three rows are fetched, and the first that passes all checks wins. If the first is
    // stale and the second is of a kind turned off, the third is returned; if it fails too, the
    // answer is none.
    auto query = m_deps.client->from(QStringLiteral("voice_calls"))
                     .select(QStringLiteral("id, created_at, call_kind"))
                     .eq(QStringLiteral("callee_id"), userId)
                     .eq(QStringLiteral("state"), QStringLiteral("ringing"))
                     .order(QStringLiteral("created_at"), supabase::OrderOptions{false, std::nullopt, {}})
                     .limit(3);
    const QJsonArray rows = co_await query.rows();
    const lirrel::LirrelNotifySettings settings = co_await lirrel::loadLirrelNotifySettings(m_deps.preferences);
    // Taken once, so all rows are measured for freshness against the same moment.
    const QDateTime at = now();
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        if (!voice_calls::isVoiceCallRowFresh(row, at))
            continue;
        const bool video = row.value(QStringLiteral("call_kind")).toString() == QLatin1String("video");
        if (lirrel::LirrelNotifyPolicy::incomingCallCompletelyOff(video, settings))
            continue;
        const QString id = utils::jsonScalarText(row.value(QStringLiteral("id")));
        // A call dismissed on this device is passed over although its row still says "ringing".
        if (id.isEmpty() || (m_deps.calls && m_deps.calls->isVoiceCallDismissedLocally(id)))
            continue;
        co_return id;
    }
    co_return std::nullopt;
}

QCoro::Task<int> HubCounters::loadUnreadChatCount()
{
    if (!m_deps.client)
        co_return 0;
    try {
        auto query = m_deps.client->rpc(QStringLiteral("chat_count_unread_messages"));
        const QJsonValue v = co_await query.value();
        // The count may come as a number or as text: 12 and " 12 " both give 12, while text that
        // is no whole number gives 0.
        if (v.isDouble())
            co_return int(v.toDouble());
        bool ok = false;
        const int n = utils::jsonScalarText(v).trimmed().toInt(&ok);
        co_return ok ? n : 0;
    } catch (const std::exception &e) {
        qCWarning(lcHubNotifications).noquote() << QStringLiteral("unread count: ") + errorText(e);
    }
    co_return 0;
}

// Only a JSON true counts as membership. Another value or a failed request gives false, and the
// message is then ignored.
QCoro::Task<bool> HubCounters::isChannelMember(QString channelId, QString userId)
{
    try {
        auto query = m_deps.client->rpc(
            QStringLiteral("chat_user_is_channel_member"),
            QJsonObject{{QStringLiteral("p_channel_id"), channelId}, {QStringLiteral("p_user_id"), userId}});
        const QJsonValue v = co_await query.value();
        co_return v.isBool() && v.toBool();
    } catch (const std::exception &e) {
        qCWarning(lcHubNotifications).noquote() << QStringLiteral("member check: ") + errorText(e);
    }
    co_return false;
}

// Prefers the branch topic to the title, and blank text counts as missing. Errors end in the
// default title too, so a failed lookup does not hold back the notification.
QCoro::Task<QString> HubCounters::channelTitle(QString channelId)
{
    try {
        auto query = m_deps.client->from(QStringLiteral("chat_channels"))
                         .select(QStringLiteral("title, branch_topic"))
                         .eq(QStringLiteral("id"), channelId)
                         .limit(1);
        const QJsonArray rows = co_await query.rows();
        if (!rows.isEmpty()) {
            const QJsonObject row = rows.first().toObject();
            const QString topic = utils::jsonScalarText(row.value(QStringLiteral("branch_topic"))).trimmed();
            if (!topic.isEmpty())
                co_return topic;
            const QString title = utils::jsonScalarText(row.value(QStringLiteral("title"))).trimmed();
            if (!title.isEmpty())
                co_return title;
        }
    } catch (...) {
    }
    co_return kDefaultChannelTitle;
}

// Decides step by step whether a new message matters: complete ids, membership, then the notify
// policy with the channel now open. Only a message that passes all of them can raise the badge or
// reach the notifications.
QCoro::Task<void> HubCounters::onChatMessageInserted(QJsonObject row)
{
    const std::shared_ptr<HubCounters> self = shared_from_this();
    const QString uid = memberId();
    if (uid.isEmpty() || !m_deps.client)
        co_return;
    const QString sender = utils::jsonScalarText(row.value(QStringLiteral("user_id")));
    const QString channel = utils::jsonScalarText(row.value(QStringLiteral("channel_id")));
    const QString messageId = utils::jsonScalarText(row.value(QStringLiteral("id")));
    const QString body = utils::jsonScalarText(row.value(QStringLiteral("body")));
    if (sender.isEmpty() || channel.isEmpty() || messageId.isEmpty())
        co_return;
    const bool member = co_await isChannelMember(channel, uid);
    // The member may have changed while the server was asked, and the answer was given for the
    // earlier one.
    if (!member || memberId() != uid)
        co_return;
    const lirrel::LirrelNotifySettings settings = co_await lirrel::loadLirrelNotifySettings(m_deps.preferences);
    const std::optional<QString> active = m_deps.activeChat ? m_deps.activeChat->channelId() : std::nullopt;
    if (!lirrel::LirrelNotifyPolicy::shouldNotifyChatMessage(channel, uid, sender, settings, active))
        co_return;
    // Raised by one at once, say from 3 to 4, without asking the server or waiting for the title.
    // The next completed refresh replaces it with the count read then.
    if (settings.chatList != lirrel::LirrelChatListNotifyMode::off)
        setState(state().copyWith(state().chatMessageBadgeCount + 1, std::nullopt));
    const QString title = co_await channelTitle(channel);
    // Checked again after the title request, so that a message is not shown to a member who signed
    // in meanwhile.
    if (!m_deps.chatNotifications || memberId() != uid)
        co_return;
    co_await m_deps.chatNotifications->showMessage(body, channel, messageId, uid, optionalText(sender), settings,
                                                   title);
}

// The values are read, not watched, so later changes of those providers do not rebuild this set;
// HubCounters takes it once, on its first attach.
const state::Provider<HubCountersDeps> hubCountersDepsProvider{
    QStringLiteral("hubCountersDepsProvider"), [](state::Ref ref) {
        HubCountersDeps deps;
        deps.client = ref.read(supabase::supabaseClientProvider).get();
        deps.preferences = ref.read(prefs::preferenceStoreProvider);
        state::ProviderContainer *container = &ref.container();
        // Looked up at each use, so loadMeetingInvites gets the client the container holds at that
        // time. The captured pointer requires the container to outlive the callback.
        deps.meetings = [container] { return container->read(meetings::meetingsApiClientProvider); };
        deps.calls = ref.read(voice_calls::voiceCallActiveSessionProvider);
        deps.chatNotifications = ref.read(lirrel::lirrelChatNotificationsProvider);
        deps.activeChat = ref.read(lirrel::lirrelActiveChatProvider);
        deps.hook = ref.read(push::hubRefreshHookProvider);
        return deps;
    }};

// Creates the counters without starting them: nothing is polled or subscribed until attach is
// called. They must live in a shared_ptr, since the refresh tasks rely on weak_from_this and
// shared_from_this.
const state::Provider<std::shared_ptr<HubCounters>> hubNotificationsProvider{
    QStringLiteral("hubNotificationsProvider"), [](state::Ref ref) {
        state::ProviderContainer *container = &ref.container();
        return std::make_shared<HubCounters>([container] { return container->read(hubCountersDepsProvider); });
    }};

} // namespace verta::hub
