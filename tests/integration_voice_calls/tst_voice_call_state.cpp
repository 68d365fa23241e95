#include <QtTest>

#include "await_task.h"
#include "calls_fixture.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "features/voice_calls/data/voice_call_backend.h"
#include "features/voice_calls/domain/voice_call_freshness.h"
#include "screens/voice_calls/controllers/voice_call_screen_state.h"
#include "platform/prefs/preference_store.h"
#include "test_registry.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace verta;
using namespace verta::voice_calls;
using namespace verta::testing;

// The device's call state: freshness of ringing rows, the dismissed list and the pending keys in
// the preference store, the active call with its busy rule against the stand-in's `voice_calls`.
class TstVoiceCallState : public QObject {
    Q_OBJECT

    CallsStandin m_standin;
    std::unique_ptr<supabase::SupabaseClient> m_alexey;
    QTemporaryDir m_dir;
    std::shared_ptr<prefs::PreferenceStore> m_store;

    // A null backend is enough for local state: enter() then sets the active call without a server
    // to ask about other ringing calls. The store is shared with the case, which can plant keys
    // and see which ones the session removes.
    std::unique_ptr<VoiceCallActiveSession> session(std::shared_ptr<VoiceCallBackend> backend = {})
    {
        return std::make_unique<VoiceCallActiveSession>(m_store, std::move(backend));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_standin.start(this);
        m_standin.reset();
        m_alexey = m_standin.signedIn(kAlexey);
    }

    void init()
    {
        m_store =
            std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QStringLiteral("prefs-%1.json").arg(qrand_id())));
        // Ringing rows from an earlier case would be rejected along with those of
        // enterRejectsTheMembersOtherRingingCalls(), and old requests would spoil the count of 0
        // in syncWithServer().
        m_standin.rest().setRows(QStringLiteral("voice_calls"), {});
        m_standin.server().clearRequests();
    }

    void freshness_data()
    {
        QTest::addColumn<QJsonValue>("createdAt");
        QTest::addColumn<bool>("fresh");
        const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-01T12:00:00.000Z"), Qt::ISODateWithMs);
        // The limit is inclusive: a row created at 11:58:30.000 is exactly 90 s old and fresh, one
        // from 11:58:29.999 is not. A time ahead of the clock gives a negative age and counts as
        // fresh.
        QTest::newRow("exactly 90 s") << QJsonValue(now.addMSecs(-90000).toString(Qt::ISODateWithMs)) << true;
        QTest::newRow("90.001 s") << QJsonValue(now.addMSecs(-90001).toString(Qt::ISODateWithMs)) << false;
        QTest::newRow("in the future") << QJsonValue(now.addSecs(30).toString(Qt::ISODateWithMs)) << true;
        // 14:59 at +03:00 is 11:59 UTC, 60 s before `now`; 14:58 is 120 s before and too old. If
        // the offset were ignored, both would lie in the future and pass as fresh.
        QTest::newRow("other zone, same instant, 60 s")
            << QJsonValue(QStringLiteral("2025-03-01T14:59:00+03:00")) << true;
        QTest::newRow("other zone, 2 min") << QJsonValue(QStringLiteral("2025-03-01T14:58:00+03:00")) << false;
        QTest::newRow("no zone reads as UTC") << QJsonValue(QStringLiteral("2025-03-01T11:59:00")) << true;
        // A default QJsonValue is null, so this row puts null under created_at. Here and in the
        // rows below no time can be read, and an unknown age is treated as not fresh.
        QTest::newRow("missing") << QJsonValue() << false;
        QTest::newRow("empty") << QJsonValue(QString()) << false;
        QTest::newRow("unparsable") << QJsonValue(QStringLiteral("yesterday")) << false;
        QTest::newRow("a number") << QJsonValue(1700000000) << false;
    }

    void freshness()
    {
        QFETCH(QJsonValue, createdAt);
        QFETCH(bool, fresh);
        const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-01T12:00:00.000Z"), Qt::ISODateWithMs);
        QJsonObject row{{QStringLiteral("id"), QStringLiteral("c")}};
        if (!createdAt.isUndefined())
            row.insert(QStringLiteral("created_at"), createdAt);
        QCOMPARE(isVoiceCallRowFresh(row, now), fresh);
    }

    void callDuration_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        // Below 3600 s the text is padded minutes and seconds. From there on unpadded hours come
        // first: 3723 = 3600 + 2 x 60 + 3 gives 1:02:03.
        QTest::newRow("start") << 0 << QStringLiteral("00:00");
        QTest::newRow("within the hour") << 3599 << QStringLiteral("59:59");
        QTest::newRow("one hour") << 3600 << QStringLiteral("1:00:00");
        QTest::newRow("1 h 2 min 3 s shows the hours") << 3723 << QStringLiteral("1:02:03");
        QTest::newRow("a long call") << 36000 + 61 << QStringLiteral("10:01:01");
    }

    void callDuration()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatCallDuration(std::chrono::seconds(seconds)), text);
    }

    void dismissedListKeepsFortyOldestFirst()
    {
        auto s = session();
        // 41 dismissals against a limit of 40 push out just the oldest, call-1. The ids go in with
        // blanks and are stored trimmed.
        for (int i = 1; i <= 41; ++i)
            await(s->dismissVoiceCallLocally(QStringLiteral(" call-%1 ").arg(i)));
        const QStringList ids = s->prefs().dismissedIds();
        QCOMPARE(ids.size(), 40);
        QCOMPARE(ids.first(), QStringLiteral("call-2"));
        QCOMPARE(ids.last(), QStringLiteral("call-41"));
        QVERIFY(!s->isVoiceCallDismissedLocally(QStringLiteral("call-1")));
        QVERIFY(s->isVoiceCallDismissedLocally(QStringLiteral("call-2 ")));
        // A blank id reads as dismissed although none was stored, so a caller that asks first does
        // not go on with a call it cannot name.
        QVERIFY(s->isVoiceCallDismissedLocally(QStringLiteral("  ")));
    }

    void dismissingAgainKeepsOrderButClearsPending()
    {
        auto s = session();
        await(s->dismissVoiceCallLocally(QStringLiteral("a")));
        await(s->dismissVoiceCallLocally(QStringLiteral("b")));
        // These keys hold another call's id, yet dismissing "a" removes them: the clearing does
        // not compare ids. The last-notification key stays, even though it holds the very id being
        // dismissed.
        m_store->setString(keys::kPendingCallId, QStringLiteral("other"));
        m_store->setString(keys::kPendingAutoAccept, QStringLiteral("other"));
        m_store->setInt(keys::kPendingAutoAcceptAt, 123);
        m_store->setString(keys::kPendingReject, QStringLiteral("other"));
        m_store->setString(keys::kLastIncomingNotifCallId, QStringLiteral("a"));
        QSignalSpy dismissed(s.get(), &VoiceCallActiveSession::dismissed);
        await(s->dismissVoiceCallLocally(QStringLiteral("a")));
        // "a" keeps its first place instead of moving to the end, so a repeat does not prolong its
        // stay in the limited list. The signal is still sent for the repeat.
        QCOMPARE(s->prefs().dismissedIds(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(dismissed.size(), 1);
        QCOMPARE(dismissed.first().first().toString(), QStringLiteral("a"));
        for (const QString &key :
             {keys::kPendingCallId, keys::kPendingAutoAccept, keys::kPendingAutoAcceptAt, keys::kPendingReject})
            QVERIFY2(!m_store->containsKey(key), qPrintable(key));
        QVERIFY(m_store->containsKey(keys::kLastIncomingNotifCallId));
    }

    void blankIdsDoNothing()
    {
        auto s = session();
        m_store->setString(keys::kPendingCallId, QStringLiteral("p"));
        QSignalSpy changed(s.get(), &VoiceCallActiveSession::activeCallIdChanged);
        QSignalSpy refresh(s.get(), &VoiceCallActiveSession::hubRefreshRequested);
        QSignalSpy dismissed(s.get(), &VoiceCallActiveSession::dismissed);
        await(s->enter(QStringLiteral(" ")));
        await(s->leave(QString()));
        await(s->handleVoiceCallEndedLocally(QStringLiteral("\t")));
        await(s->dismissVoiceCallLocally(QString()));
        // Sizes cannot be negative, so a sum of 0 means that none of the three signals fired.
        QCOMPARE(changed.size() + refresh.size() + dismissed.size(), 0);
        QVERIFY(m_store->containsKey(keys::kPendingCallId));
        QVERIFY(s->prefs().dismissedIds().isEmpty());
    }

    // Four ringing calls cover the possible relations: `active` is entered, `other` comes in to
    // Алексей, `mine` was placed by him and `strangers` does not involve him. Entering must reject
    // the second and third, whichever side he is on, and leave the first and last ringing.
    void enterRejectsTheMembersOtherRingingCalls()
    {
        const QString active =
            m_standin.addCall(kMaria, kAlexey, QStringLiteral("ringing")).value(QStringLiteral("id")).toString();
        const QString other =
            m_standin.addCall(kDmitry, kAlexey, QStringLiteral("ringing")).value(QStringLiteral("id")).toString();
        const QString mine =
            m_standin.addCall(kAlexey, kDmitry, QStringLiteral("ringing")).value(QStringLiteral("id")).toString();
        const QString strangers =
            m_standin.addCall(kMaria, kDmitry, QStringLiteral("ringing")).value(QStringLiteral("id")).toString();
        auto s = session(makeSupabaseVoiceCallBackend(*m_alexey, m_standin.siteUrl()));
        QSignalSpy entered(s.get(), &VoiceCallActiveSession::entered);
        QSignalSpy refresh(s.get(), &VoiceCallActiveSession::hubRefreshRequested);
        LogCapture log;
        // The server refuses one of the rejections: it still ends on this device.
        standin::Fault refused;
        refused.method = "POST";
        refused.pathPrefix = QStringLiteral("/api/calls/v1/") + mine + QStringLiteral("/reject");
        refused.status = 500;
        m_standin.server().setFault(refused);
        await(s->enter(QStringLiteral(" ") + active));
        QCOMPARE(s->activeCallId(), active);
        QVERIFY(s->isInCall());
        QCOMPARE(entered.size(), 1);
        // Exactly one refresh so far: enter() returns before the rejections have finished, which
        // is why the checks on their results poll.
        QCOMPARE(refresh.size(), 1);
        QVERIFY(log.contains(QStringLiteral("[voice_call] active session enter call=") + active));
        QTRY_COMPARE(m_standin.calls().call(other).value(QStringLiteral("state")).toString(),
                     QStringLiteral("rejected"));
        // Each goes through the one rejection: the server told, the local end, the hub refresh.
        QTRY_VERIFY(log.contains(QStringLiteral("[voice_call] ended locally call=") + other));
        QTRY_VERIFY(log.contains(QStringLiteral("[voice_call] ended locally call=") + mine));
        // This needs no polling, because the failed request is logged before the local end that
        // the line above waited for.
        QVERIFY(log.contains(QStringLiteral("[incoming_call] reject failed: Отклонить: HTTP 500")));
        // One refresh from enter() and one for each of the two rejected calls.
        QTRY_VERIFY(refresh.size() >= 3);
        // The refused rejection leaves the server's row ringing, while the dismissed list below
        // still gets the id. Device and server may therefore disagree about a call.
        QCOMPARE(m_standin.calls().call(mine).value(QStringLiteral("state")).toString(), QStringLiteral("ringing"));
        QCOMPARE(m_standin.calls().call(active).value(QStringLiteral("state")).toString(), QStringLiteral("ringing"));
        QCOMPARE(m_standin.calls().call(strangers).value(QStringLiteral("state")).toString(),
                 QStringLiteral("ringing"));
        QVERIFY(s->isVoiceCallDismissedLocally(other));
        QVERIFY(s->isVoiceCallDismissedLocally(mine));
        QVERIFY(!s->isVoiceCallDismissedLocally(active));
    }

    void ringingQueryFailureIsLogged()
    {
        standin::Fault f;
        f.pathPrefix = QStringLiteral("/supabase/rest/v1/voice_calls");
        f.status = 500;
        m_standin.server().setFault(f);
        auto s = session(makeSupabaseVoiceCallBackend(*m_alexey, m_standin.siteUrl()));
        LogCapture log;
        await(s->enter(QStringLiteral("c1")));
        // init() does not clear faults, so this one is lifted here before it can reach the next
        // case.
        m_standin.server().clearFaults();
        QCOMPARE(s->activeCallId(), QStringLiteral("c1"));
        QVERIFY(log.contains(QStringLiteral("[voice_call] spurious ringing cleanup: ")));
    }

    void leaveAndEndLocally()
    {
        auto s = session();
        await(s->enter(QStringLiteral("c1")));
        QSignalSpy refresh(s.get(), &VoiceCallActiveSession::hubRefreshRequested);
        // Leaving a call other than the active one keeps c1 active but still asks for a hub
        // refresh.
        await(s->leave(QStringLiteral("c2")));
        QCOMPARE(s->activeCallId(), QStringLiteral("c1"));
        QCOMPARE(refresh.size(), 1);
        await(s->enter(QStringLiteral("c2"))); // replaces the active call
        QCOMPARE(s->activeCallId(), QStringLiteral("c2"));

        LogCapture log;
        m_store->setString(keys::kPendingCallId, QStringLiteral("c2"));
        // One call has to do it all: clear the active call, add the trimmed id to the dismissed
        // list, drop the pending key and log both the end and the leaving.
        await(s->handleVoiceCallEndedLocally(QStringLiteral(" c2 ")));
        QVERIFY(!s->isInCall());
        QVERIFY(s->isVoiceCallDismissedLocally(QStringLiteral("c2")));
        QVERIFY(!m_store->containsKey(keys::kPendingCallId));
        QVERIFY(log.contains(QStringLiteral("[voice_call] ended locally call=c2")));
        QVERIFY(log.contains(QStringLiteral("[voice_call] active session leave call=c2")));
    }

    void syncWithServer()
    {
        const QString stale = m_standin.addCall(kAlexey, kMaria, QStringLiteral("ringing"), 200000)
                                  .value(QStringLiteral("id"))
                                  .toString();
        // A client without a session. It goes first because the signed-in sync below posts to the
        // same path, after which a count of 0 could no longer be checked.
        supabase::SupabaseClient signedOut(m_standin.server().supabaseUrl(), QStringLiteral("test-anon-key"), {},
                                           std::make_shared<supabase::MemorySessionStorage>());
        auto nobody = makeSupabaseVoiceCallBackend(signedOut, m_standin.siteUrl());
        await(syncVoiceCallsWithServer(*nobody, m_standin.siteUrl()));
        QCOMPARE(m_standin.server().requests("POST", QStringLiteral("/api/calls/v1/cleanup")).size(), 0);

        auto backend = makeSupabaseVoiceCallBackend(*m_alexey, m_standin.siteUrl());
        await(syncVoiceCallsWithServer(*backend, m_standin.siteUrl()));
        QCOMPARE(m_standin.calls().call(stale).value(QStringLiteral("state")).toString(), QStringLiteral("missed"));

        standin::Fault f;
        f.pathPrefix = QStringLiteral("/api/calls/v1/cleanup");
        f.status = 500;
        m_standin.server().setFault(f);
        await(syncVoiceCallsWithServer(*backend, m_standin.siteUrl())); // swallowed
        m_standin.server().clearFaults();
    }

private:
    static int qrand_id()
    {
        // A counter is enough for unique file names, as the temporary directory is new for each
        // run.
        static int n = 0;
        return ++n;
    }
};

VERTA_TEST_CLASS(TstVoiceCallState)
#include "tst_voice_call_state.moc"
