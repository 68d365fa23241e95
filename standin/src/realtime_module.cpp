/*
 * Answers a small WebSocket channel protocol and forwards row changes to the channels that asked
 * for them. Each accepted socket becomes a peer; its text frames go through onText, which either
 * answers at once or hands over to join, updateToken or a deferred finishLeave. Changes arrive
 * separately from the server's feed in onChange, which tests each joined channel's listeners and
 * sends one frame per matching channel. Both paths share the peer list, so a channel is taken out
 * of it before its closing frame is sent. Deferred work holds no pointer into that list: it looks
 * the peer and the join up again by socket, topic and join ref.
 */
#include "realtime_module.h"

#include "stand_in_tokens.h"
#include "standin_server.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>
#include <chrono>

namespace standin {

namespace {

const QString kPhoenix = QStringLiteral("phoenix");

// Brings refs to one form, so that a client may send them as a number or a string: 3 and "3" both
// become "3" and compare equal later. Any other JSON type, or a missing field, gives an empty
// string, which the callers treat as no ref.
QString textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toInteger());
    return {};
}

// The reverse of textOf for outgoing frames: an empty ref is written as JSON null, not as an empty
// string.
QJsonValue refValue(const QString &ref)
{
    return ref.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ref);
}

// Why the service refuses the token a join or an update carries, in the words of the join's
// refusal (`reason`) and of the system message that ends a joined channel (`message`); none for
// the project's public key (signed out) or a user's valid access token.
struct JoinRefusal {
    QString reason;
    QString message;
};

// Used for joins, for token updates and when an expiry timer fires, so all three judge a token
// alike. An empty result means the token is accepted. The order matters: the key is compared first
// because it is accepted by equality alone, without being verified as an access token.
std::optional<JoinRefusal> tokenRefusal(const QString &token, const QString &apiKey)
{
    if (!apiKey.isEmpty() && token == apiKey)
        return std::nullopt;
    const QDateTime now = tokenClockNow();
    TokenRefusal why = TokenRefusal::None;
    if (verifyAccessToken(token, now, &why))
        return std::nullopt;
    if (why == TokenRefusal::Expired) {
        // Checked at the epoch, the token says when it expired.
        const auto claims = verifyAccessToken(token, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
        // With an expiry of 1000 and a clock at 1090 the message reads "Token has expired 90
        // seconds ago". If the second verification yields no claims, the count falls back to 0.
        const qint64 ago = claims ? now.toSecsSinceEpoch() - claims->exp : 0;
        const QString message = QStringLiteral("Token has expired %1 seconds ago").arg(ago);
        return JoinRefusal{QStringLiteral("InvalidJWTToken: ") + message, message};
    }
    if (why == TokenRefusal::BadSignature)
        return JoinRefusal{QStringLiteral("JwtSignatureError: Failed to validate JWT signature"),
                           QStringLiteral(":signature_error")};
    const QString message = QStringLiteral("The token provided is not a valid JWT");
    return JoinRefusal{QStringLiteral("MalformedJWT: ") + message, message};
}

// The id the service gives a listener: a hash of its parameters as the client sent them, in the
// 27-bit range of the service's term hash, so the same listener has the same id on every join.
qint64 listenerId(const QJsonObject &params)
{
    // QJsonObject holds its keys sorted, so the compact text, and with it the hash, does not
    // depend on the order in which the client wrote the fields.
    const QByteArray digest =
        QCryptographicHash::hash(QJsonDocument(params).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256);
    // The first four digest bytes are joined with the highest first. The cast to quint8 comes
    // before the widening because char may be signed, and a byte of 0x80 or more would otherwise
    // spread its sign over the upper bits.
    const quint32 word = (quint32(quint8(digest[0])) << 24) | (quint32(quint8(digest[1])) << 16)
                         | (quint32(quint8(digest[2])) << 8) | quint32(quint8(digest[3]));
    // The mask keeps the low 27 bits: 0xABCDEF12 becomes 0x3CDEF12.
    return qint64(word & 0x7ffffffu);
}

// What a delete says of its row under row-level security: the primary key columns only.
QJsonObject keyOnly(const QJsonObject &row, const QStringList &primaryKey)
{
    QJsonObject out;
    for (const QString &column : primaryKey)
        if (row.contains(column))
            out.insert(column, row.value(column));
    return out;
}

// Orders a row's field against the filter's text as -1, 0 or 1, with the JSON type of the field
// choosing the comparison. The number 5 against "10" gives -1, while the string "5" against "10"
// gives 1, because strings compare character by character. Text that cannot be read as the field's
// type gives no order at all, which is different from 0.
std::optional<int> compareValues(const QJsonValue &field, const QString &text)
{
    if (field.isDouble()) {
        bool ok = false;
        const double wanted = text.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        const double have = field.toDouble();
        return have < wanted ? -1 : (have > wanted ? 1 : 0);
    }
    if (field.isBool()) {
        if (text != QLatin1String("true") && text != QLatin1String("false"))
            return std::nullopt;
        const bool wanted = text == QLatin1String("true");
        // False sorts before true.
        return field.toBool() == wanted ? 0 : (field.toBool() ? 1 : -1);
    }
    if (field.isString())
        return QString::compare(field.toString(), text) < 0 ? -1 : (field.toString() == text ? 0 : 1);
    return std::nullopt; // null, missing, objects and arrays compare with nothing
}

// A null field equals only the text "null". For other fields an empty result from compareValues is
// not equal to 0, so values that cannot be compared count as unequal.
bool equalTo(const QJsonValue &field, const QString &text)
{
    if (field.isNull() || field.isUndefined())
        return text == QLatin1String("null");
    return compareValues(field, text) == 0;
}

// Splits the text between the parentheses of an "in" filter at its commas, except those inside
// double quotes: a,"b,c",d gives a, then b,c, then d. The quotes themselves are dropped, and
// inside them a backslash makes the next character literal, so a quote or a backslash can be part
// of a value. Empty input gives a list holding one empty string.
QStringList splitInList(const QString &inner)
{
    QStringList out;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char('\\') && quoted && i + 1 < inner.size()) {
            current += inner.at(++i);
        } else if (c == QLatin1Char(',') && !quoted) {
            out.append(current.trimmed());
            current.clear();
        } else {
            current += c;
        }
    }
    out.append(current.trimmed());
    return out;
}

// Infers a column type name from the value alone, as no table definition is at hand here. A number
// without a fraction, such as 3, is reported as int8 and 3.5 as float8; null ends up as text.
QString columnType(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return QStringLiteral("bool");
    case QJsonValue::Double:
        return v.toDouble() == double(v.toInteger()) ? QStringLiteral("int8") : QStringLiteral("float8");
    case QJsonValue::Array:
    case QJsonValue::Object: return QStringLiteral("jsonb");
    default: break;
    }
    return QStringLiteral("text");
}

} // namespace

// Cuts at the first '=' and then at the first '.' after it, so the value may hold both characters:
// "name=eq.a.b" gives column name, op eq and value a.b. An empty column or an empty operator is
// rejected by the <= 0 tests, whereas an empty value is accepted for every operator but "in".
std::optional<RealtimeFilter> RealtimeFilter::parse(const QString &text)
{
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return std::nullopt;
    RealtimeFilter f;
    f.column = text.left(eq);
    const QString rest = text.mid(eq + 1);
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return std::nullopt;
    f.op = rest.left(dot);
    f.value = rest.mid(dot + 1);
    static const QStringList ops{QStringLiteral("eq"),  QStringLiteral("neq"), QStringLiteral("lt"),
                                 QStringLiteral("lte"), QStringLiteral("gt"),  QStringLiteral("gte"),
                                 QStringLiteral("in")};
    if (!ops.contains(f.op))
        return std::nullopt;
    if (f.op == QLatin1String("in")) {
        if (!f.value.startsWith(QLatin1Char('(')) || !f.value.endsWith(QLatin1Char(')')))
            return std::nullopt;
        // Strips the outer parentheses: for "(1,2,3)", 7 characters long, it takes 5 characters
        // from position 1, which leaves 1,2,3.
        f.values = splitInList(f.value.mid(1, f.value.size() - 2));
    }
    return f;
}

// Expects a filter that came from parse: the last return takes whatever operator is left to be
// gte, and "in" reads the values that parse filled.
bool RealtimeFilter::matches(const QJsonObject &row) const
{
    if (!row.contains(column))
        return false; // the service passes no row that lacks the filter's column (a delete's key)
    const QJsonValue field = row.value(column);
    if (op == QLatin1String("eq"))
        return equalTo(field, value);
    if (op == QLatin1String("neq"))
        return !equalTo(field, value);
    if (op == QLatin1String("in")) {
        for (const QString &v : values)
            if (equalTo(field, v))
                return true;
        return false;
    }
    // The four range operators share one comparison and differ only in how they read its sign. A
    // field with no order against the text, such as null, matches none of them.
    const std::optional<int> order = compareValues(field, value);
    if (!order)
        return false;
    if (op == QLatin1String("lt"))
        return *order < 0;
    if (op == QLatin1String("lte"))
        return *order <= 0;
    if (op == QLatin1String("gt"))
        return *order > 0;
    return *order >= 0; // gte
}

RealtimeModule::RealtimeModule() = default;

// Each socket is disconnected from the module before it is deleted, so that no signal raised on
// the way can reach removePeer and change the list while this loop walks it.
RealtimeModule::~RealtimeModule()
{
    for (Peer &p : m_peers) {
        p.socket->disconnect(this);
        delete p.socket;
    }
    m_peers.clear();
}

std::optional<Answer> RealtimeModule::handle(const IncomingRequest &, const QStringList &)
{
    return std::nullopt; // the service is the WebSocket only
}

// Runs on every accepted socket but connects only once; a second connection would deliver each
// change twice. Connecting this late also means that the server is looked up when it is first
// needed, not in the constructor.
void RealtimeModule::ensureFeed()
{
    if (m_feedConnected || !server())
        return;
    m_feedConnected = true;
    connect(ChangeFeed::of(server()), &ChangeFeed::changed, this, &RealtimeModule::onChange);
}

// The path must be exactly one segment, "websocket". The module takes ownership of the socket, by
// parenting it, only once all checks have passed; on false the socket is left as it came.
bool RealtimeModule::acceptWebSocket(QWebSocket *socket, const QStringList &segments)
{
    if (segments != QStringList{QStringLiteral("websocket")} || m_refuseSockets)
        return false;
    const QUrlQuery query(socket->requestUrl());
    if (query.queryItemValue(QStringLiteral("apikey")).isEmpty())
        return false; // the service refuses a socket without the project's key
    ensureFeed();
    socket->setParent(this);
    m_peers.append(Peer{socket, {}});
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &text) { onText(socket, text); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { removePeer(socket); });
    return true;
}

// Restores the switches to their initial values and forgets sockets, messages and counts. The feed
// connection is kept, and so is its flag: clearing the flag would make the next socket connect the
// feed again.
void RealtimeModule::reset()
{
    dropAllSockets();
    m_received.clear();
    m_heartbeats = 0;
    m_answerHeartbeats = true;
    m_answerJoins = true;
    m_refuseSockets = false;
}

void RealtimeModule::dropAllSockets()
{
    // The list is emptied first, so pending timers and any call made during the loop find no
    // peers. Disconnecting before abort keeps the disconnected signal from calling removePeer on a
    // socket already dealt with here.
    const QList<Peer> peers = std::exchange(m_peers, {});
    for (const Peer &p : peers) {
        p.socket->disconnect(this);
        p.socket->abort();
        p.socket->deleteLater();
    }
}

// Channels that have been left but not yet closed are kept in a separate list and do not appear
// here.
QList<RealtimeModule::JoinedChannel> RealtimeModule::joinedChannels() const
{
    QList<JoinedChannel> out;
    for (const Peer &p : m_peers)
        out.append(p.channels);
    return out;
}

// The pointer leads into the peer list and holds only until that list changes, so callers look it
// up again on each turn instead of storing it. Null means that the socket is no longer served.
RealtimeModule::Peer *RealtimeModule::peerOf(QWebSocket *socket)
{
    for (Peer &p : m_peers)
        if (p.socket == socket)
            return &p;
    return nullptr;
}

void RealtimeModule::removePeer(QWebSocket *socket)
{
    for (qsizetype i = 0; i < m_peers.size(); ++i) {
        if (m_peers.at(i).socket == socket) {
            m_peers.removeAt(i);
            socket->disconnect(this);
            // This runs inside the socket's own disconnected signal, so the deletion has to wait
            // until control is back in the event loop.
            socket->deleteLater();
            return;
        }
    }
}

void RealtimeModule::sendEnd(QWebSocket *socket, const QString &topic, const QString &event, const QString &joinRef)
{
    // The service names the join that ended by its ref; frames of protocol 1.0.0 have no join_ref.
    send(socket, QJsonObject{{QStringLiteral("topic"), topic},
                             {QStringLiteral("event"), event},
                             {QStringLiteral("payload"), QJsonObject{}},
                             {QStringLiteral("ref"), refValue(joinRef)}});
}

// The offset 9 is the length of "realtime:", which join requires of every topic it accepts:
// "realtime:room" is reported as channel "room".
void RealtimeModule::sendSystem(QWebSocket *socket, const QString &topic, const QString &extension,
                                const QString &status, const QString &message)
{
    send(socket, QJsonObject{{QStringLiteral("topic"), topic},
                             {QStringLiteral("event"), QStringLiteral("system")},
                             {QStringLiteral("payload"), QJsonObject{{QStringLiteral("channel"), topic.mid(9)},
                                                                     {QStringLiteral("extension"), extension},
                                                                     {QStringLiteral("status"), status},
                                                                     {QStringLiteral("message"), message}}},
                             {QStringLiteral("ref"), QJsonValue::Null}});
}

// Ends the topic on every socket that has joined it. The walk goes backwards so that a removal
// does not shift entries still to be visited, and the join ref is copied first because the removal
// destroys the entry that holds it.
void RealtimeModule::endChannels(const QString &topic, const QString &event)
{
    for (Peer &p : m_peers) {
        for (qsizetype i = p.channels.size() - 1; i >= 0; --i) {
            if (p.channels.at(i).topic != topic)
                continue;
            const QString joinRef = p.channels.at(i).joinRef;
            p.channels.removeAt(i);
            sendEnd(p.socket, topic, event, joinRef);
        }
    }
}

void RealtimeModule::send(QWebSocket *socket, const QJsonObject &message)
{
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

// The client's own ref is sent back so that it can pair the answer with its request.
void RealtimeModule::reply(QWebSocket *socket, const QString &topic, const QString &ref, const QString &status,
                           const QJsonObject &response)
{
    send(socket, QJsonObject{{QStringLiteral("topic"), topic},
                             {QStringLiteral("event"), QStringLiteral("phx_reply")},
                             {QStringLiteral("payload"),
                              QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("response"), response}}},
                             {QStringLiteral("ref"), refValue(ref)}});
}

void RealtimeModule::onText(QWebSocket *socket, const QString &text)
{
    Peer *peer = peerOf(socket);
    if (!peer)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return; // the service ignores frames it cannot decode
    const QJsonObject m = doc.object();
    // Recorded before any switch or check is applied, so heartbeats and joins that are
    // deliberately left unanswered still show up among the received messages.
    m_received.append(m);
    const QString topic = m.value(QStringLiteral("topic")).toString();
    const QString event = m.value(QStringLiteral("event")).toString();
    const QJsonObject payload = m.value(QStringLiteral("payload")).toObject();
    const QString ref = textOf(m.value(QStringLiteral("ref")));
    const QString joinRef = textOf(m.value(QStringLiteral("join_ref")));

    // This topic belongs to the connection, not to a channel, and needs no join. Heartbeats are
    // counted even when answering is switched off; other events on the topic get no answer.
    if (topic == kPhoenix) {
        if (event == QLatin1String("heartbeat")) {
            ++m_heartbeats;
            if (m_answerHeartbeats)
                reply(socket, kPhoenix, ref, QStringLiteral("ok"), QJsonObject{});
        }
        return;
    }
    if (event == QLatin1String("phx_join")) {
        if (m_answerJoins)
            join(*peer, topic, payload, ref, joinRef);
        return;
    }
    // Only joined channels are searched. A topic whose leave is still under way therefore counts
    // as unmatched, and a second leave gets the error reply.
    qsizetype index = -1;
    for (qsizetype i = 0; i < peer->channels.size(); ++i)
        if (peer->channels.at(i).topic == topic)
            index = i;
    if (index < 0) {
        reply(socket, topic, ref, QStringLiteral("error"),
              QJsonObject{{QStringLiteral("reason"), QStringLiteral("unmatched topic")}});
        return;
    }
    const QString channelJoinRef = peer->channels.at(index).joinRef;
    // A message of an earlier join of the topic (a client that raced the close of a replaced
    // join) is ignored, as the server does: it must not reach the join that replaced it.
    if (!joinRef.isEmpty() && joinRef != channelJoinRef)
        return;
    if (event == QLatin1String("phx_leave")) {
        // The leave is answered at once; the channel's close follows when it has ended, on a later
        // turn, so a join of the topic right behind the leave is answered before that close.
        peer->leaving.append(peer->channels.takeAt(index));
        reply(socket, topic, ref, QStringLiteral("ok"), QJsonObject{});
        // The socket may be deleted before the timer fires; the guard then turns null and the
        // close is skipped.
        const QPointer<QWebSocket> guard(socket);
        QTimer::singleShot(0, this, [this, guard, topic, channelJoinRef] {
            if (guard)
                finishLeave(guard, topic, channelJoinRef);
        });
        return;
    }
    if (event == QLatin1String("access_token")) {
        updateToken(*peer, index, payload.value(QStringLiteral("access_token")).toString());
        return;
    }
    // Broadcast and presence are not part of what the stand-in speaks: acknowledged, not relayed.
    reply(socket, topic, ref, QStringLiteral("ok"), QJsonObject{});
}

// Searches by topic and join ref together, because a new join of the topic may have come in
// between. That join has then already taken the entry out and sent its close, so nothing is found
// here and the close goes out only once.
void RealtimeModule::finishLeave(QWebSocket *socket, const QString &topic, const QString &joinRef)
{
    Peer *peer = peerOf(socket);
    if (!peer)
        return;
    for (qsizetype i = 0; i < peer->leaving.size(); ++i) {
        if (peer->leaving.at(i).topic == topic && peer->leaving.at(i).joinRef == joinRef) {
            peer->leaving.removeAt(i);
            sendEnd(socket, topic, QStringLiteral("phx_close"), joinRef);
            return;
        }
    }
}

void RealtimeModule::updateToken(Peer &peer, qsizetype index, const QString &token)
{
    JoinedChannel &channel = peer.channels[index];
    // The service ignores the token it already has, none, and the project's publishable keys.
    if (token.isEmpty() || token == channel.accessToken || token.startsWith(QLatin1String("sb_")))
        return;
    QWebSocket *socket = peer.socket;
    const QString apiKey = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("apikey"));
    const std::optional<JoinRefusal> refusal = tokenRefusal(token, apiKey);
    if (!refusal) {
        channel.accessToken = token;
        // Each new token gets its own timer. The timer of the previous token keeps running, but
        // finds another token on the channel when it fires and does nothing.
        watchExpiry(socket, channel.topic, channel.joinRef, token);
        return;
    }
    endChannel(peer, index, refusal->message);
}

// Topic and join ref are copied before the removal, since the entry is gone afterwards. The system
// message goes first, so the client knows the reason when the close arrives.
void RealtimeModule::endChannel(Peer &peer, qsizetype index, const QString &why)
{
    const QString topic = peer.channels.at(index).topic;
    const QString joinRef = peer.channels.at(index).joinRef;
    peer.channels.removeAt(index);
    sendSystem(peer.socket, topic, QStringLiteral("system"), QStringLiteral("error"), why);
    sendEnd(peer.socket, topic, QStringLiteral("phx_close"), joinRef);
}

void RealtimeModule::watchExpiry(QWebSocket *socket, const QString &topic, const QString &joinRef, const QString &token)
{
    const std::optional<AccessTokenClaims> claims = verifyAccessToken(token);
    if (!claims)
        return; // the public key does not expire
    // The expiry is in seconds and the timer takes milliseconds: a token that expires 60 seconds
    // from now gives 60000. A token already past its expiry gives a negative number, which is
    // raised to 0 so that the timer fires on the next turn.
    const qint64 due = claims->exp * 1000 - tokenClockNow().toMSecsSinceEpoch();
    const QPointer<QWebSocket> guard(socket);
    // The lambda copies the topic, join ref and token rather than a reference to the channel,
    // because the lists may have changed by the time it runs. All three must still match for the
    // channel to be ended.
    QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(due, 0)), this, [this, guard, topic, joinRef, token] {
        Peer *peer = guard ? peerOf(guard) : nullptr;
        if (!peer)
            return;
        for (qsizetype i = 0; i < peer->channels.size(); ++i) {
            const JoinedChannel &c = peer->channels.at(i);
            if (c.topic != topic || c.joinRef != joinRef || c.accessToken != token)
                continue; // left, replaced, or given a newer token meanwhile
            const QString apiKey = QUrlQuery(guard->requestUrl()).queryItemValue(QStringLiteral("apikey"));
            // The token is judged again when the timer fires, so the number of seconds in the
            // message is counted from that moment.
            if (const std::optional<JoinRefusal> refusal = tokenRefusal(token, apiKey))
                endChannel(*peer, i, refusal->message);
            return;
        }
    });
}

// Every check comes before the first change of state: a refused join leaves an earlier join of the
// same topic untouched, and a single bad listener refuses the whole join.
void RealtimeModule::join(Peer &peer, const QString &topic, const QJsonObject &payload, const QString &ref,
                          const QString &joinRef)
{
    QWebSocket *socket = peer.socket;
    auto refuse = [&](const QString &reason) {
        reply(socket, topic, ref, QStringLiteral("error"), QJsonObject{{QStringLiteral("reason"), reason}});
    };
    // At least one character must follow the nine of "realtime:", so "realtime:" alone is refused
    // and "realtime:a" passes.
    if (!topic.startsWith(QLatin1String("realtime:")) || topic.size() <= 9) {
        refuse(QStringLiteral("TopicNameRequired: You must provide a topic name"));
        return;
    }
    const QString token = payload.value(QStringLiteral("access_token")).toString();
    const QString apiKey = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("apikey"));
    if (const std::optional<JoinRefusal> refusal = tokenRefusal(token, apiKey)) {
        refuse(refusal->reason);
        return;
    }
    // Without a join_ref the join's own ref takes its place. This value identifies the join from
    // here on: in stale message checks, in timers and in the closing frame.
    JoinedChannel joined{topic, joinRef.isEmpty() ? ref : joinRef, {}, token};
    const QJsonArray wanted =
        payload.value(QStringLiteral("config")).toObject().value(QStringLiteral("postgres_changes")).toArray();
    static const QStringList events{QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"),
                                    QStringLiteral("*")};
    for (const QJsonValue &v : wanted) {
        // An entry that is not an object becomes an empty one and is refused below for its missing
        // event.
        const QJsonObject w = v.toObject();
        Listener l;
        l.params = w;
        l.event = w.value(QStringLiteral("event")).toString();
        l.schema = w.value(QStringLiteral("schema")).toString();
        l.table = w.value(QStringLiteral("table")).toString();
        l.filter = w.value(QStringLiteral("filter")).toString();
        if (!events.contains(l.event) || l.schema.isEmpty()) {
            refuse(QStringLiteral("Invalid postgres_changes listener: event and schema are required"));
            return;
        }
        if (!l.filter.isEmpty() && !RealtimeFilter::parse(l.filter)) {
            refuse(QStringLiteral("Invalid filter: ") + l.filter);
            return;
        }
        // The default is applied to the listener only, not to the stored parameters, so the id and
        // the answer still reflect what the client sent.
        if (l.table.isEmpty())
            l.table = QStringLiteral("*");
        l.id = listenerId(w);
        joined.listeners.append(l);
    }
    // A second join of the topic replaces the first (joined, or left and not yet closed): the new
    // join is answered, then the one it replaces is closed.
    QStringList replaced;
    // Taking entries out of the leaving list as well cancels their pending close, which is sent
    // further down instead. Left joins are gathered before the current one, so their closes go out
    // first.
    for (QList<JoinedChannel> *list : {&peer.leaving, &peer.channels}) {
        for (qsizetype i = list->size() - 1; i >= 0; --i) {
            if (list->at(i).topic != topic)
                continue;
            replaced.append(list->at(i).joinRef);
            list->removeAt(i);
        }
    }
    // The answer lists the listeners in the order of the request, each with its id. Later changes
    // name only these ids, so this is where the client learns which listener an id belongs to.
    QJsonArray registered;
    for (const Listener &l : joined.listeners) {
        QJsonObject r = l.params;
        r.insert(QStringLiteral("id"), l.id);
        registered.append(r);
    }
    peer.channels.append(joined);
    watchExpiry(socket, topic, joined.joinRef, token);
    reply(socket, topic, ref, QStringLiteral("ok"), QJsonObject{{QStringLiteral("postgres_changes"), registered}});
    for (const QString &oldRef : std::as_const(replaced))
        sendEnd(socket, topic, QStringLiteral("phx_close"), oldRef);
    // This confirmation follows the reply and any closes, and is sent only if the join asked for
    // row changes.
    if (!joined.listeners.isEmpty())
        sendSystem(socket, topic, QStringLiteral("postgres_changes"), QStringLiteral("ok"),
                   QStringLiteral("Subscribed to PostgreSQL"));
}

// Builds the payload once, since it is the same for all receivers, then decides for each channel
// whether to send it and with which listener ids.
void RealtimeModule::onChange(const RowChange &change)
{
    const bool deleted = change.type == QLatin1String("DELETE");
    const QJsonObject oldRecord = deleted ? keyOnly(change.oldRecord, change.primaryKey) : change.oldRecord;
    // Filters are tried on this row: the new record, or for a delete the key columns of the old
    // one. With primary key id, a delete can match "id=eq.5" but not "name=eq.a".
    const QJsonObject &row = deleted ? oldRecord : change.record;
    QJsonArray columns;
    // Column names and types come from the new record, or from the full old record when there is
    // no new one. For a delete the column list can thus name more columns than the reduced old
    // record holds.
    const QJsonObject &shape = change.record.isEmpty() ? change.oldRecord : change.record;
    for (auto it = shape.begin(); it != shape.end(); ++it)
        columns.append(
            QJsonObject{{QStringLiteral("name"), it.key()}, {QStringLiteral("type"), columnType(it.value())}});
    const QString commit = change.commitTimestamp.isEmpty()
                               ? QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)
                               : change.commitTimestamp;
    const QJsonObject data{{QStringLiteral("type"), change.type},     {QStringLiteral("schema"), change.schema},
                           {QStringLiteral("table"), change.table},   {QStringLiteral("record"), change.record},
                           {QStringLiteral("old_record"), oldRecord}, {QStringLiteral("commit_timestamp"), commit},
                           {QStringLiteral("columns"), columns},      {QStringLiteral("errors"), QJsonValue::Null}};
    // Sending never changes the peer list synchronously; a copy still keeps this loop safe.
    const QList<Peer> peers = m_peers;
    for (const Peer &p : peers) {
        for (const JoinedChannel &c : p.channels) {
            // As the service checks a subscriber's row-level security before it sends an insert or
            // an update: only a member who may select the row hears of it. A delete names the row
            // by its key alone and is not checked.
            if (!deleted && change.visibleTo) {
                // The token is verified anew for each change. When it yields no claims, as with
                // the public key, the row check is asked about an empty user id. Without a check
                // function the row goes to every matching channel.
                const std::optional<AccessTokenClaims> claims = verifyAccessToken(c.accessToken);
                if (!change.visibleTo(claims ? claims->sub : QString()))
                    continue;
            }
            // All matching listeners of a channel are collected into one frame: an insert that
            // meets both a "*" and an "INSERT" listener is sent once with two ids. The client can
            // then hand the change to each of them.
            QJsonArray ids;
            for (const Listener &l : c.listeners) {
                if (l.event != QLatin1String("*") && l.event != change.type)
                    continue;
                if (l.schema != change.schema || (l.table != QLatin1String("*") && l.table != change.table))
                    continue;
                if (!l.filter.isEmpty()) {
                    // Listeners keep their filter as text, so it is parsed again for each change;
                    // join accepted only filters that parse.
                    const std::optional<RealtimeFilter> f = RealtimeFilter::parse(l.filter);
                    if (!f || !f->matches(row))
                        continue;
                }
                ids.append(l.id);
            }
            if (ids.isEmpty())
                continue;
            send(p.socket, QJsonObject{{QStringLiteral("topic"), c.topic},
                                       {QStringLiteral("event"), QStringLiteral("postgres_changes")},
                                       {QStringLiteral("payload"),
                                        QJsonObject{{QStringLiteral("data"), data}, {QStringLiteral("ids"), ids}}},
                                       {QStringLiteral("ref"), QJsonValue::Null}});
        }
    }
}

} // namespace standin
