/*
 * Shares one WebSocket to the Supabase Realtime service among the channels of a client and turns
 * server frames into callbacks. A channel moves through Closed, Joining, Joined and Errored:
 * subscribing asks for a socket or a fresh token, then sends a join, and the reply decides whether
 * change events are delivered. Incoming text goes from the client to the channels of the frame's
 * topic, which filter it by the ref of their current join before acting. The client owns the
 * socket, heartbeat and reconnect timers, while each channel owns its join timeout and retry
 * timer. Callbacks may destroy a channel or the client, so state is settled before they run and
 * loops over channels work on copies.
 */
#include "platform/supabase/realtime_client.h"

#include "platform/log/platform_logging.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>

namespace verta::supabase {

namespace {

// Heartbeats travel on this topic, and the client handles its frames itself without passing them
// to a channel.
const QString kPhoenixTopic = QStringLiteral("phoenix");
const QString kTopicPrefix = QStringLiteral("realtime:");

// Refs are compared as text, so a ref that arrives as the number 7 becomes "7" and equals the
// string form. Null and other types give an empty string, which the callers take as no ref.
QString textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toInteger());
    return {};
}

// The match is exact and case-sensitive; an unknown or empty name gives no value, and the caller
// chooses the fallback.
std::optional<PostgresChangeEvent> eventFromName(const QString &name)
{
    if (name == QLatin1String("INSERT"))
        return PostgresChangeEvent::Insert;
    if (name == QLatin1String("UPDATE"))
        return PostgresChangeEvent::Update;
    if (name == QLatin1String("DELETE"))
        return PostgresChangeEvent::Delete;
    if (name == QLatin1String("*"))
        return PostgresChangeEvent::All;
    return std::nullopt;
}

// Without a session, or with an empty access token in it, the anon key stands in, so a signed-out
// client still has a token to join with.
QString tokenFrom(const AuthState &state, const QString &anonKey)
{
    return state.session && !state.session->accessToken.isEmpty() ? state.session->accessToken : anonKey;
}

} // namespace

QString postgresChangeEventName(PostgresChangeEvent event)
{
    switch (event) {
    case PostgresChangeEvent::All: return QStringLiteral("*");
    case PostgresChangeEvent::Insert: return QStringLiteral("INSERT");
    case PostgresChangeEvent::Update: return QStringLiteral("UPDATE");
    case PostgresChangeEvent::Delete: return QStringLiteral("DELETE");
    }
    return QStringLiteral("*");
}

QString channelStatusName(ChannelStatus status)
{
    switch (status) {
    case ChannelStatus::Subscribed: return QStringLiteral("SUBSCRIBED");
    case ChannelStatus::ChannelError: return QStringLiteral("CHANNEL_ERROR");
    case ChannelStatus::TimedOut: return QStringLiteral("TIMED_OUT");
    case ChannelStatus::Closed: return QStringLiteral("CLOSED");
    }
    return QStringLiteral("CLOSED");
}

PostgresChange PostgresChange::fromJson(const QJsonObject &data)
{
    PostgresChange c;
    QString type = data.value(QStringLiteral("type")).toString();
    if (type.isEmpty())
        type = data.value(QStringLiteral("eventType")).toString();
    // A missing or unknown name becomes All. In dispatch() such a change reaches listeners for All
    // but not those for one particular event.
    c.type = eventFromName(type).value_or(PostgresChangeEvent::All);
    c.schema = data.value(QStringLiteral("schema")).toString();
    c.table = data.value(QStringLiteral("table")).toString();
    c.record = data.value(QStringLiteral("record")).toObject();
    c.oldRecord = data.value(QStringLiteral("old_record")).toObject();
    c.commitTimestampText = data.value(QStringLiteral("commit_timestamp")).toString();
    // An offset in the text is converted, so 12:00:00+02:00 becomes 10:00 UTC. A text that does
    // not parse leaves an invalid QDateTime, while the original text stays available beside it.
    if (!c.commitTimestampText.isEmpty())
        c.commitTimestamp = QDateTime::fromString(c.commitTimestampText, Qt::ISODateWithMs).toUTC();
    c.columns = data.value(QStringLiteral("columns")).toArray();
    return c;
}

// ---------------------------------------------------------------------------------------------
// RealtimeChannel

RealtimeChannel::RealtimeChannel(RealtimeClient *client, QString name) : m_client(client), m_name(std::move(name))
{
    // "room" and "realtime:room" both give the topic "realtime:room", so two channels made with
    // these names compete for one topic.
    m_topic = m_name.startsWith(kTopicPrefix) ? m_name : kTopicPrefix + m_name;
    m_joinTimer.setSingleShot(true);
    m_rejoinTimer.setSingleShot(true);
    connect(&m_joinTimer, &QTimer::timeout, this, &RealtimeChannel::onJoinTimeout);
    connect(&m_rejoinTimer, &QTimer::timeout, this, [this] {
        // The state may have changed while the timer ran, so only a channel still in Errored
        // retries. Without a socket it just asks for one and stays Errored; onSocketOpened() then
        // sends the join.
        if (m_state != State::Errored || !m_client)
            return;
        if (m_client->isConnected()) {
            m_state = State::Joining;
            sendJoin();
        } else {
            m_client->ensureConnected();
        }
    });
}

RealtimeChannel::~RealtimeChannel()
{
    // Callbacks are dropped first so that nothing in the teardown below can call into an owner
    // that is itself being destroyed.
    m_statusCallback = {};
    m_bindings.clear();
    if (m_client) {
        if (wantsJoin() && m_joinSent && !m_joinRef.isEmpty())
            sendLeave();
        // The client lists channels by raw pointer, so this entry must go before the object does.
        m_client->forget(this);
    }
}

RealtimeChannel &RealtimeChannel::onPostgresChanges(PostgresChangeEvent event, const QString &schema,
                                                    const QString &table, const QString &filter,
                                                    ChangeCallback callback)
{
    if (m_state != State::Closed)
        qCInfo(lcSupabase).noquote()
            << QStringLiteral("realtime listener added to %1 after subscribe; it takes effect at the next join")
                   .arg(m_topic);
    // The order of the calls matters: the join lists the listeners in this order and onJoinReply()
    // pairs them with the server's list by index.
    m_bindings.append(Binding{event, schema, table, filter, std::move(callback)});
    return *this;
}

void RealtimeChannel::subscribe(StatusCallback callback)
{
    if (!m_client) {
        qCWarning(lcSupabase).noquote()
            << QStringLiteral("realtime channel %1 was removed from its client; not subscribed").arg(m_topic);
        return;
    }
    // Joining, Joined and Errored all count as subscribed. A second call changes nothing, and the
    // callback given with it is discarded while the first one stays in use.
    if (m_state != State::Closed) {
        qCInfo(lcSupabase).noquote() << QStringLiteral("realtime channel %1 is already subscribed").arg(m_topic);
        return;
    }
    m_statusCallback = std::move(callback);
    m_state = State::Joining;
    m_rejoinTries = 0;
    m_joinSent = false;
    // With no open socket the join is not sent here: once the connection is up, onConnected()
    // visits the channels and onSocketOpened() sends it.
    if (m_client->isConnected())
        sendJoin();
    else
        m_client->ensureConnected();
}

// Ends the subscription without reporting a status. The listeners are kept, so a later subscribe()
// joins with the same ones.
void RealtimeChannel::unsubscribe()
{
    if (m_state == State::Closed)
        return;
    m_joinTimer.stop();
    m_rejoinTimer.stop();
    // The leave names the join by m_joinRef, so it has to go out before the ref is cleared below.
    if (m_client && m_client->isConnected() && m_joinSent && !m_joinRef.isEmpty())
        sendLeave();
    m_state = State::Closed;
    m_joinRef.clear();
    m_joinSent = false;
    m_waitingForTopic = false;
    m_statusCallback = {};
    // Ids belong to one join; -1 matches no id in dispatch() until the next join reply assigns new
    // ones.
    for (Binding &b : m_bindings)
        b.serverId = -1;
    if (m_client) {
        // The state is already Closed here, so a channel waiting for this topic no longer finds it
        // held by this one.
        m_client->topicFreed(m_topic);
        m_client->closeWhenIdle();
    }
}

void RealtimeChannel::sendJoin()
{
    // The join carries the access token: a stale one is refreshed first, as before the socket
    // opens, and the join then goes out with the client's token of that moment (a channel left,
    // or a socket lost, meanwhile sends none).
    if (m_awaitingToken)
        return;
    // Only one wait runs at a time, otherwise two sendJoin() calls during a refresh would send two
    // joins. The flag is set before the call so that a continuation run at once still clears it
    // afterwards.
    m_awaitingToken = true;
    m_client->whenTokenFresh(this, [this] {
        m_awaitingToken = false;
        if (m_state == State::Joining && m_client && m_client->isConnected())
            pushJoin();
    });
}

void RealtimeChannel::pushJoin()
{
    // One topic has one channel on a socket: the server would close the join this one replaced,
    // and the channel that had it would hear no more. The channel holding the topic keeps it; this
    // one waits, as a refused join does, and joins once the topic is free.
    if (m_client->topicHeldBesides(this)) {
        // Read before the flag is set, to tell the first refusal from later tries. A channel with
        // the flag set is skipped by topicHeldBesides(), so two waiting channels do not block each
        // other.
        const bool first = !m_waitingForTopic;
        m_waitingForTopic = true;
        m_state = State::Errored;
        // The backoff is the slow path; topicFreed() restarts this timer with zero delay as soon
        // as the holder lets go.
        scheduleRejoin();
        if (first) { // told once, not at every try
            const QString reason = QStringLiteral("another channel of this client has joined %1").arg(m_topic);
            qCWarning(lcSupabase).noquote()
                << QStringLiteral("realtime channel %1 not joined: %2").arg(m_topic, reason);
            report(ChannelStatus::ChannelError, reason);
        }
        return;
    }
    m_waitingForTopic = false;
    QJsonArray listeners;
    for (const Binding &b : m_bindings) {
        QJsonObject l{{QStringLiteral("event"), postgresChangeEventName(b.event)},
                      {QStringLiteral("schema"), b.schema},
                      {QStringLiteral("table"), b.table}};
        // An empty filter is left out of the join. If the reply leaves it out too, it reads as an
        // empty string and still matches in onJoinReply().
        if (!b.filter.isEmpty())
            l.insert(QStringLiteral("filter"), b.filter);
        listeners.append(l);
    }
    const QJsonObject config{
        {QStringLiteral("broadcast"), QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}}},
        {QStringLiteral("postgres_changes"), listeners},
        {QStringLiteral("private"), false}};
    // Each join gets a new ref, which serves as both ref and join_ref. That is how replies and
    // closes of earlier joins on the same topic are told apart from this one's.
    m_joinRef = m_client->nextRef();
    // Remembered because the token can change while the join is out, when pushAccessToken() does
    // nothing; onJoinReply() compares the two and catches up.
    m_joinToken = m_client->accessToken();
    m_joinSent = true;
    m_client->push(m_topic, QStringLiteral("phx_join"),
                   QJsonObject{{QStringLiteral("config"), config}, {QStringLiteral("access_token"), m_joinToken}},
                   m_joinRef, m_joinRef);
    m_joinTimer.start(m_client->options().timeout);
}

// Names the join to end by the current m_joinRef, so callers clear that field only afterwards. The
// leave has a ref of its own, so its reply cannot pass for a join reply.
void RealtimeChannel::sendLeave()
{
    m_client->push(m_topic, QStringLiteral("phx_leave"), QJsonObject{}, m_client->nextRef(), m_joinRef);
}

void RealtimeChannel::onSocketOpened()
{
    if (!wantsJoin())
        return;
    // The join below replaces a retry that was still pending from before the socket opened.
    m_rejoinTimer.stop();
    m_state = State::Joining;
    sendJoin();
}

// Starts no retry of its own: the client reconnects, and onSocketOpened() joins again. A channel
// already in Errored has reported its failure and is not reported twice.
void RealtimeChannel::onSocketLost()
{
    m_joinTimer.stop();
    m_rejoinTimer.stop();
    m_joinSent = false;
    if (m_state == State::Joining || m_state == State::Joined) {
        m_state = State::Errored;
        report(ChannelStatus::ChannelError, QStringLiteral("the realtime connection was lost"));
    }
}

void RealtimeChannel::onMessage(const QString &event, const QJsonObject &payload, const QString &ref,
                                const QString &joinRef)
{
    if (m_joinRef.isEmpty() || !wantsJoin())
        return;
    if (event == QLatin1String("phx_reply")) {
        // A reply counts only for the join now waited for. After a timeout m_joinRef is empty, and
        // after a rejoin it is a newer number, so a late answer changes nothing.
        if (ref == m_joinRef && m_state == State::Joining)
            onJoinReply(payload);
        return; // other replies answer leaves and pushes of earlier joins
    }
    if (!joinRef.isEmpty() && joinRef != m_joinRef)
        return; // meant for an earlier join of this topic
    // The server names the join a close or an error is about by its ref (frames carry no
    // join_ref). It answers a rejoin of a topic before it closes the join replaced, so an end of
    // an earlier join arrives after this one's reply and must not end it.
    const bool lifecycle = event == QLatin1String("phx_close") || event == QLatin1String("phx_error")
                           || event == QLatin1String("phx_leave") || event == QLatin1String("phx_join");
    // If the earlier join had ref 5 and the present one has 8, a phx_close with ref 5 stops here,
    // while one with ref 8 or with no ref goes on.
    if (lifecycle && !ref.isEmpty() && ref != m_joinRef)
        return;
    // Until the join is accepted the listeners have no ids from this join, so earlier events are
    // dropped.
    if (m_state != State::Joined)
        return;
    if (event == QLatin1String("postgres_changes")) {
        dispatch(payload);
    } else if (event == QLatin1String("phx_error")) {
        qCWarning(lcSupabase).noquote()
            << QStringLiteral("realtime channel %1 failed on the server; rejoining").arg(m_topic);
        // State and retry are set before the report, because the callback may unsubscribe, which
        // must find the timer running to stop it, or destroy the channel.
        m_state = State::Errored;
        scheduleRejoin();
        report(ChannelStatus::ChannelError, QStringLiteral("the channel failed on the server"));
    } else if (event == QLatin1String("phx_close")) {
        qCInfo(lcSupabase).noquote() << QStringLiteral("realtime channel %1 closed by the server").arg(m_topic);
        // Unlike phx_error, a close is final: no retry is scheduled and the channel stays Closed
        // until subscribe() is called again.
        m_state = State::Closed;
        m_joinRef.clear();
        m_joinSent = false;
        // Moved to a local so that the callback can destroy the channel or subscribe again with a
        // new callback. Nothing of the channel is touched after the call.
        StatusCallback cb = std::move(m_statusCallback);
        m_statusCallback = {};
        m_client->topicFreed(m_topic);
        m_client->closeWhenIdle();
        if (cb)
            cb(ChannelStatus::Closed, QString());
    } else if (event == QLatin1String("system")) {
        // System frames are only logged and do not change the channel's state.
        if (payload.value(QStringLiteral("status")).toString() == QLatin1String("error"))
            qCInfo(lcSupabase).noquote() << QStringLiteral("realtime channel %1: %2")
                                                .arg(m_topic, payload.value(QStringLiteral("message")).toString());
    }
}

void RealtimeChannel::onJoinReply(const QJsonObject &payload)
{
    m_joinTimer.stop();
    const QJsonObject response = payload.value(QStringLiteral("response")).toObject();
    if (payload.value(QStringLiteral("status")).toString() != QLatin1String("ok")) {
        QString reason = response.value(QStringLiteral("reason")).toString();
        if (reason.isEmpty())
            reason = QStringLiteral("join refused");
        qCWarning(lcSupabase).noquote() << QStringLiteral("realtime channel %1 join refused: %2").arg(m_topic, reason);
        // A refusal is treated as temporary: the channel goes on trying with growing positions in
        // the delay list until it is accepted or unsubscribed.
        m_state = State::Errored;
        scheduleRejoin();
        report(ChannelStatus::ChannelError, reason);
        return;
    }
    // The server lists the listeners it registered, in our order, each with the id it will name in
    // the changes it sends.
    const QJsonArray server = response.value(QStringLiteral("postgres_changes")).toArray();
    // Surplus entries from the server are ignored: with 2 listeners and 3 entries, only indexes 0
    // and 1 are compared. A reply without the list gives an empty array, which passes only for a
    // channel without listeners.
    bool match = server.size() >= m_bindings.size();
    for (qsizetype i = 0; match && i < m_bindings.size(); ++i) {
        const QJsonObject s = server.at(i).toObject();
        const Binding &b = m_bindings.at(i);
        match = s.value(QStringLiteral("event")).toString() == postgresChangeEventName(b.event)
                && s.value(QStringLiteral("schema")).toString() == b.schema
                && s.value(QStringLiteral("table")).toString() == b.table
                && s.value(QStringLiteral("filter")).toString() == b.filter;
    }
    if (!match) {
        const QString reason = QStringLiteral("mismatch between server and client bindings for postgres changes");
        qCInfo(lcSupabase).noquote() << QStringLiteral("realtime channel %1: %2").arg(m_topic, reason);
        // Sent while m_joinRef still names the accepted join. The channel then ends in Closed with
        // no retry, and the status callback is kept for the report below.
        sendLeave();
        m_state = State::Closed;
        m_joinRef.clear();
        m_joinSent = false;
        m_client->closeWhenIdle();
        report(ChannelStatus::ChannelError, reason);
        return;
    }
    // Ids are stored in a second pass, once every listener has matched. An entry without a numeric
    // id gives -1, which dispatch() never counts as a hit.
    for (qsizetype i = 0; i < m_bindings.size(); ++i)
        m_bindings[i].serverId = server.at(i).toObject().value(QStringLiteral("id")).toInteger(-1);
    m_state = State::Joined;
    m_rejoinTries = 0;
    m_client->connectionProvedSound();
    qCInfo(lcSupabase).noquote() << QStringLiteral("realtime channel %1 subscribed").arg(m_topic);
    // onTokenChanged() serves only channels in Joined, so a token that changed while the join was
    // out is sent now. This has to follow the change to Joined, or pushAccessToken() would return
    // at once.
    if (m_joinToken != m_client->accessToken())
        pushAccessToken(m_client->accessToken());
    report(ChannelStatus::Subscribed, QString());
}

// An unanswered join is retried with the same backoff as a refused one, but reported as TimedOut.
void RealtimeChannel::onJoinTimeout()
{
    if (m_state != State::Joining || !m_client)
        return;
    qCInfo(lcSupabase).noquote() << QStringLiteral("realtime channel %1 join timed out").arg(m_topic);
    if (m_client->isConnected())
        sendLeave(); // the server drops the unanswered join; a late answer names a ref we no longer wait for
    m_joinRef.clear();
    m_joinSent = false;
    m_state = State::Errored;
    scheduleRejoin();
    report(ChannelStatus::TimedOut, QString());
}

void RealtimeChannel::scheduleRejoin()
{
    if (!m_client)
        return;
    // The counter rises after use, so the first failure takes the first delay. An accepted join or
    // a new subscribe() starts it at zero again.
    m_rejoinTimer.start(m_client->backoff(m_rejoinTries++));
}

void RealtimeChannel::pushAccessToken(const QString &token)
{
    if (m_state != State::Joined || !m_client)
        return;
    // Keeps track of the token last sent for this join.
    m_joinToken = token;
    m_client->push(m_topic, QStringLiteral("access_token"), QJsonObject{{QStringLiteral("access_token"), token}},
                   m_client->nextRef(), m_joinRef);
}

void RealtimeChannel::report(ChannelStatus status, const QString &error)
{
    // A copy: the callback may destroy this channel.
    StatusCallback cb = m_statusCallback;
    if (cb)
        cb(status, error);
}

// Collects copies of the matching callbacks first and calls them afterwards, since a callback may
// add listeners or clear the list that the first loop walks.
void RealtimeChannel::dispatch(const QJsonObject &payload)
{
    const QJsonObject data = payload.value(QStringLiteral("data")).toObject();
    const QJsonArray ids = payload.value(QStringLiteral("ids")).toArray();
    const PostgresChange change = PostgresChange::fromJson(data);
    QList<ChangeCallback> due;
    for (const Binding &b : m_bindings) {
        bool hit = false;
        if (!ids.isEmpty()) {
            // The server's ids name listeners by their parameters; the event is checked here too,
            // as servers that match changes by table and filter alone send every listener's id.
            for (const QJsonValue &id : ids)
                hit = hit || (b.serverId >= 0 && id.toInteger(-2) == b.serverId);
            // A listener for UPDATE with id 7 is skipped when an INSERT arrives with ids [7]; a
            // listener for All with that id gets it.
            hit = hit && (b.event == PostgresChangeEvent::All || b.event == change.type);
        } else {
            // Without ids the change is matched by name: the schema must be equal, while the table
            // "*" accepts each table in that schema.
            hit = (b.event == PostgresChangeEvent::All || b.event == change.type) && b.schema == change.schema
                  && (b.table == change.table || b.table == QLatin1String("*"));
        }
        if (hit && b.callback)
            due.append(b.callback);
    }
    const QPointer<RealtimeChannel> self(this);
    // Kept to notice a callback that left and joined again, as a new join has another ref.
    const QString joinRef = m_joinRef;
    for (const ChangeCallback &cb : due) {
        cb(change);
        // A callback may leave, rejoin or destroy the channel: nothing more is delivered then.
        if (!self || m_state != State::Joined || m_joinRef != joinRef)
            return;
    }
}

// Leaves the channel object usable but inert: its owner may still hold it, and subscribe() then
// logs a warning and returns.
void RealtimeChannel::detachFromClient()
{
    m_joinTimer.stop();
    m_rejoinTimer.stop();
    m_state = State::Closed;
    m_joinRef.clear();
    m_joinSent = false;
    m_statusCallback = {};
    if (m_client)
        m_client->forget(this);
    m_client = nullptr;
}

// ---------------------------------------------------------------------------------------------
// RealtimeClient

RealtimeClient::RealtimeClient(SupabaseClient &client, RealtimeOptions options, QObject *parent)
    : QObject(parent), m_client(client), m_options(std::move(options))
{
    // The starting token comes from the last auth state or the anon key; a current session with a
    // token takes precedence. Later changes arrive through the signal connected below.
    m_token = tokenFrom(client.lastAuthState(), client.anonKey());
    if (const auto session = client.currentSession(); session && !session->accessToken.isEmpty())
        m_token = session->accessToken;
    connect(&client, &SupabaseClient::authStateChanged, this,
            [this](const AuthState &state) { onTokenChanged(tokenFrom(state, m_client.anonKey())); });
    m_reconnectTimer.setSingleShot(true);
    m_connectTimer.setSingleShot(true);
    m_idleTimer.setSingleShot(true);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &RealtimeClient::onHeartbeatTick);
    // The channels may have left during the delay, so the socket is opened only if one still wants
    // to join.
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        for (RealtimeChannel *c : std::as_const(m_channels))
            if (c->wantsJoin()) {
                openSocket();
                return;
            }
    });
    // An attempt that takes too long ends like a lost connection, which aborts the socket and
    // plans the next try.
    connect(&m_connectTimer, &QTimer::timeout, this,
            [this] { onSocketLost(QStringLiteral("the connection did not open in time")); });
    // The check happens when the timer fires, not when it was started, so a channel that
    // subscribed in between keeps the socket open.
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        for (RealtimeChannel *c : std::as_const(m_channels))
            if (c->wantsJoin())
                return;
        if (m_state != SocketState::Closed)
            qCInfo(lcSupabase).noquote() << QStringLiteral("realtime socket closed: no channel left");
        closeSocket();
        m_reconnectTries = 0;
    });
}

RealtimeClient::~RealtimeClient()
{
    // Channels belong to the callers and may outlive the client. Clearing their pointer keeps
    // their later calls and destructors from reaching a destroyed client.
    for (RealtimeChannel *c : std::as_const(m_channels)) {
        c->m_joinTimer.stop();
        c->m_rejoinTimer.stop();
        c->m_state = RealtimeChannel::State::Closed;
        c->m_joinRef.clear();
        c->m_statusCallback = {};
        c->m_client = nullptr;
    }
    m_channels.clear();
    closeSocket();
}

// The caller owns the channel and the client only lists it. The same name can be asked for twice;
// topicHeldBesides() then decides which of the two may join.
std::unique_ptr<RealtimeChannel> RealtimeClient::channel(const QString &name)
{
    std::unique_ptr<RealtimeChannel> c(new RealtimeChannel(this, name));
    m_channels.append(c.get());
    return c;
}

void RealtimeClient::removeChannel(RealtimeChannel *channel)
{
    // The list is searched before the pointer is followed, so a channel already removed or
    // destroyed is ignored.
    if (!channel || !m_channels.contains(channel))
        return;
    // Has to come before the detach, as sending the leave needs the channel's link to the client.
    channel->unsubscribe();
    channel->detachFromClient();
}

// One counter serves joins, leaves, token updates and heartbeats, so refs do not repeat between
// topics or after a reconnect.
QString RealtimeClient::nextRef()
{
    return QString::number(++m_ref);
}

void RealtimeClient::push(const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref,
                          const QString &joinRef)
{
    // Frames are dropped, not queued, while the socket is not open. Nothing is lost for joins,
    // because channels send a new one after each connect.
    if (m_state != SocketState::Open || !m_socket)
        return;
    QJsonObject message{{QStringLiteral("topic"), topic},
                        {QStringLiteral("event"), event},
                        {QStringLiteral("payload"), payload},
                        {QStringLiteral("ref"), ref}};
    if (!joinRef.isEmpty())
        message.insert(QStringLiteral("join_ref"), joinRef);
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void RealtimeClient::ensureConnected()
{
    m_idleTimer.stop();
    // While a reconnect is pending its delay is respected, so a new subscribe() does not cut the
    // backoff short.
    if (m_state == SocketState::Closed && !m_reconnectTimer.isActive())
        openSocket();
}

void RealtimeClient::whenTokenFresh(QObject *context, std::function<void()> then)
{
    m_client.whenAccessTokenFresh(context, std::move(then));
}

void RealtimeClient::openSocket(bool tokenAwaited)
{
    // The joins carry the access token: a stale one is refreshed before the socket opens.
    if (m_awaitingToken && !tokenAwaited)
        return;
    // The continuation passes true, which skips the expiry check. A token that is still stale by
    // then therefore cannot start another wait.
    m_awaitingToken = !tokenAwaited && m_client.accessTokenExpiresWithin();
    if (m_awaitingToken)
        return m_client.whenAccessTokenFresh(this, [this] { openSocket(true); });
    m_reconnectTimer.stop();
    QUrl url(m_client.url() + QStringLiteral("/realtime/v1/websocket"));
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("apikey"), m_client.anonKey());
    query.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    url.setQuery(query);

    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // The handlers below compare this copy with m_socket, so a late signal from a socket already
    // replaced is ignored. When one failure emits both error and disconnected, only the first has
    // an effect.
    QWebSocket *socket = m_socket;
    connect(socket, &QWebSocket::connected, this, &RealtimeClient::onConnected);
    connect(socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onTextMessage);
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == m_socket)
            onSocketLost(QStringLiteral("closed"));
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError) {
                if (socket == m_socket)
                    onSocketLost(socket->errorString());
            });
    m_state = SocketState::Connecting;
    m_pendingHeartbeat.clear();
    m_connectTimer.start(m_options.timeout);
    // The query holds the API key and is left out of the log.
    qCInfo(lcSupabase).noquote() << QStringLiteral("realtime connecting to %1").arg(url.toString(QUrl::RemoveQuery));
    socket->open(url);
}

void RealtimeClient::onConnected()
{
    m_connectTimer.stop();
    m_state = SocketState::Open;
    m_pendingHeartbeat.clear();
    m_heartbeatTimer.start(m_options.heartbeatInterval);
    qCInfo(lcSupabase).noquote() << QStringLiteral("realtime connected");
    // Joining can run callbacks that add or remove channels, drop the socket or delete the client.
    // Hence the copied list, the guard and the check that a channel is still listed.
    const QPointer<RealtimeClient> self(this);
    const QList<RealtimeChannel *> all = m_channels;
    for (RealtimeChannel *c : all) {
        if (!self || m_state != SocketState::Open)
            return;
        if (m_channels.contains(c))
            c->onSocketOpened();
    }
}

void RealtimeClient::onTextMessage(const QString &text)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    // Also false for text that does not parse and for a JSON array, so both are ignored here.
    if (!doc.isObject()) {
        qCWarning(lcSupabase).noquote() << QStringLiteral("realtime message is not JSON; ignored");
        return;
    }
    const QJsonObject m = doc.object();
    const QString topic = m.value(QStringLiteral("topic")).toString();
    const QString event = m.value(QStringLiteral("event")).toString();
    const QJsonObject payload = m.value(QStringLiteral("payload")).toObject();
    const QString ref = textOf(m.value(QStringLiteral("ref")));
    const QString joinRef = textOf(m.value(QStringLiteral("join_ref")));
    if (topic == kPhoenixTopic) {
        // Only the reply to the latest heartbeat clears the pending ref.
        if (event == QLatin1String("phx_reply") && !ref.isEmpty() && ref == m_pendingHeartbeat) {
            m_pendingHeartbeat.clear();
            connectionProvedSound();
        }
        return;
    }
    const QPointer<RealtimeClient> self(this);
    const QList<RealtimeChannel *> all = m_channels;
    for (RealtimeChannel *c : all) {
        if (!self)
            return;
        // A channel destroyed or removed by an earlier callback is no longer listed.
        if (m_channels.contains(c) && c->topic() == topic)
            c->onMessage(event, payload, ref, joinRef);
    }
}

void RealtimeClient::onSocketLost(const QString &why)
{
    // A second report of the same loss ends here, so channels are told once.
    if (m_state == SocketState::Closed)
        return;
    QWebSocket *socket = m_socket;
    // The client is put into Closed before channels hear of the loss, so a callback that
    // subscribes at once can open a new socket.
    m_socket = nullptr;
    m_state = SocketState::Closed;
    m_heartbeatTimer.stop();
    m_connectTimer.stop();
    m_pendingHeartbeat.clear();
    if (socket) {
        // Signals are cut first because abort() may emit disconnected at once. The deletion is
        // deferred because this can run inside one of the socket's own signals.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    qCInfo(lcSupabase).noquote() << QStringLiteral("realtime connection lost: %1").arg(why);
    const QPointer<RealtimeClient> self(this);
    const QList<RealtimeChannel *> all = m_channels;
    for (RealtimeChannel *c : all) {
        if (!self)
            return;
        if (m_channels.contains(c))
            c->onSocketLost();
    }
    if (!self || m_state != SocketState::Closed)
        return; // a callback opened a new socket already
    for (RealtimeChannel *c : std::as_const(m_channels))
        if (c->wantsJoin()) {
            scheduleReconnect();
            return;
        }
}

void RealtimeClient::onHeartbeatTick()
{
    if (m_state != SocketState::Open)
        return;
    // A ref still pending means the previous heartbeat had a whole interval without an answer.
    // With an interval of 30 s, one sent at 30 s is given up at 60 s. Nothing may follow the call,
    // as callbacks can delete this object.
    if (!m_pendingHeartbeat.isEmpty()) {
        onSocketLost(QStringLiteral("heartbeat not answered"));
        return;
    }
    m_pendingHeartbeat = nextRef();
    push(kPhoenixTopic, QStringLiteral("heartbeat"), QJsonObject{}, m_pendingHeartbeat, QString());
    // With every heartbeat a stale token is refreshed (whatever the session's own timer does); the
    // refresh hands the new token to every joined channel (onTokenChanged).
    if (m_client.accessTokenExpiresWithin())
        m_client.whenAccessTokenFresh(this, [] {});
}

std::chrono::milliseconds RealtimeClient::backoff(int tries) const
{
    if (m_options.reconnectDelays.isEmpty())
        return std::chrono::milliseconds(1000);
    // The last delay repeats: with 1, 2 and 5 s, tries 0, 1, 2 and 7 wait 1, 2, 5 and 5 s.
    return m_options.reconnectDelays.at(qBound(0, tries, int(m_options.reconnectDelays.size()) - 1));
}

void RealtimeClient::scheduleReconnect()
{
    const std::chrono::milliseconds delay = backoff(m_reconnectTries++);
    qCInfo(lcSupabase).noquote() << QStringLiteral("realtime reconnecting in %1 ms").arg(delay.count());
    m_reconnectTimer.start(delay);
}

// A deliberate close: unlike onSocketLost() it tells no channel and plans no reconnect. The
// signals are disconnected before close(), so the disconnected signal does not count as a loss.
void RealtimeClient::closeSocket()
{
    m_heartbeatTimer.stop();
    m_connectTimer.stop();
    m_reconnectTimer.stop();
    m_pendingHeartbeat.clear();
    m_state = SocketState::Closed;
    if (QWebSocket *socket = m_socket) {
        m_socket = nullptr;
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
}

// The zero delay lets the current handler finish first, so the socket is not closed in the middle
// of a callback, and leaving one channel and subscribing another in one go keeps it open.
void RealtimeClient::closeWhenIdle()
{
    m_idleTimer.start(0);
}

void RealtimeClient::forget(RealtimeChannel *channel)
{
    // Removed before the topic is freed, so that a waiting channel does not find this one still
    // holding it.
    m_channels.removeAll(channel);
    topicFreed(channel->topic());
    closeWhenIdle();
}

// With A at index 0 and B at index 2, both about to join, B finds A older and waits, while A finds
// nothing in its way. If B has already sent its join, A waits although it is older.
bool RealtimeClient::topicHeldBesides(const RealtimeChannel *channel) const
{
    const qsizetype at = m_channels.indexOf(const_cast<RealtimeChannel *>(channel));
    for (qsizetype i = 0; i < m_channels.size(); ++i) {
        const RealtimeChannel *other = m_channels.at(i);
        if (other == channel || other->topic() != channel->topic() || !other->wantsJoin() || other->m_waitingForTopic)
            continue;
        // The channel joined (or whose join is out) holds the topic; of those still to join, the
        // older one.
        if (other->m_state == RealtimeChannel::State::Joined || other->m_joinSent || i < at)
            return true;
    }
    return false;
}

// Wakes the channels waiting for the topic through their timers, not by a direct call. If several
// wait, the first to send its join takes the topic and the others go back to waiting.
void RealtimeClient::topicFreed(const QString &topic)
{
    for (RealtimeChannel *c : std::as_const(m_channels))
        if (c->m_waitingForTopic && c->topic() == topic && c->m_state == RealtimeChannel::State::Errored)
            c->m_rejoinTimer.start(0);
}

void RealtimeClient::onTokenChanged(const QString &token)
{
    if (token == m_token)
        return;
    m_token = token;
    int pushed = 0;
    // Channels not yet joined need no push: they read the new token when their join goes out, or
    // compare tokens when the reply comes.
    for (RealtimeChannel *c : std::as_const(m_channels)) {
        if (c->state() == RealtimeChannel::State::Joined) {
            c->pushAccessToken(token);
            ++pushed;
        }
    }
    if (pushed > 0)
        qCInfo(lcSupabase).noquote() << QStringLiteral("realtime access token updated on %1 channel(s)").arg(pushed);
}

// Defined here so the client's realtime part lives with it: one per client, made at first use.
RealtimeClient &SupabaseClient::realtime()
{
    // The instance is found as a direct child, not through a field. Having the SupabaseClient as
    // parent, it is deleted with it, so the reference must not be kept longer than that.
    if (auto *r = findChild<RealtimeClient *>(QString(), Qt::FindDirectChildrenOnly))
        return *r;
    return *new RealtimeClient(*this, RealtimeOptions{}, this);
}

} // namespace verta::supabase
