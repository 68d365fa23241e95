#pragma once

#include "change_feed.h"
#include "standin_module.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class QWebSocket;

namespace standin {

// One row filter of a realtime listener: "column=op.value" with op eq, neq, lt, lte, gt, gte or
// in ("in.(a,b,c)").
struct RealtimeFilter {
    QString column;
    QString op;
    QString value;      // the text after "op."
    QStringList values; // for "in": the listed values

    // None when the text is not a filter of that form.
    static std::optional<RealtimeFilter> parse(const QString &text);
    // False for a row without the column.
    bool matches(const QJsonObject &row) const;
};

// The hosted back end's realtime service at "/supabase/realtime/v1": Phoenix channels over the
// WebSocket at ".../websocket" (vsn 1.0.0, JSON objects, whose server frames carry no join_ref). It
// answers joins with the listeners it registered, each as the client gave it plus an id hashed from
// it (the same listener gets the same id on every join), heartbeats on topic "phoenix",
// access-token updates and leaves, and delivers every change published on the server's ChangeFeed
// to each joined channel with a matching listener (event, schema, table and filter on the new row),
// in the service's payload shape; an insert or an update only to a channel whose member (the user
// of its access token; none for the public key) may select the row by the table's RowPolicy. As with row-level security on, a delete's old record holds the
// primary key alone and a filter is tried on that, so a filter on another column hears no delete.
// The token of a join or an update must be the project's public key or a valid access token (else
// the join is refused, "InvalidJWTToken: Token has expired N seconds ago", "MalformedJWT: ..." or
// "JwtSignatureError: ...", and a joined channel is ended by a system message and phx_close, as it
// is when its token expires before the client has given it a newer one). A
// second join of a topic (also one whose leave is still under way) is answered first; then the
// join it replaces is closed (phx_close whose ref is that join's ref).
class RealtimeModule : public QObject, public Module {
    Q_OBJECT
public:
    struct Listener {
        qint64 id = 0;
        QString event; // "INSERT", "UPDATE", "DELETE" or "*"
        QString schema;
        QString table; // "*" when the client named none
        QString filter;
        QJsonObject params; // as the client sent it
    };
    struct JoinedChannel {
        QString topic;
        QString joinRef;
        QList<Listener> listeners;
        QString accessToken; // the last one the client gave (join or update)
    };

    RealtimeModule();
    ~RealtimeModule() override;

    QString mountPath() const override { return QStringLiteral("/supabase/realtime/v1"); }
    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;
    bool acceptWebSocket(QWebSocket *socket, const QStringList &segments) override;
    void reset() override;

    // Test hooks.
    // Every socket cut off at once, as a failing network would (no close frame).
    void dropAllSockets();
    int socketCount() const { return int(m_peers.size()); }
    // Channels joined on every open socket, in the order of the sockets and the joins.
    QList<JoinedChannel> joinedChannels() const;
    int heartbeatsReceived() const { return m_heartbeats; }
    // Every message received from clients, oldest first (tokens included: test use only).
    QList<QJsonObject> receivedMessages() const { return m_received; }
    // false: heartbeats are received but not answered.
    void setAnswerHeartbeats(bool on) { m_answerHeartbeats = on; }
    // false: joins are received but neither answered nor registered.
    void setAnswerJoins(bool on) { m_answerJoins = on; }
    // true: new sockets are closed right after the handshake.
    void setRefuseSockets(bool on) { m_refuseSockets = on; }
    // The channels joined on `topic` fail on the server (phx_error) or are closed by it (phx_close);
    // either way the server forgets them.
    void failChannels(const QString &topic) { endChannels(topic, QStringLiteral("phx_error")); }
    void closeChannels(const QString &topic) { endChannels(topic, QStringLiteral("phx_close")); }

private:
    struct Peer {
        QWebSocket *socket = nullptr;
        QList<JoinedChannel> channels;
        QList<JoinedChannel> leaving; // left, their phx_close not sent yet
    };

    void ensureFeed();
    void endChannels(const QString &topic, const QString &event);
    void sendEnd(QWebSocket *socket, const QString &topic, const QString &event, const QString &joinRef);
    void sendSystem(QWebSocket *socket, const QString &topic, const QString &extension, const QString &status,
                    const QString &message);
    void onText(QWebSocket *socket, const QString &text);
    void onChange(const RowChange &change);
    void finishLeave(QWebSocket *socket, const QString &topic, const QString &joinRef);
    void updateToken(Peer &peer, qsizetype index, const QString &token);
    void endChannel(Peer &peer, qsizetype index, const QString &why);
    void watchExpiry(QWebSocket *socket, const QString &topic, const QString &joinRef, const QString &token);
    void removePeer(QWebSocket *socket);
    Peer *peerOf(QWebSocket *socket);
    void send(QWebSocket *socket, const QJsonObject &message);
    void reply(QWebSocket *socket, const QString &topic, const QString &ref, const QString &status,
               const QJsonObject &response);
    void join(Peer &peer, const QString &topic, const QJsonObject &payload, const QString &ref, const QString &joinRef);

    QList<Peer> m_peers;
    QList<QJsonObject> m_received;
    int m_heartbeats = 0;
    bool m_feedConnected = false;
    bool m_answerHeartbeats = true;
    bool m_answerJoins = true;
    bool m_refuseSockets = false;
};

} // namespace standin
