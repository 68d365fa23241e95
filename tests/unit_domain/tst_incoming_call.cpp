/*
 * Feeds pairs of a held and an arriving state through IncomingCall: fromRow builds the held call,
 * mergedWith applies a second row of the same id, and the state that survives is compared with the
 * expected one. The second row also brings a column the held call lacks and omits one it has, so a
 * refused state must not cost the row's other data, and a missing column must not wipe what is
 * held.
 */
#include "features/voice_calls/domain/incoming_call.h"
#include "test_registry.h"

#include <QtTest>

using namespace verta::voice_calls;

// A call's state as rows of it arrive out of order: a call only goes forwards (ringing, then
// accepted, then over), so a row read before a later change cannot make it ring again.
class IncomingCallTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stateOnlyGoesForwards_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("arrived");
        QTest::addColumn<QString>("kept");
        QTest::newRow("answered") << "ringing"
                                  << "accepted"
                                  << "accepted";
        QTest::newRow("hung up while ringing") << "ringing"
                                               << "ended"
                                               << "ended";
        QTest::newRow("hung up after the answer") << "accepted"
                                                  << "ended"
                                                  << "ended";
        QTest::newRow("late ringing row after the end") << "ended"
                                                        << "ringing"
                                                        << "ended";
        QTest::newRow("late ringing row after a miss") << "missed"
                                                       << "ringing"
                                                       << "missed";
        QTest::newRow("late ringing row after the answer") << "accepted"
                                                           << "ringing"
                                                           << "accepted";
        QTest::newRow("late answered row after the end") << "rejected"
                                                         << "accepted"
                                                         << "rejected";
        // Going forwards doesn't freeze a call that is over: between these two end states the
        // arriving one is taken, so "missed" gives way to "ended".
        QTest::newRow("one end after another") << "missed"
                                               << "ended"
                                               << "ended";
        // The empty text makes the test leave the state key out of the row altogether, and the
        // held "ended" has to survive that.
        QTest::newRow("a row without a state") << "ended"
                                               << ""
                                               << "ended";
    }
    void stateOnlyGoesForwards()
    {
        QFETCH(QString, held);
        QFETCH(QString, arrived);
        QFETCH(QString, kept);
        const std::optional<IncomingCall> call =
            IncomingCall::fromRow(QJsonObject{{QStringLiteral("id"), QStringLiteral("c-1")},
                                              {QStringLiteral("state"), held},
                                              {QStringLiteral("caller_id"), QStringLiteral("u-1")}});
        // QVERIFY returns from the function when the optional is empty, so the dereferences below
        // are reached only with a call.
        QVERIFY(call);
        // No caller_id here and no call_kind in the held row, which lets the last two checks tell
        // a column taken over from one kept.
        QJsonObject row{{QStringLiteral("id"), QStringLiteral("c-1")}, {QStringLiteral("call_kind"), "video"}};
        if (!arrived.isEmpty())
            row.insert(QStringLiteral("state"), arrived);
        const IncomingCall merged = call->mergedWith(row);
        QCOMPARE(merged.state, kept);
        QCOMPARE(merged.kind, QStringLiteral("video")); // the row's other columns are taken over
        QCOMPARE(merged.callerId, QStringLiteral("u-1"));
    }
};

VERTA_TEST_CLASS(IncomingCallTest)
#include "tst_incoming_call.moc"
