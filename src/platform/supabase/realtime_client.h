#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

class QWebSocket;

namespace verta::supabase {

class SupabaseClient;
class RealtimeClient;

// Which row changes a listener wants.
enum class PostgresChangeEvent { All, Insert, Update, Delete };
QString postgresChangeEventName(PostgresChangeEvent event); // "*", "INSERT", "UPDATE", "DELETE"

// One row change as the back end reports it.
struct PostgresChange {
    PostgresChangeEvent type = PostgresChangeEvent::Insert;
    QString schema;
    QString table;
    QJsonObject record; // the new row; empty for a delete
    // The old row as the table's replica identity gives it (for a delete, with row-level security:
    // the primary key columns only); empty for an insert.
    QJsonObject oldRecord;
    QString commitTimestampText;
    QDateTime commitTimestamp; // invalid when the back end gave none
    QJsonArray columns;

    static PostgresChange fromJson(const QJsonObject &data);
};

// What a subscription reports: joined, refused or failed, no answer in time, closed by the back end.
enum class ChannelStatus { Subscribed, ChannelError, TimedOut, Closed };
QString channelStatusName(ChannelStatus status); // "SUBSCRIBED", "CHANNEL_ERROR", "TIMED_OUT", "CLOSED"

struct RealtimeOptions {
    std::chrono::milliseconds heartbeatInterval{25000};
    // For the answer to a join or leave, and for the socket to open.
    std::chrono::milliseconds timeout{10000};
    // Wait before the n-th attempt to reopen a lost socket or to rejoin a refused channel; the last
    // one repeats.
    QList<std::chrono::milliseconds> reconnectDelays{std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
                                                     std::chrono::milliseconds(5000), std::chrono::milliseconds(10000)};
};

// One channel of the realtime service: a topic ("realtime:" + name) with its row-change listeners.
// The caller owns it. Callbacks run on the event loop; none runs after unsubscribe(), after the
// channel was removed from its client, or after its destruction (which leaves the topic).
// Closes, errors and replies name the join they belong to by its ref: those of an earlier join of
// the topic (the server closes a replaced join after it has answered the new one) are dropped, so
// leaving and joining again, or a rejoin, never ends the channel now joined.
// Deletes: with row-level security the service names a deleted row by its primary key alone (the
// old record holds the key columns only) and tries a listener's filter on that key, so a listener
// filtered on any other column hears no delete. A consumer that must see deletes adds, on the same
// channel, an unfiltered listener for them and matches the key against the rows it holds (or reads
// again):
//     channel->onPostgresChanges(PostgresChangeEvent::All, "public", "t", "owner_id=eq." + uid, onChange)
//         .onPostgresChanges(PostgresChangeEvent::Delete, "public", "t", QString(), onDeleted);
// (onDeleted sees every delete of the table: change.oldRecord.value("id") says which row went).
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(const PostgresChange &)>;
    using StatusCallback = std::function<void(ChannelStatus status, const QString &error)>;
    enum class State { Closed, Joining, Joined, Errored };

    ~RealtimeChannel() override;

    const QString &name() const { return m_name; }
    const QString &topic() const { return m_topic; }
    State state() const { return m_state; }

    // Adds a listener; `filter` is empty or "column=op.value" (eq, neq, lt, lte, gt, gte, in).
    // Listeners are sent with the join, so they are added before subscribe().
    RealtimeChannel &onPostgresChanges(PostgresChangeEvent event, const QString &schema, const QString &table,
                                       const QString &filter, ChangeCallback callback);

    // Joins the topic (opening the client's socket when needed). The callback hears every status:
    // SUBSCRIBED after each successful join, CHANNEL_ERROR when refused or when the socket is lost
    // (the channel then rejoins by itself), TIMED_OUT, CLOSED when the back end closes the channel.
    // One topic has one channel on the socket, as the server keeps one join per topic and closes
    // the one a second join replaces: while another channel of the client holds the topic (joined
    // or joining, or older and still to join) this one is not joined but hears CHANNEL_ERROR and
    // waits, joining as soon as that channel has left.
    // Every join and rejoin carries the client's access token, refreshed first when it is stale
    // (SupabaseClient::validAccessToken), as the socket's opening does.
    void subscribe(StatusCallback callback = {});
    // Leaves the topic; no callback runs afterwards. subscribe() may be called again.
    void unsubscribe();

private:
    friend class RealtimeClient;
    RealtimeChannel(RealtimeClient *client, QString name);

    struct Binding {
        PostgresChangeEvent event;
        QString schema;
        QString table;
        QString filter;
        ChangeCallback callback;
        qint64 serverId = -1;
    };

    void sendJoin();
    void pushJoin();
    void sendLeave();
    void onSocketOpened();
    void onSocketLost();
    void onMessage(const QString &event, const QJsonObject &payload, const QString &ref, const QString &joinRef);
    void onJoinReply(const QJsonObject &payload);
    void onJoinTimeout();
    void fail(ChannelStatus status, const QString &error);
    void scheduleRejoin();
    void pushAccessToken(const QString &token);
    void report(ChannelStatus status, const QString &error);
    void dispatch(const QJsonObject &payload);
    void detachFromClient();
    bool wantsJoin() const
    {
        return m_state == State::Joining || m_state == State::Joined || m_state == State::Errored;
    }

    QPointer<RealtimeClient> m_client;
    QString m_name;
    QString m_topic;
    State m_state = State::Closed;
    QList<Binding> m_bindings;
    StatusCallback m_statusCallback;
    QString m_joinRef;   // ref of the join in flight or accepted
    QString m_joinToken; // the token the last join carried
    bool m_joinSent = false;
    bool m_awaitingToken = false;   // the join goes out once a stale access token is refreshed
    bool m_waitingForTopic = false; // refused: another channel of the client holds the topic
    int m_rejoinTries = 0;
    QTimer m_joinTimer;
    QTimer m_rejoinTimer;
};

// The realtime half of the client: one Phoenix-channels socket per client, opened when the first
// channel subscribes and closed when none is left, with a heartbeat (each one refreshes a stale
// access token), access-token updates after every change of the sign-in, and reopening with
// back-off after the socket is lost (every channel that was joined or joining rejoins then).
class RealtimeClient : public QObject {
    Q_OBJECT
public:
    explicit RealtimeClient(SupabaseClient &client, RealtimeOptions options = {}, QObject *parent = nullptr);
    ~RealtimeClient() override;

    // Applies to the next socket opened and the next timers started.
    void setOptions(RealtimeOptions options) { m_options = std::move(options); }
    const RealtimeOptions &options() const { return m_options; }

    // A new channel on topic "realtime:" + name; the caller owns it.
    std::unique_ptr<RealtimeChannel> channel(const QString &name);
    // Leaves the channel and forgets it; the object stays the caller's but is inert.
    void removeChannel(RealtimeChannel *channel);
    QList<RealtimeChannel *> channels() const { return m_channels; }

    bool isConnected() const { return m_state == SocketState::Open; }
    // The token joins and updates carry: the session's access token, else the public key.
    QString accessToken() const { return m_token; }

private:
    friend class RealtimeChannel;
    enum class SocketState { Closed, Connecting, Open };

    QString nextRef();
    void push(const QString &topic, const QString &event, const QJsonObject &payload, const QString &ref,
              const QString &joinRef);
    void ensureConnected();
    // Calls `then` (within `context`'s life) once the access token is fresh (refreshed first when stale).
    void whenTokenFresh(QObject *context, std::function<void()> then);
    void openSocket(bool tokenAwaited = false);
    void onConnected();
    void onTextMessage(const QString &text);
    void onSocketLost(const QString &why);
    void onHeartbeatTick();
    void scheduleReconnect();
    void closeSocket();
    void closeWhenIdle();
    void connectionProvedSound() { m_reconnectTries = 0; }
    void forget(RealtimeChannel *channel);
    // Whether another channel holds `channel`'s topic: joined or joining, or older and still to join.
    bool topicHeldBesides(const RealtimeChannel *channel) const;
    // A channel left its topic: those waiting for it try at once.
    void topicFreed(const QString &topic);
    void onTokenChanged(const QString &token);
    std::chrono::milliseconds backoff(int tries) const;

    SupabaseClient &m_client;
    RealtimeOptions m_options;
    QList<RealtimeChannel *> m_channels;
    QWebSocket *m_socket = nullptr;
    SocketState m_state = SocketState::Closed;
    quint64 m_ref = 0;
    QString m_pendingHeartbeat;
    int m_reconnectTries = 0;
    bool m_awaitingToken = false; // the socket opens once a stale access token is refreshed
    QString m_token;
    QTimer m_heartbeatTimer;
    QTimer m_reconnectTimer;
    QTimer m_connectTimer;
    QTimer m_idleTimer;
};

} // namespace verta::supabase
