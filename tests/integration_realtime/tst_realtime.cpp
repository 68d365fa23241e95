#include <QtTest>

#include "await_task.h"
#include "change_feed.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/supabase_client.h"
#include "realtime_module.h"
#include "rest_module.h"
#include "stand_in_tokens.h"
#include "standin_server.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>
#include <QWebSocket>

using namespace verta;
using namespace verta::supabase;
using namespace std::chrono_literals;
using verta::testing::await;

namespace {

// Plays two parts: it is the `apikey` of the socket's URL, and the access token of a join while
// nobody is signed in.
const QString kAnonKey = QStringLiteral("test-anon-key");

// What one channel's callbacks saw.
struct Seen {
    // In order of arrival. When several listeners of a channel share one record, a change matching
    // two of them appears twice.
    QList<PostgresChange> changes;
    QList<ChannelStatus> statuses;
    // recordStatus() appends here with each status, also when the text is empty, so an index means
    // the same event in both lists.
    QStringList errors;

    // A running total that never goes down. Waiting for Subscribed to reach 2 therefore means
    // "joined once more", not "joined now".
    int count(ChannelStatus s) const { return int(statuses.count(s)); }
    QStringList tables() const
    {
        QStringList out;
        for (const PostgresChange &c : changes)
            out.append(c.table);
        return out;
    }
};

// The callback holds its own shared pointer, so the record stays valid however long the client
// keeps the callback, even past the channel's end.
RealtimeChannel::ChangeCallback recordChange(const std::shared_ptr<Seen> &seen)
{
    return [seen](const PostgresChange &c) { seen->changes.append(c); };
}

// Shares ownership of the record in the same way, and stores status and error together to keep the
// two lists aligned.
RealtimeChannel::StatusCallback recordStatus(const std::shared_ptr<Seen> &seen)
{
    return [seen](ChannelStatus s, const QString &error) {
        seen->statuses.append(s);
        seen->errors.append(error);
    };
}

// The user the member tokens are issued for. The row rule of the "notes" test compares a row's
// owner with it.
const QString kMemberId = QStringLiteral("0b6f3c1e-7a52-4d0e-9a41-1c2d3e4f5a6b");

// An access token of the stand-in's sign-in, valid for `ttl` (negative: expired that long ago).
QString memberToken(std::chrono::seconds ttl = 3600s, const QString &sessionId = {})
{
    // Passing different session ids lets a test get two distinguishable tokens for the same member
    // and lifetime.
    return standin::issueAccessToken(kMemberId, QStringLiteral("member@example.org"), ttl, sessionId);
}

// A well-formed token signed with a key other than the stand-in's.
QString foreignToken()
{
    // The signing key is one setting shared by everything in the process, so the current one is
    // kept to be put back.
    const QByteArray ours = standin::tokenSecret();
    standin::setTokenSecret(QByteArrayLiteral("some other project's secret"));
    const QString token = memberToken();
    // Must run before returning: tokens issued later would otherwise be signed with the other key,
    // and the valid ones could not be told from this one.
    standin::setTokenSecret(ours);
    return token;
}

Session sessionWithToken(const QString &token)
{
    Session s;
    s.accessToken = token;
    s.refreshToken = QStringLiteral("refresh-token");
    // An hour ahead whatever the token itself says, so a session carrying an expired or malformed
    // token still looks current to the client and the token gets as far as the server.
    s.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
    s.user.id = kMemberId;
    s.user.email = QStringLiteral("member@example.org");
    return s;
}

// Lets a row be written inline as name and value pairs. A name given twice keeps its last value,
// as insert() replaces.
QJsonObject row(std::initializer_list<QPair<QString, QJsonValue>> fields)
{
    QJsonObject o;
    for (const auto &f : fields)
        o.insert(f.first, f.second);
    return o;
}

} // namespace

// Realtime channels of our client against the stand-in's realtime service on loopback: joins
// with row filters, delivery, heartbeat, token updates, the lost socket and leaving.
class TstRealtime : public QObject {
    Q_OBJECT

    std::unique_ptr<standin::StandinServer> m_server;
    // Not owned: it points into m_server, is looked up again by each init() and must not be used
    // once the server has been reset.
    standin::RealtimeModule *m_rt = nullptr;
    // Declared after the server, so that the client is destroyed first even without cleanup().
    std::unique_ptr<SupabaseClient> m_client;

    // Needs a live client. The "client-gone" stage resets m_client and has to make a new one
    // before calling this again.
    RealtimeClient &realtime() { return m_client->realtime(); }

    // Puts the change into the feed without touching any table, so the row need not exist. For a
    // delete, pass an empty record and the full old row.
    void publish(const QString &table, const QString &type, const QJsonObject &record,
                 const QJsonObject &oldRecord = {})
    {
        standin::RowChange c;
        c.table = table;
        c.type = type;
        c.record = record;
        c.oldRecord = oldRecord;
        // A fixed time with milliseconds, so a test can check that the fraction survives the
        // client's parsing.
        c.commitTimestamp = QStringLiteral("2026-12-15T09:30:00.250Z");
        standin::ChangeFeed::of(m_server.get())->publish(c);
    }

    // Counts upgrade requests, not open sockets: refused attempts are included and closed sockets
    // stay counted. For the sockets open now, tests ask socketCount().
    int socketsOpened() const
    {
        return int(m_server->requests("GET", QStringLiteral("/supabase/realtime/v1/websocket")).size());
    }

    // Frames of all the channels and sockets together, oldest first; a test that needs one
    // channel's frames has to look at the topic.
    QList<QJsonObject> received(const QString &event) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &m : m_rt->receivedMessages())
            if (m.value(QStringLiteral("event")).toString() == event)
                out.append(m);
        return out;
    }

    // A channel with one listener on the "sentinel" table: changes published there after others
    // arrive after them on the same socket, so a missing delivery can be told from a late one.
    std::unique_ptr<RealtimeChannel> sentinel(const std::shared_ptr<Seen> &seen)
    {
        // The caller has to keep the returned pointer, as destroying a channel leaves its topic,
        // and has to wait for Subscribed before publishing anything it relies on.
        auto ch = realtime().channel(QStringLiteral("sentinel"));
        ch->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("sentinel"),
                              QString(), recordChange(seen));
        ch->subscribe(recordStatus(seen));
        return ch;
    }

private Q_SLOTS:
    // A new server and client for each test and each data row, so counts of joins, sockets and
    // heartbeats start from zero.
    void init()
    {
        m_server = std::make_unique<standin::StandinServer>();
        QVERIFY(m_server->listen() > 0);
        // The cast gives null if another kind of module sits at that path, which the next check
        // turns into a failure here instead of a crash later.
        m_rt = dynamic_cast<standin::RealtimeModule *>(m_server->moduleAt(QStringLiteral("/supabase/realtime/v1")));
        QVERIFY(m_rt);
        // The session is kept in memory only, so a sign-in by one test cannot be found by the next
        // client.
        m_client = std::make_unique<SupabaseClient>(m_server->supabaseUrl(), kAnonKey, ClientOptions{},
                                                    std::make_shared<MemorySessionStorage>());
        RealtimeOptions o;
        // Longer than the tests run, so no heartbeat mixes with the frames they count. The
        // heartbeat test sets its own short interval.
        o.heartbeatInterval = 30s;
        o.timeout = 3s;
        // Short steps let a second attempt happen well within the five seconds a QTRY check waits.
        o.reconnectDelays = {100ms, 200ms, 400ms};
        realtime().setOptions(o);
    }

    // The client goes first, so its sockets close from its own side and no lost connection sets
    // off a reconnect during teardown.
    void cleanup()
    {
        m_client.reset();
        m_server.reset();
    }

    void filtersDecideDelivery_data()
    {
        // The listened event is passed as an int and cast back in the test, which avoids
        // registering the enum as a metatype.
        QTest::addColumn<int>("listen");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QJsonObject>("oldRecord");
        QTest::addColumn<bool>("delivered");

        const int ins = int(PostgresChangeEvent::Insert), upd = int(PostgresChangeEvent::Update),
                  del = int(PostgresChangeEvent::Delete), all = int(PostgresChangeEvent::All);
        // The two rows differ in each column the filters use: channel c1 against c2, 3 seats
        // against 10, "accepted" against "missed".
        const QJsonObject c1 = row({{"id", "m1"}, {"channel_id", "c1"}, {"seats", 3}, {"state", "accepted"}});
        const QJsonObject c2 = row({{"id", "m2"}, {"channel_id", "c2"}, {"seats", 10}, {"state", "missed"}});
        const QString t = QStringLiteral("chat_messages");

        QTest::newRow("insert, eq matches")
            << ins << "channel_id=eq.c1" << t << "INSERT" << c1 << QJsonObject() << true;
        QTest::newRow("insert, eq differs")
            << ins << "channel_id=eq.c1" << t << "INSERT" << c2 << QJsonObject() << false;
        QTest::newRow("insert, no filter") << ins << "" << t << "INSERT" << c2 << QJsonObject() << true;
        // The row itself would pass, as there is no filter; the kind of event alone keeps it from
        // an insert listener.
        QTest::newRow("insert listener, update") << ins << "" << t << "UPDATE" << c1 << c1 << false;
        QTest::newRow("other table") << ins << ""
                                     << "voice_calls"
                                     << "INSERT" << c1 << QJsonObject() << false;
        // For an update the filter looks at the new row only. This row moves from c2 to c1 and is
        // delivered; the next one moves the other way and is not.
        QTest::newRow("update, new row matches") << upd << "channel_id=eq.c1" << t << "UPDATE" << c1 << c2 << true;
        QTest::newRow("update, only old row matches")
            << upd << "channel_id=eq.c1" << t << "UPDATE" << c2 << c1 << false;
        // A delete names its row by the primary key alone, and a filter is tried on that key.
        QTest::newRow("all events, delete") << all << "" << t << "DELETE" << QJsonObject() << c1 << true;
        QTest::newRow("delete, filter on the key") << del << "id=eq.m1" << t << "DELETE" << QJsonObject() << c1 << true;
        QTest::newRow("delete, key differs") << del << "id=eq.m1" << t << "DELETE" << QJsonObject() << c2 << false;
        QTest::newRow("delete, filter on another column")
            << del << "channel_id=eq.c1" << t << "DELETE" << QJsonObject() << c1 << false;
        QTest::newRow("all events filtered, delete")
            << all << "channel_id=eq.c1" << t << "DELETE" << QJsonObject() << c1 << false;
        // The key-only row of a delete has no channel_id. A missing column does not count as "not
        // equal to c2", so even `neq` fails.
        QTest::newRow("neq on another column, delete")
            << all << "channel_id=neq.c2" << t << "DELETE" << QJsonObject() << c1 << false;
        QTest::newRow("neq") << ins << "channel_id=neq.c1" << t << "INSERT" << c2 << QJsonObject() << true;
        QTest::newRow("neq, equal") << ins << "channel_id=neq.c1" << t << "INSERT" << c1 << QJsonObject() << false;
        // 10 < 5 as text but not as a number.
        QTest::newRow("lt numeric") << ins << "seats=lt.5" << t << "INSERT" << c2 << QJsonObject() << false;
        // 3 < 5 is delivered, the counterpart of the 10 above, which shows that the operator does
        // not refuse everything.
        QTest::newRow("lt numeric, less") << ins << "seats=lt.5" << t << "INSERT" << c1 << QJsonObject() << true;
        QTest::newRow("lte, equal") << ins << "seats=lte.3" << t << "INSERT" << c1 << QJsonObject() << true;
        // 10 > 9 holds for numbers only; compared as text, "10" sorts before "9" and the row would
        // be dropped.
        QTest::newRow("gt") << ins << "seats=gt.9" << t << "INSERT" << c2 << QJsonObject() << true;
        QTest::newRow("gte, below") << ins << "seats=gte.4" << t << "INSERT" << c1 << QJsonObject() << false;
        // The bracketed list is split at its commas, and the column has to equal one of the parts:
        // "accepted" is the second.
        QTest::newRow("in, listed") << ins << "state=in.(ringing,accepted)" << t << "INSERT" << c1 << QJsonObject()
                                    << true;
        QTest::newRow("in, not listed") << ins << "state=in.(ringing,accepted)" << t << "INSERT" << c2 << QJsonObject()
                                        << false;
        // If the filter were decoded like a URL query, the plus would turn into a space and this
        // equal address would no longer match.
        QTest::newRow("eq, plus and at kept") << ins << "email=eq.a+b@example.org" << t << "INSERT"
                                              << row({{"email", "a+b@example.org"}}) << QJsonObject() << true;
    }

    void filtersDecideDelivery()
    {
        QFETCH(int, listen);
        QFETCH(QString, filter);
        QFETCH(QString, table);
        QFETCH(QString, type);
        QFETCH(QJsonObject, record);
        QFETCH(QJsonObject, oldRecord);
        QFETCH(bool, delivered);

        auto seen = std::make_shared<Seen>();
        auto ch = realtime().channel(QStringLiteral("chat:c1"));
        ch->onPostgresChanges(PostgresChangeEvent(listen), QStringLiteral("public"), QStringLiteral("chat_messages"),
                              filter, recordChange(seen));
        // The sentinel listener sits on the same channel, so both changes take the same path and
        // arrive in the order they were published.
        ch->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("sentinel"),
                              QString(), recordChange(seen));
        ch->subscribe(recordStatus(seen));
        // The server sends changes only to joined channels, so publishing before this point could
        // lose them and make a "not delivered" row pass for the wrong reason.
        QTRY_COMPARE(seen->count(ChannelStatus::Subscribed), 1);
        QCOMPARE(ch->state(), RealtimeChannel::State::Joined);

        publish(table, type, record, oldRecord);
        publish(QStringLiteral("sentinel"), QStringLiteral("INSERT"), row({{"id", "s"}}));
        QTRY_VERIFY(seen->tables().contains(QStringLiteral("sentinel")));

        // Exact lists are compared, so a change delivered twice fails the test as surely as a
        // missing one.
        const QStringList expected =
            delivered ? QStringList{table, QStringLiteral("sentinel")} : QStringList{QStringLiteral("sentinel")};
        QCOMPARE(seen->tables(), expected);
        if (delivered) {
            const PostgresChange &c = seen->changes.first();
            QCOMPARE(postgresChangeEventName(c.type), type);
            QCOMPARE(c.schema, QStringLiteral("public"));
            QCOMPARE(c.record, record);
            // The old row of a delete shrinks to its key: c1 with its four fields comes back as
            // {"id": "m1"}. For an update it arrives whole, and for an insert it is empty.
            QCOMPARE(c.oldRecord, type == QLatin1String("DELETE") ? row({{"id", oldRecord.value("id")}}) : oldRecord);
            // The published text ends in .250Z, so the result must be in UTC and keep its 250
            // milliseconds.
            QCOMPARE(c.commitTimestamp, QDateTime(QDate(2026, 12, 15), QTime(9, 30, 0, 250), Qt::UTC));
            QVERIFY(!c.columns.isEmpty());
        }
        QCOMPARE(seen->count(ChannelStatus::ChannelError), 0);
    }

    // The join names the topic, the listeners and the token; the server's ids come back.
    void joinCarriesListenersAndToken()
    {
        auto seen = std::make_shared<Seen>();
        auto ch = realtime().channel(QStringLiteral("voice-incoming:u1"));
        // onPostgresChanges() returns the channel, so listeners can be chained. All of them have
        // to be added before subscribe() to travel in the join.
        ch->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("voice_calls"),
                              QStringLiteral("callee_id=eq.u1"), recordChange(seen))
            .onPostgresChanges(PostgresChangeEvent::Update, QStringLiteral("public"), QStringLiteral("voice_calls"),
                               QStringLiteral("callee_id=eq.u1"), recordChange(seen));
        ch->subscribe(recordStatus(seen));
        QTRY_COMPARE(seen->count(ChannelStatus::Subscribed), 1);

        const QList<QJsonObject> joins = received(QStringLiteral("phx_join"));
        // One join carries both listeners; a second listener does not mean a second join.
        QCOMPARE(joins.size(), 1);
        const QJsonObject join = joins.first();
        // The client puts "realtime:" before the name the channel was made with.
        QCOMPARE(join.value("topic").toString(), QStringLiteral("realtime:voice-incoming:u1"));
        // A join opens its own reference, so both fields are equal. Later frames of the channel
        // repeat it as join_ref.
        QCOMPARE(join.value("join_ref").toString(), join.value("ref").toString());
        const QJsonObject payload = join.value("payload").toObject();
        QCOMPARE(payload.value("access_token").toString(), kAnonKey); // signed out: the public key
        // The order in the payload is the order of registration, which is why index 1 must be the
        // update listener.
        const QJsonArray listeners = payload.value("config").toObject().value("postgres_changes").toArray();
        QCOMPARE(listeners.size(), 2);
        QCOMPARE(listeners.at(1).toObject().value("event").toString(), QStringLiteral("UPDATE"));
        QCOMPARE(listeners.at(1).toObject().value("filter").toString(), QStringLiteral("callee_id=eq.u1"));

        const auto joined = m_rt->joinedChannels();
        QCOMPARE(joined.size(), 1);
        QCOMPARE(joined.first().listeners.size(), 2);

        // Both listeners hear their own kind once.
        publish(QStringLiteral("voice_calls"), QStringLiteral("INSERT"), row({{"id", "k1"}, {"callee_id", "u1"}}));
        publish(QStringLiteral("voice_calls"), QStringLiteral("UPDATE"), row({{"id", "k1"}, {"callee_id", "u1"}}),
                row({{"id", "k1"}, {"callee_id", "u1"}}));
        // Each change matches one listener of the two, so two changes in total mean that neither
        // was heard twice.
        QTRY_COMPARE(seen->changes.size(), 2);
        QCOMPARE(seen->changes.at(0).type, PostgresChangeEvent::Insert);
        QCOMPARE(seen->changes.at(1).type, PostgresChangeEvent::Update);

        QCOMPARE(m_rt->socketCount(), 1);
        const QList<standin::RecordedRequest> upgrades =
            m_server->requests("GET", QStringLiteral("/supabase/realtime/v1/websocket"));
        QCOMPARE(upgrades.size(), 1);
        // The key and the protocol version are checked on the upgrade request itself, since they
        // belong to the socket and not to a channel.
        QUrlQuery query(upgrades.first().rawQuery);
        QCOMPARE(query.queryItemValue("apikey"), kAnonKey);
        QCOMPARE(query.queryItemValue("vsn"), QStringLiteral("1.0.0"));
    }

    void twoChannelsShareOneSocket()
    {
        auto a = std::make_shared<Seen>();
        auto b = std::make_shared<Seen>();
        auto chA = realtime().channel(QStringLiteral("chat:c1"));
        chA->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("chat_messages"),
                               QStringLiteral("channel_id=eq.c1"), recordChange(a));
        auto chB = realtime().channel(QStringLiteral("hub-chat-messages:u1"));
        chB->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("chat_messages"),
                               QString(), recordChange(b));
        // Both subscribe before the event loop has opened any connection; the second must wait for
        // the socket the first has asked for, not open its own.
        chA->subscribe(recordStatus(a));
        chB->subscribe(recordStatus(b));
        QTRY_COMPARE(a->count(ChannelStatus::Subscribed), 1);
        QTRY_COMPARE(b->count(ChannelStatus::Subscribed), 1);
        QCOMPARE(socketsOpened(), 1);
        QCOMPARE(m_rt->joinedChannels().size(), 2);

        // This row is in c2, so only the unfiltered channel hears it. The next is in c1 and
        // reaches both, giving two changes for `b` and one for `a`.
        publish(QStringLiteral("chat_messages"), QStringLiteral("INSERT"), row({{"id", "m1"}, {"channel_id", "c2"}}));
        publish(QStringLiteral("chat_messages"), QStringLiteral("INSERT"), row({{"id", "m2"}, {"channel_id", "c1"}}));
        QTRY_COMPARE(b->changes.size(), 2);
        QTRY_COMPARE(a->changes.size(), 1);
        QCOMPARE(a->changes.first().record.value("id").toString(), QStringLiteral("m2"));

        // Joins carry distinct refs, each channel its own.
        const QList<QJsonObject> joins = received(QStringLiteral("phx_join"));
        QCOMPARE(joins.size(), 2);
        // Answers are matched by ref on the shared socket, so equal refs would let one channel
        // take the other's reply.
        QVERIFY(joins.at(0).value("ref").toString() != joins.at(1).value("ref").toString());
    }

    void joinRefusedReportsChannelError()
    {
        auto seen = std::make_shared<Seen>();
        auto ch = realtime().channel(QStringLiteral("bad"));
        // `like` is not an operator the service accepts in a filter, so the refusal comes from the
        // server's answer to the join and not from the client.
        ch->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("chat_messages"),
                              QStringLiteral("channel_id=like.c%"), recordChange(seen));
        ch->subscribe(recordStatus(seen));
        QTRY_COMPARE(seen->count(ChannelStatus::ChannelError), 1);
        // The server's reason must reach the status callback, as it is the only hint the caller
        // gets.
        QVERIFY2(seen->errors.first().contains(QStringLiteral("Invalid filter")), qPrintable(seen->errors.first()));
        QCOMPARE(seen->count(ChannelStatus::Subscribed), 0);
        // It tries again after the back-off and is refused again.
        QTRY_COMPARE(seen->count(ChannelStatus::ChannelError), 2);
        // Neither attempt may leave a half-joined channel behind on the server.
        QVERIFY(m_rt->joinedChannels().isEmpty());
    }

    void heartbeatKeepsSocketAndMissedReplyReconnects()
    {
        // Starts from the options in force, because setOptions() replaces the whole set; a fresh
        // object would lose the short reconnect delays.
        RealtimeOptions o = realtime().options();
        o.heartbeatInterval = 100ms;
        realtime().setOptions(o);

        auto seen = std::make_shared<Seen>();
        auto ch = realtime().channel(QStringLiteral("hb"));
        // No change on table "t" is published until the end, so through the heartbeat phase the
        // connection is kept by heartbeats alone.
        ch->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), QStringLiteral("t"), QString(),
                              recordChange(seen));
        ch->subscribe(recordStatus(seen));
        QTRY_COMPARE(seen->count(ChannelStatus::Subscribed), 1);
        // Four heartbeats at 100 ms mean some 400 ms of quiet. The socket count after it shows
        // that answered ones cause no reconnect.
        QTRY_VERIFY(m_rt->heartbeatsReceived() >= 4);
        QCOMPARE(socketsOpened(), 1);
        for (const QJsonObject &hb : received(QStringLiteral("heartbeat")))
            QCOMPARE(hb.value("topic").toString(), QStringLiteral("phoenix"));

        // An unanswered heartbeat counts as a lost socket: the client reconnects and rejoins.
        m_rt->setAnswerHeartbeats(false);
        QTRY_COMPARE(seen->count(ChannelStatus::ChannelError), 1);
        // Switched back on before the new socket has its own heartbeats to send; otherwise that
        // one would be given up as well and the count could pass 2.
        m_rt->setAnswerHeartbeats(true);
        QTRY_COMPARE(seen->count(ChannelStatus::Subscribed), 2);
        QCOMPARE(socketsOpened(), 2);
        // Two sockets were opened but one remains: the silent one was really closed and not left
        // beside its successor.
        QCOMPARE(m_rt->socketCount(), 1);

        // Shows that the listeners were registered again by the rejoin, without a new call from
        // the test.
        publish(QStringLiteral("t"), QStringLiteral("INSERT"), row({{"id", 1}}));
        QTRY_COMPARE(seen->changes.size(), 1);
    }

    void accessTokenFollowsTheSession()
    {
        // Created before the tokens are first used, so that the check at the end covers the
        // sign-in and the join as well.
        testing::LogCapture logs;
        const QString one = memberToken(3600s, QStringLiteral("one"));
        const QString two = memberToken(3600s, QStringLiteral("two"));
        // The session comes before the subscription, so the join itself carries the token and no
        // separate update is needed for it.
        await(m_client->setSession(sessionWithToken(one), AuthChangeEvent::SignedIn));

        auto seen = std::make_shared<Seen>();
        auto ch = realtime().channel(QStringLiteral("hub-meeting-seats:u1"));
        ch->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), QStringLiteral("meeting_seats"),
                              QStringLiteral("assigned_user_id=eq.u1"), recordChange(seen));
        ch->subscribe(recordStatus(seen));
        QTRY_COMPARE(seen->count(ChannelStatus::Subscribed), 1);
        QCOMPARE(m_rt->joinedChannels().first().accessToken, one);
        // Kept to show that the later update belongs to this same join and that the channel was
        // not joined anew.
        const QString joinRef = m_rt->joinedChannels().first().joinRef;

        await(m_client->setSession(sessionWithToken(two), AuthChangeEvent::TokenRefreshed));
        QTRY_COMPARE(m_rt->joinedChannels().first().accessToken, two);
        const QList<QJsonObject> updates = received(QStringLiteral("access_token"));
        // One channel is joined, so one update is sent. It names the topic and the join it is for.
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates.first().value("topic").toString(), QStringLiteral("realtime:hub-meeting-seats:u1"));
        QCOMPARE(updates.first().value("join_ref").toString(), joinRef);

        // The same token again sends nothing; signing out hands back the public key.
        await(m_client->setSession(sessionWithToken(two), AuthChangeEvent::UserUpdated));
        await(m_client->setSession(std::nullopt, AuthChangeEvent::SignedOut));
        QTRY_COMPARE(m_rt->joinedChannels().first().accessToken, kAnonKey);
        // Two in total: the change to the second token and the return to the public key. The
        // repeated token in between has added none.
        QCOMPARE(received(QStringLiteral("access_token")).size(), 2);

        // Still joined, still delivering.
        publish(QStringLiteral("meeting_seats"), QStringLiteral("UPDATE"), row({{"assigned_user_id", "u1"}}),
                row({{"assigned_user_id", "u1"}}));
        QTRY_COMPARE(seen->changes.size(), 1);
        // Neither the members' tokens nor the public key may show up in the log, whatever the
        // client chose to write.
        for (const QString &line : logs.lines()) {
            QVERIFY2(!line.contains(one) && !line.contains(two), qPrintable(line));
            QVERIFY2(!line.contains(kAnonKey), qPrintable(line));
        }
    }

    void droppedSocketRejoinsWithBackoff()
    {
        auto seen = std::make_shared<Seen>();
        auto a = realtime().channel(QStringLiteral("chat:c1"));
        a->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("chat_messages"),
                             QStringLiteral("channel_id=eq.c1"), recordChange(seen));
        a->subscribe(recordStatus(seen));
        auto other = std::make_shared<Seen>();
        auto b = sentinel(other);
        QTRY_COMPARE(seen->count(ChannelStatus::Subscribed), 1);
        QTRY_COMPARE(other->count(ChannelStatus::Subscribed), 1);

        // Longer steps than init() sets, so that the growth of the waits stands out clearly from
        // scheduling noise.
        RealtimeOptions o = realtime().options();
        o.reconnectDelays = {150ms, 300ms, 600ms};
        realtime().setOptions(o);
        // Has to come before the drop. With sockets still accepted, the first retry would succeed
        // and there would be no later waits to measure.
        m_rt->setRefuseSockets(true);
        const QDateTime droppedAt = QDateTime::currentDateTimeUtc();
        m_rt->dropAllSockets();
        QTRY_VERIFY(seen->count(ChannelStatus::ChannelError) >= 1);
        QCOMPARE(a->state(), RealtimeChannel::State::Errored);
        // Four requests are the original connection and three refused retries. The waits alone add
        // up to 150 + 300 + 600 = 1050 ms, hence the generous limit.
        QTRY_VERIFY_WITH_TIMEOUT(socketsOpened() >= 4, 10000);

        // Each attempt waits longer than the one before (coarse timers may fire up to 5% early).
        const QList<standin::RecordedRequest> upgrades =
            m_server->requests("GET", QStringLiteral("/supabase/realtime/v1/websocket"));
        QList<qint64> gaps;
        // The first wait runs from the drop and not from the original connection, which may be
        // much older.
        QDateTime previous = droppedAt;
        // Index 0 is the connection made before the drop, so the retries are 1 to 3.
        for (qsizetype i = 1; i < 4; ++i) {
            gaps.append(previous.msecsTo(upgrades.at(i).receivedAt));
            previous = upgrades.at(i).receivedAt;
        }
        // The limits are 90% of 150, 300 and 600 ms. A timer 5% early gives 142.5 ms for the
        // first, still above 135. There is no upper limit, since a busy machine may only add
        // delay.
        QVERIFY2(gaps.at(0) >= 135 && gaps.at(1) >= 270 && gaps.at(2) >= 540,
                 qPrintable(QStringLiteral("gaps %1 %2 %3").arg(gaps.at(0)).arg(gaps.at(1)).arg(gaps.at(2))));

        m_rt->setRefuseSockets(false);
        // Allows more than the default time, because the next attempt comes only after the wait
        // that is already running.
        QTRY_COMPARE_WITH_TIMEOUT(seen->count(ChannelStatus::Subscribed), 2, 10000);
        // The second channel rejoins too: both were on the lost socket, and one reconnect has to
        // serve them both.
        QTRY_COMPARE(other->count(ChannelStatus::Subscribed), 2);
        QCOMPARE(a->state(), RealtimeChannel::State::Joined);
        QCOMPARE(m_rt->joinedChannels().size(), 2);

        publish(QStringLiteral("chat_messages"), QStringLiteral("INSERT"), row({{"id", "m9"}, {"channel_id", "c1"}}));
        QTRY_COMPARE(seen->changes.size(), 1);
    }

    void leaveEndsCallbacks()
    {
        auto seen = std::make_shared<Seen>();
        auto ch = realtime().channel(QStringLiteral("chat:c1"));
        // Listens on the sentinel's own table, so one published change would reach both channels
        // if the first were still joined.
        ch->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("sentinel"),
                              QString(), recordChange(seen));
        ch->subscribe(recordStatus(seen));
        auto other = std::make_shared<Seen>();
        auto keeper = sentinel(other);
        QTRY_COMPARE(seen->count(ChannelStatus::Subscribed), 1);
        QTRY_COMPARE(other->count(ChannelStatus::Subscribed), 1);

        ch->unsubscribe();
        // The local state changes at once, before the server has heard of it; the server's side is
        // waited for separately below.
        QCOMPARE(ch->state(), RealtimeChannel::State::Closed);
        QTRY_COMPARE(m_rt->joinedChannels().size(), 1);
        QCOMPARE(received(QStringLiteral("phx_leave")).size(), 1);

        publish(QStringLiteral("sentinel"), QStringLiteral("INSERT"), row({{"id", 1}}));
        // The change has been delivered to the channel that stayed, so the empty list below means
        // "not sent here" and not "not yet".
        QTRY_COMPARE(other->changes.size(), 1);
        QVERIFY(seen->changes.isEmpty());
        QCOMPARE(seen->statuses.size(), 1); // no CLOSED after our own leave

        // Removing the last channel from the client closes the socket.
        realtime().removeChannel(keeper.get());
        QVERIFY(!realtime().channels().contains(keeper.get()));
        QTRY_COMPARE(m_rt->socketCount(), 0);
        // A removed channel no longer belongs to the client. Subscribing it again must have no
        // effect and must not open a socket.
        keeper->subscribe(recordStatus(other));
        QCOMPARE(keeper->state(), RealtimeChannel::State::Closed);
    }

    // Changes already on their way when a callback leaves are not delivered.
    void leaveInsideCallback()
    {
        auto seen = std::make_shared<Seen>();
        auto ch = realtime().channel(QStringLiteral("chat:c1"));
        // A plain pointer for the lambda to capture, as the channel is owned by `ch`, which lives
        // until the end of the test.
        RealtimeChannel *raw = ch.get();
        // Leaves while the client is in the middle of handing out this very change, so both the
        // rest of the listeners and the queued changes have to be dropped.
        auto leaveOnFirst = [seen, raw](const PostgresChange &c) {
            seen->changes.append(c);
            raw->unsubscribe();
        };
        // Both listeners match the insert. The leaving one is registered first, so the second
        // shows whether the delivery stops after it.
        ch->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("t"), QString(),
                              leaveOnFirst)
            .onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), QStringLiteral("t"), QString(),
                               recordChange(seen));
        ch->subscribe(recordStatus(seen));
        QTRY_COMPARE(seen->count(ChannelStatus::Subscribed), 1);
        auto other = std::make_shared<Seen>();
        auto keeper = sentinel(other);
        QTRY_COMPARE(other->count(ChannelStatus::Subscribed), 1);

        // Two changes are published back to back, so the second is already on its way when the
        // first makes the channel leave.
        publish(QStringLiteral("t"), QStringLiteral("INSERT"), row({{"id", 1}}));
        publish(QStringLiteral("t"), QStringLiteral("INSERT"), row({{"id", 2}}));
        publish(QStringLiteral("sentinel"), QStringLiteral("INSERT"), row({{"id", 3}}));
        QTRY_COMPARE(other->changes.size(), 1);
        // One entry rules out two things: the second listener hearing id 1, and either listener
        // hearing id 2.
        QCOMPARE(seen->changes.size(), 1);
        QCOMPARE(seen->changes.first().record.value("id").toInt(), 1);
    }

    void destructionIsSafeAtEveryStage_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("before the socket opens") << "connecting";
        QTest::newRow("join unanswered") << "joining";
        QTest::newRow("inside its status callback") << "status-callback";
        QTest::newRow("inside its change callback") << "change-callback";
        QTest::newRow("after the client is gone") << "client-gone";
    }

    // Destroys a channel at the named stage, then joins the same topic again to show that the
    // client and the server are still in order and that the old callbacks stay quiet.
    void destructionIsSafeAtEveryStage()
    {
        QFETCH(QString, stage);
        auto seen = std::make_shared<Seen>();
        // The channel sits in a shared box, so a callback can empty the box and thereby destroy
        // the channel that is calling it.
        auto holder = std::make_shared<std::unique_ptr<RealtimeChannel>>(realtime().channel(QStringLiteral("chat:c1")));
        // Valid only until the box is emptied; used for the set-up below and not afterwards.
        RealtimeChannel &ch = **holder;
        const bool inChange = stage == QLatin1String("change-callback");
        const bool inStatus = stage == QLatin1String("status-callback");
        // The callbacks hold the box weakly. A shared pointer would close a ring of box, channel,
        // callback and box, and the channel would never be freed.
        std::weak_ptr<std::unique_ptr<RealtimeChannel>> weak = holder;
        ch.onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), QStringLiteral("t"), QString(),
                             [seen, weak, inChange](const PostgresChange &c) {
                                 seen->changes.append(c);
                                 // reset() may destroy the lambda that is running, so it is the
                                 // last step and nothing captured is used after it.
                                 if (auto h = weak.lock(); h && inChange)
                                     h->reset();
                             })
            .onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), QStringLiteral("t"), QString(),
                               recordChange(seen));
        ch.subscribe([seen, weak, inStatus](ChannelStatus s, const QString &) {
            seen->statuses.append(s);
            if (auto h = weak.lock(); h && inStatus)
                h->reset();
        });

        // No event loop has run since subscribe(), so the socket cannot have opened yet.
        if (stage == QLatin1String("connecting")) {
            holder->reset();
        } else if (stage == QLatin1String("joining")) {
            // Still early enough to affect this join, because the join is sent only when the event
            // loop runs.
            m_rt->setAnswerJoins(false);
            QTRY_COMPARE(received(QStringLiteral("phx_join")).size(), 1);
            holder->reset();
            // The client has to send a leave even though the join was never answered, as the
            // server may have accepted it already.
            QTRY_COMPARE(received(QStringLiteral("phx_leave")).size(), 1);
            m_rt->setAnswerJoins(true);
        } else if (stage == QLatin1String("status-callback")) {
            // The box empties when the first status arrives and its callback resets it.
            QTRY_VERIFY(!*holder);
        } else if (stage == QLatin1String("change-callback")) {
            QTRY_COMPARE(seen->count(ChannelStatus::Subscribed), 1);
            publish(QStringLiteral("t"), QStringLiteral("INSERT"), row({{"id", 1}}));
            QTRY_VERIFY(!*holder);
            QCOMPARE(seen->changes.size(), 1); // the second listener never ran
            QTRY_VERIFY(m_rt->joinedChannels().isEmpty());
        } else if (stage == QLatin1String("client-gone")) {
            QTRY_COMPARE(seen->count(ChannelStatus::Subscribed), 1);
            // The channel outlives its client here. The calls that follow must find no client and
            // do nothing before the channel itself is destroyed.
            m_client.reset();
            (*holder)->unsubscribe();
            (*holder)->subscribe();
            holder->reset();
        }
        QVERIFY(!*holder);

        // Whatever happened, a new channel on the same topic joins and delivers.
        if (!m_client)
            m_client = std::make_unique<SupabaseClient>(m_server->supabaseUrl(), kAnonKey, ClientOptions{},
                                                        std::make_shared<MemorySessionStorage>());
        // What the old callbacks have seen so far. The totals must stay the same while the new
        // channel joins and receives.
        const int before = int(seen->statuses.size());
        const int changesBefore = int(seen->changes.size());
        auto fresh = std::make_shared<Seen>();
        // The same topic on purpose: a leftover of the destroyed channel would hold it and keep
        // this one from joining.
        auto again = realtime().channel(QStringLiteral("chat:c1"));
        again->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("t"), QString(),
                                 recordChange(fresh));
        again->subscribe(recordStatus(fresh));
        QTRY_COMPARE(fresh->count(ChannelStatus::Subscribed), 1);
        publish(QStringLiteral("t"), QStringLiteral("INSERT"), row({{"id", 2}}));
        QTRY_COMPARE(fresh->changes.size(), 1);
        QCOMPARE(seen->statuses.size(), before);
        QCOMPARE(seen->changes.size(), changesBefore);
        // Only the new channel is joined, so the old one has left the server too and not just the
        // client.
        QCOMPARE(m_rt->joinedChannels().size(), 1);
    }

    void unansweredJoinTimesOutThenRejoins()
    {
        // The join's answer is awaited for 300 ms instead of three seconds, so the test does not
        // have to sit through the usual wait.
        RealtimeOptions o = realtime().options();
        o.timeout = 300ms;
        realtime().setOptions(o);
        // Set before subscribing, so the very first join goes unanswered.
        m_rt->setAnswerJoins(false);
        auto seen = std::make_shared<Seen>();
        auto ch = realtime().channel(QStringLiteral("slow"));
        ch->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("t"), QString(),
                              recordChange(seen));
        ch->subscribe(recordStatus(seen));
        QTRY_COMPARE(seen->count(ChannelStatus::TimedOut), 1);
        // Errored and not Closed: the channel still means to join, and it retries without another
        // subscribe().
        QCOMPARE(ch->state(), RealtimeChannel::State::Errored);
        m_rt->setAnswerJoins(true);
        QTRY_COMPARE(seen->count(ChannelStatus::Subscribed), 1);
        // A join without an answer is the channel's trouble and not the socket's, so the retry
        // uses the connection already open.
        QCOMPARE(socketsOpened(), 1);
        publish(QStringLiteral("t"), QStringLiteral("INSERT"), row({{"id", 1}}));
        QTRY_COMPARE(seen->changes.size(), 1);
    }

    // A channel failing on the server rejoins by itself; one the server closes stays closed.
    void serverFailureRejoinsAndServerCloseEnds()
    {
        // One record follows the channel through both endings, so the totals tell them apart:
        // ChannelError then Subscribed again, and later Closed with nothing after it.
        auto seen = std::make_shared<Seen>();
        auto ch = realtime().channel(QStringLiteral("chat:c1"));
        ch->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("t"), QString(),
                              recordChange(seen));
        ch->subscribe(recordStatus(seen));
        QTRY_COMPARE(seen->count(ChannelStatus::Subscribed), 1);

        // The server knows channels by their full topic, with the "realtime:" the client adds to
        // the name.
        m_rt->failChannels(QStringLiteral("realtime:chat:c1"));
        QTRY_COMPARE(seen->count(ChannelStatus::ChannelError), 1);
        QTRY_COMPARE(seen->count(ChannelStatus::Subscribed), 2);
        // Only the channel failed, so it rejoins over the same socket.
        QCOMPARE(socketsOpened(), 1);
        publish(QStringLiteral("t"), QStringLiteral("INSERT"), row({{"id", 1}}));
        QTRY_COMPARE(seen->changes.size(), 1);

        m_rt->closeChannels(QStringLiteral("realtime:chat:c1"));
        QTRY_COMPARE(seen->count(ChannelStatus::Closed), 1);
        QCOMPARE(ch->state(), RealtimeChannel::State::Closed);
        QTRY_COMPARE(m_rt->socketCount(), 0); // nothing left to keep the socket for
        // The first join and the one after the failure. A third would mean that the client had
        // tried to rejoin a channel the server closed.
        QCOMPARE(received(QStringLiteral("phx_join")).size(), 2);
    }

    // Leaving and joining again at once: the server answers the new join, then closes the old
    // one (its ref). The channel joined now stays joined and delivers.
    void rejoinOutlivesTheCloseOfTheJoinItReplaced()
    {
        auto seen = std::make_shared<Seen>();
        auto ch = realtime().channel(QStringLiteral("hub-meeting-seats:u1"));
        ch->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), QStringLiteral("t"), QString(),
                              recordChange(seen));
        ch->subscribe(recordStatus(seen));
        QTRY_COMPARE(seen->count(ChannelStatus::Subscribed), 1);
        // The round number is also the expected total: the first subscription counted 1, so the
        // rounds end at 2 and 3. Going twice also covers a rejoin of a rejoin.
        for (int round = 2; round <= 3; ++round) {
            // Nothing runs between leaving and subscribing, so the close of the old join can only
            // arrive when the new one is already under way.
            ch->unsubscribe();
            ch->subscribe(recordStatus(seen));
            QTRY_COMPARE(seen->count(ChannelStatus::Subscribed), round);
        }
        // Its join is answered on the same socket after the rounds, which gives late closes of the
        // old joins time to arrive before the checks.
        auto other = std::make_shared<Seen>();
        auto keeper = sentinel(other);
        QTRY_COMPARE(other->count(ChannelStatus::Subscribed), 1);
        publish(QStringLiteral("t"), QStringLiteral("INSERT"), row({{"id", 1}}));
        publish(QStringLiteral("sentinel"), QStringLiteral("INSERT"), row({{"id", 2}}));
        QTRY_COMPARE(other->changes.size(), 1);
        QCOMPARE(seen->changes.size(), 1);
        // No Closed at all: leaving by oneself reports none, and the closes of the replaced joins
        // carry refs the channel no longer uses.
        QCOMPARE(seen->count(ChannelStatus::Closed), 0);
        QCOMPARE(ch->state(), RealtimeChannel::State::Joined);
        QCOMPARE(m_rt->joinedChannels().size(), 2);
    }

    // Two channel objects on one topic: the server keeps one join per topic and closes the one a
    // second join replaces, so the client joins one only. The channel holding the topic (joined,
    // or older when both wait for the socket) keeps it and its changes; the other hears
    // CHANNEL_ERROR, is not joined, and joins once the first has gone.
    void oneTopicHasOneChannelOnASocket_data()
    {
        QTest::addColumn<bool>("firstJoinedBefore");
        // With true, the first channel already holds the topic; with false, both are waiting and
        // the older one has to win.
        QTest::newRow("second made after the first joined") << true;
        QTest::newRow("both subscribe before the socket opens") << false;
    }
    void oneTopicHasOneChannelOnASocket()
    {
        QFETCH(bool, firstJoinedBefore);
        auto first = std::make_shared<Seen>();
        auto second = std::make_shared<Seen>();
        auto a = realtime().channel(QStringLiteral("chat:c1"));
        a->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("t"), QString(),
                             recordChange(first));
        a->subscribe(recordStatus(first));
        if (firstJoinedBefore)
            QTRY_COMPARE(first->count(ChannelStatus::Subscribed), 1);
        auto b = realtime().channel(QStringLiteral("chat:c1"));
        b->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("t"), QString(),
                             recordChange(second));
        b->subscribe(recordStatus(second));
        // The error comes from the client, which holds the second join back; the count of joins
        // below confirms that none was sent.
        QTRY_COMPARE(second->count(ChannelStatus::ChannelError), 1);
        // Waits here for the row where the first had not joined yet, and is met at once in the
        // other.
        QTRY_COMPARE(first->count(ChannelStatus::Subscribed), 1);
        // The message names the full topic, so a caller can see which one is taken.
        QVERIFY(second->errors.first().contains(QStringLiteral("realtime:chat:c1")));

        auto other = std::make_shared<Seen>();
        auto keeper = sentinel(other);
        QTRY_COMPARE(other->count(ChannelStatus::Subscribed), 1);
        publish(QStringLiteral("t"), QStringLiteral("INSERT"), row({{"id", 1}}));
        publish(QStringLiteral("sentinel"), QStringLiteral("INSERT"), row({{"id", 2}}));
        QTRY_COMPARE(other->changes.size(), 1);
        // One delivery to the holder and none to the other channel: the change is neither doubled
        // nor shared.
        QCOMPARE(first->changes.size(), 1);
        QCOMPARE(first->count(ChannelStatus::Closed), 0);
        QCOMPARE(a->state(), RealtimeChannel::State::Joined);
        QVERIFY(second->changes.isEmpty());
        QCOMPARE(second->count(ChannelStatus::Subscribed), 0);
        QCOMPARE(received(QStringLiteral("phx_join")).size(), 2); // the first's and the sentinel's

        // The first leaves: the second joins at once and hears the topic from then on.
        a.reset();
        // A shorter limit than the default five seconds, since the waiting channel should join
        // when the topic becomes free and not after a long pause.
        QTRY_COMPARE_WITH_TIMEOUT(second->count(ChannelStatus::Subscribed), 1, 2000);
        publish(QStringLiteral("t"), QStringLiteral("INSERT"), row({{"id", 3}}));
        QTRY_COMPARE(second->changes.size(), 1);
        // Only the change published after its own join, id 3; the earlier one is not replayed.
        QCOMPARE(second->changes.first().record.value("id").toInt(), 3);
        QCOMPARE(second->count(ChannelStatus::Closed), 0);
    }

    // An insert or an update reaches a member only when the table's row rules let him select the
    // row (the member of the channel's access token; the public key is nobody); a delete, named
    // by its key alone, reaches every listener.
    void changesReachOnlyMembersWhoMaySelectTheRow()
    {
        // Rows go through the REST module here and not through publish(), so that the table's rule
        // applies and the changes come from real inserts, updates and deletes.
        auto *rest = standin::RestModule::of(m_server.get());
        rest->defineTable(QStringLiteral("notes"));
        standin::RowPolicy ownRows;
        // The caller is empty for someone without a sign-in. Testing that first keeps a row
        // without an owner, whose owner also reads as empty text, from matching nobody.
        ownRows.visible = [](const QJsonObject &r, const QString &caller) {
            return !caller.isEmpty() && r.value(QStringLiteral("owner")).toString() == caller;
        };
        rest->setRowPolicy(QStringLiteral("notes"), ownRows);
        await(m_client->setSession(sessionWithToken(memberToken()), AuthChangeEvent::SignedIn));
        // A second client that never signs in. It has a socket of its own, so the two callers are
        // told apart by token on separate connections.
        SupabaseClient anon(m_server->supabaseUrl(), kAnonKey, ClientOptions{},
                            std::make_shared<MemorySessionStorage>());

        auto member = std::make_shared<Seen>();
        auto stranger = std::make_shared<Seen>();
        auto mine = realtime().channel(QStringLiteral("notes:member"));
        mine->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), QStringLiteral("notes"), QString(),
                                recordChange(member));
        mine->subscribe(recordStatus(member));
        auto theirs = anon.realtime().channel(QStringLiteral("notes:anon"));
        theirs->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), QStringLiteral("notes"),
                                  QString(), recordChange(stranger));
        theirs->subscribe(recordStatus(stranger));
        // Both must be joined before the first insert, or a missing change could be blamed on the
        // rule.
        QTRY_COMPARE(member->count(ChannelStatus::Subscribed), 1);
        QTRY_COMPARE(stranger->count(ChannelStatus::Subscribed), 1);

        // Four changes follow. Inserting and updating n1 reaches neither, as someone else owns it;
        // inserting n2 reaches the member; deleting n1 reaches both. That makes two for the member
        // and one for the stranger.
        rest->insertRow(QStringLiteral("notes"), QJsonObject{{"id", "n1"}, {"owner", "someone-else"}});
        rest->insertRow(QStringLiteral("notes"), QJsonObject{{"id", "n2"}, {"owner", kMemberId}});
        rest->updateRows(
            QStringLiteral("notes"), [](const QJsonObject &r) { return r.value("id").toString() == "n1"; },
            QJsonObject{{"body", "changed"}});
        rest->deleteRows(QStringLiteral("notes"),
                         [](const QJsonObject &r) { return r.value("id").toString() == "n1"; });
        QTRY_COMPARE(member->changes.size(), 2);
        QTRY_COMPARE(stranger->changes.size(), 1);
        // The first change heard is n2, so the earlier insert of n1 was left out and not merely
        // late.
        QCOMPARE(member->changes.at(0).record.value("id").toString(), QStringLiteral("n2"));
        QCOMPARE(member->changes.at(1).type, PostgresChangeEvent::Delete);
        QCOMPARE(member->changes.at(1).oldRecord.value("id").toString(), QStringLiteral("n1"));
        QCOMPARE(stranger->changes.at(0).type, PostgresChangeEvent::Delete);
        rest->setRowPolicy(QStringLiteral("notes"), {});
    }

    // The server's frames carry no join_ref; the ids it gives listeners are hashed from their
    // parameters (the same listener, the same id) and each change names the listeners it is for.
    void serverFramesAndListenerIds()
    {
        // Separate records for statuses, inserts and deletes let the test see which listeners a
        // change was handed to.
        auto seen = std::make_shared<Seen>();
        auto inserts = std::make_shared<Seen>();
        auto deletes = std::make_shared<Seen>();
        auto ch = realtime().channel(QStringLiteral("ids"));
        // The first two listeners are identical down to the filter, so they get the same id and
        // the client has to serve both from it.
        ch->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("t"),
                              QStringLiteral("owner=eq.u1"), recordChange(inserts))
            .onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("t"),
                               QStringLiteral("owner=eq.u1"), recordChange(inserts))
            .onPostgresChanges(PostgresChangeEvent::Delete, QStringLiteral("public"), QStringLiteral("t"), QString(),
                               recordChange(deletes));
        ch->subscribe(recordStatus(seen));
        QTRY_COMPARE(seen->count(ChannelStatus::Subscribed), 1);
        const QList<standin::RealtimeModule::Listener> listeners = m_rt->joinedChannels().first().listeners;
        QCOMPARE(listeners.size(), 3);
        QCOMPARE(listeners.at(0).id, listeners.at(1).id);
        QVERIFY(listeners.at(0).id != listeners.at(2).id);
        // Ids lie from 0 up to, but not including, 2^27 = 134217728.
        QVERIFY(listeners.at(2).id >= 0 && listeners.at(2).id < (1 << 27));
        // An empty filter is left out of the parameters altogether and not sent as empty text,
        // which matters because the id depends on them.
        QVERIFY(!listeners.at(2).params.contains(QStringLiteral("filter")));

        publish(QStringLiteral("t"), QStringLiteral("INSERT"), row({{"id", 1}, {"owner", "u1"}}));
        publish(QStringLiteral("t"), QStringLiteral("DELETE"), {}, row({{"id", 1}, {"owner", "u1"}}));
        QTRY_COMPARE(deletes->changes.size(), 1);
        // One insert and two equal listeners make two entries. The delete was published last and
        // has arrived, so no further insert is pending.
        QCOMPARE(inserts->changes.size(), 2); // each listener once
        // The owner is dropped from the deleted row, and only its key comes through.
        QCOMPARE(deletes->changes.first().oldRecord, row({{"id", 1}}));

        // The same listener joined again, on a socket of its own, has the same id.
        const qint64 id = listeners.at(2).id;
        m_rt->dropAllSockets();
        QTRY_COMPARE(seen->count(ChannelStatus::Subscribed), 2);
        // The rejoin on the new socket yields the same id, since it depends on the listener's
        // parameters and not on the connection.
        QCOMPARE(m_rt->joinedChannels().first().listeners.at(2).id, id);
    }

    // What the server sends a plain socket for a join, a second join of the topic and a leave:
    // refs only (no join_ref), the new join answered before the old one is closed.
    void serverFramesNameTheJoinByRefOnly()
    {
        // Bypasses our client and speaks the protocol by hand, so the raw frames can be seen
        // before any client code reads them.
        QWebSocket socket;
        QStringList frames;
        connect(&socket, &QWebSocket::textMessageReceived, this, [&](const QString &text) { frames.append(text); });
        QUrl url(m_server->supabaseUrl() + QStringLiteral("/realtime/v1/websocket"));
        // The server's address is an HTTP one, while QWebSocket needs a WebSocket scheme.
        url.setScheme(QStringLiteral("ws"));
        url.setQuery(QStringLiteral("apikey=%1&vsn=1.0.0").arg(kAnonKey));
        // The spy is set up before open(), so the signal cannot be missed.
        QSignalSpy opened(&socket, &QWebSocket::connected);
        socket.open(url);
        QVERIFY(opened.wait(5000));
        // `ref` identifies this frame for its reply, and `joinRef` names the join it belongs to;
        // in a join the two are equal.
        auto push = [&](const QString &event, const QString &ref, const QString &joinRef, const QJsonObject &payload) {
            socket.sendTextMessage(QString::fromUtf8(QJsonDocument(QJsonObject{{"topic", "realtime:raw"},
                                                                               {"event", event},
                                                                               {"payload", payload},
                                                                               {"ref", ref},
                                                                               {"join_ref", joinRef}})
                                                         .toJson(QJsonDocument::Compact)));
        };
        const QJsonObject join{{"access_token", kAnonKey}, {"config", QJsonObject{}}};
        push(QStringLiteral("phx_join"), QStringLiteral("1"), QStringLiteral("1"), join);
        push(QStringLiteral("phx_join"), QStringLiteral("2"), QStringLiteral("2"), join);
        // The leave has ref 3 but belongs to join 2, so its reply must carry 3 and the close that
        // follows must carry 2.
        push(QStringLiteral("phx_leave"), QStringLiteral("3"), QStringLiteral("2"), {});
        // Two replies to joins, the close of the replaced one, the reply to the leave and the
        // close of the second.
        QTRY_COMPARE(frames.size(), 5);
        QStringList seen;
        for (const QString &f : std::as_const(frames)) {
            const QJsonObject m = QJsonDocument::fromJson(f.toUtf8()).object();
            QVERIFY2(!m.contains(QStringLiteral("join_ref")), qPrintable(f));
            seen.append(m.value("event").toString() + QLatin1Char(' ') + m.value("ref").toString());
        }
        // The order matters: the reply to join 2 comes before the close of join 1, so a client has
        // to compare the close's ref with its current join before it acts on it.
        QCOMPARE(seen, (QStringList{"phx_reply 1", "phx_reply 2", "phx_close 1", "phx_reply 3", "phx_close 2"}));
    }

    void badTokenIsRefused_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        // Expired 120 seconds ago, and the server counts the seconds at the time of the check.
        // Ending the expected text at "12" accepts 120 to 129, which leaves nine seconds for the
        // test to get there.
        QTest::newRow("expired") << memberToken(-120s) << "InvalidJWTToken: Token has expired 12"
                                 << "Token has expired 12";
        QTest::newRow("malformed") << "not-a-token"
                                   << "MalformedJWT: The token provided is not a valid JWT"
                                   << "The token provided is not a valid JWT";
        // Here the log says something other than the join's refusal, so `reason` and `message` are
        // separate columns.
        QTest::newRow("signed by another key")
            << foreignToken() << "JwtSignatureError: Failed to validate JWT signature"
            << ":signature_error";
    }

    // An expired, malformed or foreign token: the join is refused with the service's reason (and
    // tried again after the back-off); a joined channel given it as an update is ended by a system
    // message and its close.
    void badTokenIsRefused()
    {
        QFETCH(QString, token);
        QFETCH(QString, reason);
        QFETCH(QString, message);
        testing::LogCapture logs;
        // The session holds the bad token before the channel exists, so the join itself is what
        // gets refused.
        await(m_client->setSession(sessionWithToken(token), AuthChangeEvent::SignedIn));
        auto refused = std::make_shared<Seen>();
        auto ch = realtime().channel(QStringLiteral("refused"));
        ch->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("t"), QString(),
                              recordChange(refused));
        ch->subscribe(recordStatus(refused));
        QTRY_COMPARE(refused->count(ChannelStatus::ChannelError), 1);
        // Only the beginning is compared, because the text for an expired token goes on with a
        // changing number of seconds.
        QVERIFY2(refused->errors.first().startsWith(reason), qPrintable(refused->errors.first()));
        QVERIFY(m_rt->joinedChannels().isEmpty());
        // Ends the retries, which would otherwise succeed with the good token set next and add a
        // second channel to the server.
        ch->unsubscribe();

        await(m_client->setSession(sessionWithToken(memberToken()), AuthChangeEvent::SignedIn));
        auto seen = std::make_shared<Seen>();
        auto live = realtime().channel(QStringLiteral("live"));
        live->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("t"), QString(),
                                recordChange(seen));
        live->subscribe(recordStatus(seen));
        QTRY_COMPARE(seen->count(ChannelStatus::Subscribed), 1);
        // The same bad token, now sent as an update to a channel that had joined with a good one.
        await(m_client->setSession(sessionWithToken(token), AuthChangeEvent::TokenRefreshed));
        // Closed and not ChannelError: the server ends the channel, so the client does not try
        // again.
        QTRY_COMPARE(seen->count(ChannelStatus::Closed), 1);
        QCOMPARE(live->state(), RealtimeChannel::State::Closed);
        QVERIFY(m_rt->joinedChannels().isEmpty());
        const QStringList lines = logs.lines();
        // The status callback is told of the close; the reason came in the system message before
        // it and is looked for in the log, behind the channel's topic.
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [&](const QString &l) { return l.contains(QStringLiteral("realtime:live: ") + message); }),
                 qPrintable(lines.join(QLatin1Char('\n'))));
    }

    // A joined channel ends when its token expires, unless the client has given it a newer one.
    void channelEndsWhenItsTokenExpires()
    {
        testing::LogCapture logs;
        // Two seconds are enough to join with, and short enough to wait for.
        await(m_client->setSession(sessionWithToken(memberToken(2s, QStringLiteral("short"))),
                                   AuthChangeEvent::SignedIn));
        auto lapsing = std::make_shared<Seen>();
        auto ch = realtime().channel(QStringLiteral("lapsing"));
        ch->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("t"), QString(),
                              recordChange(lapsing));
        ch->subscribe(recordStatus(lapsing));
        QTRY_COMPARE(lapsing->count(ChannelStatus::Subscribed), 1);
        // The expiry itself takes up to two seconds, so the limit leaves about four more for the
        // server to notice and close.
        QTRY_COMPARE_WITH_TIMEOUT(lapsing->count(ChannelStatus::Closed), 1, 6000);
        const QStringList lines = logs.lines();
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [](const QString &l) { return l.contains(QStringLiteral("Token has expired")); }),
                 qPrintable(lines.join(QLatin1Char('\n'))));

        // Again a two-second token, so the second channel would meet the same end if it were not
        // given a newer one.
        await(m_client->setSession(sessionWithToken(memberToken(2s, QStringLiteral("renewed"))),
                                   AuthChangeEvent::SignedIn));
        auto kept = std::make_shared<Seen>();
        auto renewed = realtime().channel(QStringLiteral("renewed"));
        renewed->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("t"),
                                   QString(), recordChange(kept));
        renewed->subscribe(recordStatus(kept));
        QTRY_COMPARE(kept->count(ChannelStatus::Subscribed), 1);
        // The replacement has to reach the joined channel before the two seconds are over; it is
        // valid for an hour.
        await(m_client->setSession(sessionWithToken(memberToken()), AuthChangeEvent::TokenRefreshed));
        QTest::qWait(3000); // past the first token's two seconds, on purpose
        publish(QStringLiteral("t"), QStringLiteral("INSERT"), row({{"id", 1}}));
        // Delivery after the first token's end shows that the server now goes by the newer token's
        // expiry and has not just delayed the close.
        QTRY_COMPARE(kept->changes.size(), 1);
        QCOMPARE(kept->count(ChannelStatus::Closed), 0);
    }
};

// The .moc include that follows supplies the meta-object code of the class above, which a Q_OBJECT
// class in a source file needs.
VERTA_TEST_CLASS(TstRealtime)
#include "tst_realtime.moc"
