#include <QtTest>

#include "auth_fixture.h"
#include "auth_module.h"
#include "await_task.h"
#include "backend_client.h"
#include "features/feedback/data/feedback_client.h"
#include "features/meetings/data/meetings_api_client.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "platform/errors/errors.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/secure_session_storage.h"
#include "realtime_module.h"
#include "standin_server.h"
#include "test_registry.h"

#include <QDateTime>
#include <QGuiApplication>

using namespace verta;
using namespace verta::supabase;
using namespace verta::testing;
using namespace std::chrono_literals;

// The session's expiry as the services judge it, against the stand-in whose clock and the
// client's wall clock the tests move: a stored session past its expiry, a machine that slept past
// it while the refresh timer (a monotonic one) did not fire, and a token the service refuses as
// expired although the client's clock still holds it valid.
class TstSessionExpiry : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;
    standin::AuthModule *m_auth = nullptr;
    std::shared_ptr<qint64> m_clockOffsetMs = std::make_shared<qint64>(0);

    AuthRun run(std::shared_ptr<MemorySecretKeyValueStore> store = {}, ClientOptions options = {})
    {
        AuthRun r = startRun(*m_server, std::move(store), options);
        r.client->setWallClock([offset = m_clockOffsetMs] { return QDateTime::currentMSecsSinceEpoch() + *offset; });
        return r;
    }

    // The machine slept through `by`: the stand-in's clock and the client's wall clock move on.
    void sleepFor(std::chrono::seconds by)
    {
        m_auth->advanceClock(by);
        *m_clockOffsetMs += std::chrono::milliseconds(by).count();
    }

    static QString servicePath(const QString &kind)
    {
        return kind == QLatin1String("table") ? QStringLiteral("/supabase/rest/v1/")
                                              : QStringLiteral("/supabase/storage/v1/object/");
    }

    // One request made for the member: a table read or an upload, as the application makes them.
    static QCoro::Task<void> memberRequest(SupabaseClient &client, QString kind)
    {
        if (kind == QLatin1String("table")) {
            const QJsonArray rows = co_await client.from(QStringLiteral("profiles"))
                                        .select(QStringLiteral("id"))
                                        .eq(QStringLiteral("id"), kDemoId)
                                        .rows();
            if (rows.size() != 1)
                throw AppException(QStringLiteral("the member's profile row was not read"));
        } else {
            FileOptions png;
            png.contentType = QStringLiteral("image/png");
            png.upsert = true;
            co_await client.storage().upload(QStringLiteral("avatars"), kDemoId + QStringLiteral("/expiry.png"),
                                             QByteArray("png"), png);
        }
    }

    QList<standin::RecordedRequest> serviceRequests(const QString &kind) const
    {
        return m_server->requests(QByteArray(), servicePath(kind));
    }
    int refreshRequests() const
    {
        int n = 0;
        for (const auto &r : m_server->requests("POST", QStringLiteral("/supabase/auth/v1/token")))
            n += r.queryValue(QStringLiteral("grant_type")) == QLatin1String("refresh_token");
        return n;
    }

    // One call of the site API made for the member, handed `token` as the application hands it.
    static QCoro::Task<void> siteCall(QString kind, QString site, QString token)
    {
        if (kind == QLatin1String("meetings")) {
            const meetings::MeetingsApiClient api(site);
            auto reading = api.getRooms(token);
            const QJsonObject rooms = co_await std::move(reading);
            if (!rooms.value(QStringLiteral("rooms")).isArray())
                throw AppException(QStringLiteral("no rooms in the answer"));
        } else if (kind == QLatin1String("feedback")) {
            const feedback::FeedbackClient api(site);
            auto reading = api.listMine(token);
            const auto items = co_await std::move(reading);
            if (!items)
                throw AppException(QStringLiteral("no feedback list in the answer"));
        } else {
            const voice_calls::VoiceCallsApiClient api(site);
            auto cleaning = api.cleanupStaleCalls(token);
            co_await std::move(cleaning);
        }
    }

    // A session stored by an earlier run whose token expired since (its refresh timer has not fired).
    std::shared_ptr<MemorySecretKeyValueStore> storedExpiredSession()
    {
        auto store = std::make_shared<MemorySecretKeyValueStore>();
        ClientOptions manual;
        manual.autoRefreshToken = false;
        AuthRun first = run(store, manual);
        await(first.auth().signInWithPassword(kDemoEmail, kDemoPassword));
        sleepFor(2h);
        return store;
    }

    static void addKinds()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("table read") << QStringLiteral("table");
        QTest::newRow("storage upload") << QStringLiteral("storage");
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = new standin::StandinServer(this);
        QVERIFY(m_server->listen(0));
        m_auth = standin::AuthModule::of(*m_server);
        QVERIFY(m_auth);
    }
    void init()
    {
        m_server->reset();
        *m_clockOffsetMs = 0;
    }

    // A session stored by an earlier run whose token has expired since: the first request waits
    // for the refresh and goes out once, with the new token; no refusal reaches the caller.
    void storedExpiredSessionRefreshedBeforeTheFirstRequest_data() { addKinds(); }
    void storedExpiredSessionRefreshedBeforeTheFirstRequest()
    {
        QFETCH(QString, kind);
        AuthRun second = run(storedExpiredSession());
        await(second.client->restoreSession());
        const QString stale = second.client->currentSession()->accessToken;
        await(memberRequest(*second.client, kind));

        const auto sent = serviceRequests(kind);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(refreshRequests(), 1);
        QVERIFY(sent.first().bearerToken() != stale);
        QCOMPARE(sent.first().bearerToken(), second.client->currentSession()->accessToken);
        QVERIFY(second.sawEvent(AuthChangeEvent::TokenRefreshed));
    }

    // The realtime socket of a restored expired session opens only once the token is refreshed,
    // so the join carries the new token, and the channel subscribes.
    void storedExpiredSessionJoinsRealtimeWithTheNewToken()
    {
        AuthRun second = run(storedExpiredSession());
        await(second.client->restoreSession());
        std::unique_ptr<RealtimeChannel> channel = second.client->realtime().channel(QStringLiteral("seats"));
        auto statuses = std::make_shared<QList<ChannelStatus>>();
        channel->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), QStringLiteral("meeting_seats"),
                                   QString(), [](const PostgresChange &) {});
        channel->subscribe([statuses](ChannelStatus status, const QString &) { statuses->append(status); });
        QTRY_VERIFY_WITH_TIMEOUT(statuses->contains(ChannelStatus::Subscribed), 8000);
        QCOMPARE(*statuses, QList<ChannelStatus>{ChannelStatus::Subscribed});

        qsizetype refreshAt = -1;
        qsizetype socketAt = -1;
        const auto all = m_server->requests();
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all.at(i).path.endsWith(QLatin1String("/auth/v1/token")) && refreshAt < 0
                && all.at(i).queryValue(QStringLiteral("grant_type")) == QLatin1String("refresh_token"))
                refreshAt = i;
            if (all.at(i).path.contains(QLatin1String("/realtime/v1/websocket")) && socketAt < 0)
                socketAt = i;
        }
        QVERIFY(refreshAt >= 0);
        QVERIFY2(socketAt > refreshAt, "the socket opened before the refresh");
        QCOMPARE(refreshRequests(), 1);
        channel->unsubscribe();
    }

    // A machine that slept past the expiry: the refresh timer, armed for a duration, has not
    // fired. The first request still succeeds, and so does the 30 s tick's or a return of the
    // application's wall-clock check before any request.
    void firstRequestAfterSleep_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("table read at once") << QStringLiteral("table") << QStringLiteral("request");
        QTest::newRow("upload at once") << QStringLiteral("storage") << QStringLiteral("request");
        QTest::newRow("the periodic tick first") << QStringLiteral("table") << QStringLiteral("tick");
        QTest::newRow("the application's return first") << QStringLiteral("table") << QStringLiteral("active");
    }
    void firstRequestAfterSleep()
    {
        QFETCH(QString, kind);
        QFETCH(QString, trigger);
        AuthRun r = run();
        await(r.auth().signInWithPassword(kDemoEmail, kDemoPassword));
        QVERIFY(r.auth().isRefreshScheduled());
        sleepFor(2h);
        QTest::qWait(50); // a while in which no refresh may happen
        QVERIFY(!r.sawEvent(AuthChangeEvent::TokenRefreshed));
        QVERIFY(r.client->accessTokenExpiresWithin(0s));

        if (trigger == QLatin1String("tick")) {
            QVERIFY(r.auth().checkSession());
            QTRY_VERIFY_WITH_TIMEOUT(r.sawEvent(AuthChangeEvent::TokenRefreshed), 5000);
        } else if (trigger == QLatin1String("active")) {
            auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
            if (!gui)
                QSKIP("no GUI application in this run");
            Q_EMIT gui->applicationStateChanged(Qt::ApplicationActive);
            QTRY_VERIFY_WITH_TIMEOUT(r.sawEvent(AuthChangeEvent::TokenRefreshed), 5000);
        }
        await(memberRequest(*r.client, kind));
        QCOMPARE(serviceRequests(kind).size(), 1);
        QCOMPARE(refreshRequests(), 1);
        QVERIFY(!r.client->accessTokenExpiresWithin());
        // A fresh token is left alone by the next check.
        QVERIFY(!r.auth().checkSession());
    }

    // The service refuses the token as expired while the client's clock holds it valid (the
    // clocks disagree): one refresh, one retry with the new token. When the retry is refused too,
    // the refusal reaches the caller: no second refresh, no loop.
    void expiredAnswerRefreshesOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("freshTokenAccepted");
        QTest::newRow("table read, retried") << QStringLiteral("table") << true;
        QTest::newRow("upload, retried") << QStringLiteral("storage") << true;
        QTest::newRow("table read, refused again") << QStringLiteral("table") << false;
        QTest::newRow("upload, refused again") << QStringLiteral("storage") << false;
    }
    void expiredAnswerRefreshesOnce()
    {
        QFETCH(QString, kind);
        QFETCH(bool, freshTokenAccepted);
        ClientOptions manual;
        manual.autoRefreshToken = false;
        AuthRun r = run({}, manual);
        const QString first = await(r.auth().signInWithPassword(kDemoEmail, kDemoPassword)).session->accessToken;
        m_auth->advanceClock(2h); // the service's clock only
        if (!freshTokenAccepted)
            m_auth->setAccessTokenTtl(0s); // every token it issues has expired already

        if (freshTokenAccepted) {
            await(memberRequest(*r.client, kind));
        } else if (kind == QLatin1String("table")) {
            const auto error = awaitFailure<BackendQueryError>(memberRequest(*r.client, kind));
            QVERIFY(error);
            QCOMPARE(error->status(), 401);
            QCOMPARE(error->code(), QStringLiteral("PGRST303"));
            QCOMPARE(error->message(), QStringLiteral("JWT expired"));
        } else {
            const auto error = awaitFailure<StorageError>(memberRequest(*r.client, kind));
            QVERIFY(error);
            QCOMPARE(error->status(), 403);
            QCOMPARE(error->error(), QStringLiteral("Unauthorized"));
            QCOMPARE(error->message(), QStringLiteral("\"exp\" claim timestamp check failed"));
        }
        const auto sent = serviceRequests(kind);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(refreshRequests(), 1);
        QCOMPARE(sent.first().bearerToken(), first);
        QCOMPARE(sent.last().bearerToken(), r.client->currentSession()->accessToken);
        QVERIFY(sent.last().bearerToken() != first);
    }

    // A channel joined on a socket already open after the token expired (the machine slept, the
    // refresh timer did not fire): the join waits for one refresh and carries the new token, so
    // the service takes it; so does the rejoin of a channel the server failed meanwhile.
    void joinOnAnOpenSocketCarriesTheRefreshedToken_data()
    {
        QTest::addColumn<bool>("rejoin");
        QTest::newRow("a new channel's join") << false;
        QTest::newRow("a failed channel's rejoin") << true;
    }
    void joinOnAnOpenSocketCarriesTheRefreshedToken()
    {
        QFETCH(bool, rejoin);
        auto *realtime =
            dynamic_cast<standin::RealtimeModule *>(m_server->moduleAt(QStringLiteral("/supabase/realtime/v1")));
        QVERIFY(realtime);
        ClientOptions manual;
        manual.autoRefreshToken = false;
        AuthRun r = run({}, manual);
        await(r.auth().signInWithPassword(kDemoEmail, kDemoPassword));
        RealtimeClient &client = r.client->realtime();
        RealtimeOptions quick;
        quick.reconnectDelays = {50ms};
        client.setOptions(quick);
        auto listen = [](RealtimeChannel &channel, std::shared_ptr<QList<ChannelStatus>> statuses) {
            channel.onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"),
                                      QStringLiteral("meeting_seats"), QString(), [](const PostgresChange &) {});
            channel.subscribe([statuses](ChannelStatus status, const QString &) { statuses->append(status); });
        };
        std::unique_ptr<RealtimeChannel> first = client.channel(QStringLiteral("seats"));
        auto firstStatuses = std::make_shared<QList<ChannelStatus>>();
        listen(*first, firstStatuses);
        QTRY_VERIFY_WITH_TIMEOUT(firstStatuses->contains(ChannelStatus::Subscribed), 8000);
        const QString stale = r.client->currentSession()->accessToken;

        sleepFor(2h);
        std::unique_ptr<RealtimeChannel> second;
        auto secondStatuses = std::make_shared<QList<ChannelStatus>>();
        if (rejoin) {
            realtime->failChannels(QStringLiteral("realtime:seats"));
            QTRY_COMPARE_WITH_TIMEOUT(firstStatuses->size(), 3, 8000);
            QCOMPARE(*firstStatuses, (QList<ChannelStatus>{ChannelStatus::Subscribed, ChannelStatus::ChannelError,
                                                           ChannelStatus::Subscribed}));
        } else {
            second = client.channel(QStringLiteral("rooms"));
            listen(*second, secondStatuses);
            QTRY_VERIFY_WITH_TIMEOUT(!secondStatuses->isEmpty(), 8000);
            QCOMPARE(*secondStatuses, QList<ChannelStatus>{ChannelStatus::Subscribed});
        }
        QCOMPARE(refreshRequests(), 1);
        const QString fresh = r.client->currentSession()->accessToken;
        QVERIFY(fresh != stale);
        QString lastJoinToken;
        for (const QJsonObject &m : realtime->receivedMessages())
            if (m.value(QStringLiteral("event")).toString() == QLatin1String("phx_join"))
                lastJoinToken =
                    m.value(QStringLiteral("payload")).toObject().value(QStringLiteral("access_token")).toString();
        QCOMPARE(lastJoinToken, fresh);
        QCOMPARE(realtime->socketCount(), 1); // on the socket that was open
        first->unsubscribe();
        if (second)
            second->unsubscribe();
    }

    // A joined channel's token expires while nothing else asks for a request (the machine slept,
    // the session's own timer is off): the next heartbeat refreshes it once and hands the new
    // token to the channel, which stays joined.
    void heartbeatRefreshesAStaleTokenForJoinedChannels()
    {
        auto *realtime =
            dynamic_cast<standin::RealtimeModule *>(m_server->moduleAt(QStringLiteral("/supabase/realtime/v1")));
        QVERIFY(realtime);
        ClientOptions manual;
        manual.autoRefreshToken = false;
        AuthRun r = run({}, manual);
        await(r.auth().signInWithPassword(kDemoEmail, kDemoPassword));
        RealtimeOptions quick;
        quick.heartbeatInterval = 100ms;
        r.client->realtime().setOptions(quick);
        std::unique_ptr<RealtimeChannel> channel = r.client->realtime().channel(QStringLiteral("seats"));
        auto statuses = std::make_shared<QList<ChannelStatus>>();
        channel->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), QStringLiteral("meeting_seats"),
                                   QString(), [](const PostgresChange &) {});
        channel->subscribe([statuses](ChannelStatus status, const QString &) { statuses->append(status); });
        QTRY_VERIFY_WITH_TIMEOUT(statuses->contains(ChannelStatus::Subscribed), 8000);
        const QString stale = r.client->currentSession()->accessToken;

        sleepFor(2h);
        QTRY_VERIFY_WITH_TIMEOUT(r.client->currentSession()->accessToken != stale, 8000);
        const QString fresh = r.client->currentSession()->accessToken;
        auto handedOver = [&] {
            for (const QJsonObject &m : realtime->receivedMessages())
                if (m.value(QStringLiteral("event")).toString() == QLatin1String("access_token")
                    && m.value(QStringLiteral("payload")).toObject().value(QStringLiteral("access_token")).toString()
                           == fresh)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(handedOver(), 8000);
        QTest::qWait(300); // a few more heartbeats: no further refresh
        QCOMPARE(refreshRequests(), 1);
        QCOMPARE(*statuses, QList<ChannelStatus>{ChannelStatus::Subscribed});
        QCOMPARE(realtime->joinedChannels().size(), 1);
        QCOMPARE(realtime->joinedChannels().first().accessToken, fresh);
        channel->unsubscribe();
    }

    // Signing out after the token expired: the token is refreshed first, so the service takes the
    // logout and ends the session there (an expired token's logout would be refused and the
    // refresh token left alive); asking for the user refreshes the same way.
    void signOutAndUserAfterExpiryUseTheRefreshedToken()
    {
        ClientOptions manual;
        manual.autoRefreshToken = false;
        AuthRun r = run({}, manual);
        await(r.auth().signInWithPassword(kDemoEmail, kDemoPassword));
        QCOMPARE(m_auth->liveSessionCount(kDemoId), 1);
        sleepFor(2h);
        QCOMPARE(await(r.auth().getUser()).id, kDemoId);
        QCOMPARE(refreshRequests(), 1);
        const QString fresh = r.client->currentSession()->accessToken;
        sleepFor(2h);
        await(r.auth().signOut());
        QCOMPARE(refreshRequests(), 2);
        const auto logouts = m_server->requests("POST", QStringLiteral("/supabase/auth/v1/logout"));
        QCOMPARE(logouts.size(), 1);
        QString lastRefreshed;
        for (const AuthState &state : std::as_const(*r.states))
            if (state.event == AuthChangeEvent::TokenRefreshed)
                lastRefreshed = state.session->accessToken;
        QVERIFY(lastRefreshed != fresh);
        QCOMPARE(logouts.first().bearerToken(), lastRefreshed);
        QCOMPARE(m_auth->liveSessionCount(kDemoId), 0);
        QVERIFY(!r.client->currentSession());
        QCOMPARE(r.states->last().event, AuthChangeEvent::SignedOut);
    }

    // Calls of the site API handed the stored session's expired token (as the screens read it):
    // each waits for one refresh and goes out once, with the new token.
    void siteApiCallsOfAnExpiredStoredSessionRefreshFirst_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("meeting rooms") << QStringLiteral("meetings");
        QTest::newRow("feedback list") << QStringLiteral("feedback");
        QTest::newRow("stale calls clean-up") << QStringLiteral("calls");
    }
    void siteApiCallsOfAnExpiredStoredSessionRefreshFirst()
    {
        QFETCH(QString, kind);
        const auto store = storedExpiredSession();
        const std::shared_ptr<SupabaseClient> client = connectClient(m_server->supabaseUrl(), kAnonKey, ClientOptions{},
                                                                     std::make_shared<SecureSessionStorage>(store));
        client->setWallClock([offset = m_clockOffsetMs] { return QDateTime::currentMSecsSinceEpoch() + *offset; });
        const QString stale = client->currentSession()->accessToken;
        m_server->clearRequests();

        await(siteCall(kind, m_server->baseUrl(), stale));
        QList<standin::RecordedRequest> calls;
        for (const auto &request : m_server->requests())
            if (request.path.startsWith(QLatin1String("/api/")))
                calls.append(request);
        dropClient();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(refreshRequests(), 1);
        QVERIFY(calls.first().bearerToken() != stale);
        QCOMPARE(calls.first().bearerToken(), client->currentSession()->accessToken);
    }
};

VERTA_TEST_CLASS(TstSessionExpiry)

#include "tst_session_expiry.moc"
