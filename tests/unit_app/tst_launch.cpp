/*
 * Runs the app's launch sequence with stub steps, then checks the push service and the gate that
 * tells a real trip to the background from a short blink. A launch test takes steps that write
 * their names into a shared Trace, replaces one of them with a step that throws, hangs or calls
 * the real push service, and drives the coroutine to its end on a nested event loop. The returned
 * error, the trace and the captured log then show which failures stop a launch and which it
 * survives. The last two tests feed lifecycle states by hand, one on a clock of its own and one in
 * real time.
 */
#include <QtTest>

#include "app/launch.h"
#include "core/push/fcm_lifecycle_sync.h"
#include "core/push/fcm_service.h"
#include "platform/lifecycle/lifecycle_service.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "test_registry.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <memory>

using namespace verta;
using namespace std::chrono_literals;

namespace {

// Records which steps ran.
struct Trace {
    // In call order, so comparing the whole list checks both which steps ran and in what sequence.
    QStringList steps;
};

// Steps that succeed at once and describe a signed-out user. Each lambda holds its own reference
// to the trace. The bodies never suspend and a QCoro::Task starts running when called, so the
// captures are read while the closure still exists.
app::LaunchSteps tracedSteps(std::shared_ptr<Trace> trace)
{
    app::LaunchSteps s;
    s.initializeBackend = [trace]() -> QCoro::Task<void> {
        trace->steps << QStringLiteral("backend");
        co_return;
    };
    s.initializeLocale = [trace]() -> QCoro::Task<void> {
        trace->steps << QStringLiteral("locale");
        co_return;
    };
    s.ensurePushReady = [trace]() -> QCoro::Task<void> {
        trace->steps << QStringLiteral("push");
        co_return;
    };
    s.signedInUserId = [trace]() -> std::optional<QString> {
        trace->steps << QStringLiteral("session");
        // No user id means that the profile step must not be reached; a test that wants it
        // replaces this callback.
        return std::nullopt;
    };
    s.syncLocaleFromProfile = [trace](QString userId) -> QCoro::Task<void> {
        // The id is part of the entry, so "user-1" would be traced as "profile:user-1".
        trace->steps << QStringLiteral("profile:") + userId;
        co_return;
    };
    return s;
}

// Coroutines take what they use as parameters: a capturing lambda's closure may be gone by the
// time the coroutine resumes.
QCoro::Task<void> finishLate(std::shared_ptr<bool> flag)
{
    // Longer than the 5-second bound of the launch, so the launch has to return while this is
    // still waiting.
    co_await async::delay(8000ms);
    *flag = true;
}

// Blocks the test, but waitFor spins an event loop, so timers inside the sequence still fire. The
// steps come by value: a test that passes an lvalue keeps its own copy.
app::LaunchResult run(app::LaunchSteps steps)
{
    return QCoro::waitFor(app::runLaunchSequence(std::move(steps)));
}

} // namespace

class TstLaunch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signedOutLaunchRunsEveryStepInOrderWithoutProfileRead()
    {
        auto trace = std::make_shared<Trace>();
        const auto result = run(tracedSteps(trace));
        QVERIFY(!result.error);
        QCOMPARE(trace->steps, (QStringList{"backend", "locale", "push", "session"}));
    }

    void guardedFailureStopsTheRestAndSkipsPushAndProfile_data()
    {
        QTest::addColumn<bool>("failBackend");
        QTest::addColumn<QStringList>("expectedSteps");
        // The failing step itself is in the list, because it writes its name before it throws;
        // what follows it must be absent.
        QTest::newRow("backend throws") << true << QStringList{"backend"};
        QTest::newRow("locale throws") << false << QStringList{"backend", "locale"};
    }
    void guardedFailureStopsTheRestAndSkipsPushAndProfile()
    {
        QFETCH(bool, failBackend);
        QFETCH(QStringList, expectedSteps);
        auto trace = std::make_shared<Trace>();
        auto steps = tracedSteps(trace);
        // The name is a parameter and so lives in the coroutine's frame.
        auto failing = [trace](QString name) -> QCoro::Task<void> {
            trace->steps << name;
            throw AppException(QStringLiteral("Не задан SUPABASE_URL. Передайте значение через -DSUPABASE_URL=..."));
            // Never reached, but its presence makes the lambda a coroutine: the exception is kept
            // in the task and surfaces where the task is awaited, not at the call.
            co_return;
        };
        if (failBackend)
            steps.initializeBackend = [failing] { return failing(QStringLiteral("backend")); };
        else
            steps.initializeLocale = [failing] { return failing(QStringLiteral("locale")); };
        const auto result = run(steps);
        QVERIFY(result.error);
        QCOMPARE(trace->steps, expectedSteps);
        // The message of an AppException has to reach the user's text unchanged, with no prefix or
        // type name.
        QCOMPARE(app::launchErrorText(result.error),
                 QStringLiteral("Не задан SUPABASE_URL. Передайте значение через -DSUPABASE_URL=..."));
    }

    void launchErrorTextOfOtherErrorsIsTheirOwnText()
    {
        // A standard exception that is no AppException; its what() text is expected as it is.
        const auto e = std::make_exception_ptr(std::runtime_error("keychain locked"));
        QCOMPARE(app::launchErrorText(e), QStringLiteral("keychain locked"));
    }

    void pushUnavailableIsReportedByThePushServiceOnly()
    {
        testing::LogCapture log;
        push::FcmService service(std::make_shared<push::UnavailablePushMessaging>());
        auto trace = std::make_shared<Trace>();
        auto steps = tracedSteps(trace);
        // Capturing the service by reference is enough, since run() returns only after this step
        // has ended.
        steps.ensurePushReady = [&service] { return service.ensureReadyAndSync(); };
        const auto result = run(steps);
        QVERIFY(!result.error);
        QVERIFY(log.contains(QStringLiteral("[fcm] Firebase недоступен в этой сборке")));
        // This line belongs to a push step that throws. Its absence shows that the service deals
        // with missing messaging itself and ends normally.
        QVERIFY(!log.contains(QStringLiteral("[fcm] start failed")));
        QVERIFY(!service.isReady());
    }

    void pushFailureIsLoggedAndTheLaunchGoesOn()
    {
        testing::LogCapture log;
        auto trace = std::make_shared<Trace>();
        auto steps = tracedSteps(trace);
        steps.ensurePushReady = []() -> QCoro::Task<void> {
            throw StateError(QStringLiteral("messaging_permission_missing"));
            co_return;
        };
        const auto result = run(steps);
        QVERIFY(!result.error);
        // The session step comes after push, so its entry proves that the sequence went past the
        // failure.
        QVERIFY(trace->steps.contains(QStringLiteral("session")));
        // The closing newline is part of the match: nothing may follow the error's own text on
        // that line.
        QVERIFY(log.contains(QStringLiteral("[fcm] start failed (app continues): messaging_permission_missing\n")));
    }

    void signedInProfileFailureIsSwallowedWithoutALine()
    {
        testing::LogCapture log;
        auto trace = std::make_shared<Trace>();
        auto steps = tracedSteps(trace);
        // A signed-in user is what makes the sequence go on to the profile step. This replacement
        // leaves no "session" entry in the trace.
        steps.signedInUserId = [] { return std::optional<QString>(QStringLiteral("user-1")); };
        steps.syncLocaleFromProfile = [](QString) -> QCoro::Task<void> {
            throw TransportError(TransportError::Kind::ConnectionError, QStringLiteral("Connection refused"));
            co_return;
        };
        QElapsedTimer t;
        t.start();
        const auto result = run(steps);
        QVERIFY(!result.error);
        // A failed read must end the step at once instead of sitting out the time limit.
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed()))); // not the 5-second bound
        QVERIFY(!log.contains(QStringLiteral("profile locale sync timeout")));
    }

    void hangingProfileReadGivesWayAtTheBoundAndFinishesLater()
    {
        testing::LogCapture log;
        // Shared with the coroutine, which is still pending when run() returns and writes the flag
        // later.
        auto finishedLate = std::make_shared<bool>(false);
        auto trace = std::make_shared<Trace>();
        auto steps = tracedSteps(trace);
        steps.signedInUserId = [] { return std::optional<QString>(QStringLiteral("user-1")); };
        // An ordinary function, not a coroutine: it hands the pointer to finishLate as an
        // argument, so nothing depends on this closure afterwards.
        steps.syncLocaleFromProfile = [finishedLate](QString) { return finishLate(finishedLate); };
        QElapsedTimer t;
        t.start();
        const auto result = run(steps); // the real 5-second bound
        const qint64 waited = t.elapsed();
        QVERIFY(!result.error);
        // The lower limit leaves 100 ms for timer inaccuracy; the upper one lies below the 8
        // seconds of the step, so the launch cannot have waited for its end.
        QVERIFY2(waited >= 4900 && waited < 7500, qPrintable(QString::number(waited)));
        QVERIFY(log.contains(QStringLiteral("[supabase] profile locale sync timeout — продолжаем без сети")));
        QVERIFY(!*finishedLate);
        // About 3 of the 8 seconds are left at this point, so 5 seconds of waiting are enough.
        QTRY_VERIFY_WITH_TIMEOUT(*finishedLate, 5000); // not cancelled
    }

    void backgroundGateNeedsEightHundredMillisecondsHiddenOrPaused_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<bool>("expected");
        using S = push::AppBackgroundGate::State;
        // The limit is inclusive: 800 ms passes and 799 ms in the next row does not. Inactive
        // never counts, even after 5 seconds, while Detached does.
        QTest::newRow("hidden 800ms") << int(S::Hidden) << 800 << true;
        QTest::newRow("paused 799ms") << int(S::Paused) << 799 << false;
        QTest::newRow("inactive only") << int(S::Inactive) << 5000 << false;
        QTest::newRow("detached 2s") << int(S::Detached) << 2000 << true;
    }
    void backgroundGateNeedsEightHundredMillisecondsHiddenOrPaused()
    {
        QFETCH(int, state);
        QFETCH(int, elapsedMs);
        QFETCH(bool, expected);
        const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'000'000, Qt::UTC);
        QDateTime now = t0;
        // The gate asks this lambda for the time, so assigning to now moves its clock without any
        // waiting.
        push::AppBackgroundGate gate([&now] { return now; });
        gate.onLifecycle(push::AppBackgroundGate::State(state));
        now = t0.addMSecs(elapsedMs / 2);
        // In the 800 ms row this second report comes at 400 ms. If it restarted the count, only
        // 400 ms would remain and the row would fail.
        gate.onLifecycle(push::AppBackgroundGate::State(state)); // earliest time kept
        now = t0.addMSecs(elapsedMs);
        QCOMPARE(gate.consumeResumedFromBackground(), expected);
        QVERIFY(!gate.consumeResumedFromBackground()); // consumed
    }

    // Back in front after a real trip to the background, the push service says a pending call is
    // due; a short blink says nothing.
    void lifecycleSyncTellsWhenAPendingCallIsDue()
    {
        auto fcm = std::make_shared<push::FcmService>(std::make_shared<push::UnavailablePushMessaging>());
        // With the Manual source the state changes through setState alone, so the test decides
        // every transition.
        auto lifecycle = std::make_shared<lifecycle::LifecycleService>(lifecycle::LifecycleService::Source::Manual);
        push::FcmLifecycleSyncController sync(fcm, lifecycle);
        QSignalSpy due(fcm.get(), &push::FcmService::pendingIncomingCallDue);
        using L = lifecycle::LifecycleService::State;
        // Hidden and Resumed follow each other directly, far below the 800 ms limit.
        lifecycle->setState(L::Hidden);
        lifecycle->setState(L::Resumed);
        QCOMPARE(due.count(), 0);
        lifecycle->setState(L::Paused);
        // No clock is passed in here, so the time has to pass for real: 50 ms more than the limit.
        QTest::qWait(850); // paused for that long on purpose
        lifecycle->setState(L::Resumed);
        QCOMPARE(due.count(), 1);
    }
};

// The include below brings in moc's output for a Q_OBJECT class defined in a .cpp file, so it has
// to come after the class.
VERTA_TEST_CLASS(TstLaunch)
#include "tst_launch.moc"
