/*
 * Drives future, stream and notifier providers by hand and checks which states their listeners and
 * awaiting callers get. A build waits on a Completer; completing or failing it resumes the build
 * inside that call, so most effects can be checked on the next line without an event loop. Script
 * gives each build a gate of its own, which lets results arrive out of order. await() runs the
 * loop only for a task that is not yet finished, and turnEventLoop() gives auto-dispose its
 * chance. Each slot makes its own container, so provider values do not carry over between slots.
 */
#include <QtTest>

#include "completer.h"
#include "platform/errors/errors.h"
#include "platform/state/provider_container.h"
#include "provider_life.h"
#include "test_registry.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <deque>

using namespace verta;
using namespace verta::state;
using verta::testing::Completer;
using verta::testing::ProviderLife;
using verta::testing::turnEventLoop;

namespace {

// One completer per build of a future provider, handed out in order.
struct Script {
    // A deque leaves references to earlier gates valid when a later build appends its own; a
    // vector could move them.
    std::deque<Completer<int>> gates;
    int builds = 0;
    // Called from inside a build, so gates are numbered in the order in which builds start. A
    // build that never calls it is not counted.
    Completer<int> &next()
    {
        ++builds;
        gates.emplace_back();
        return gates.back();
    }
    // Builds count from 1, so gate(1) is gates[0]. Asking for a build that has not started makes
    // at() throw std::out_of_range, which exposes a rebuild that did not happen.
    Completer<int> &gate(int build) { return gates.at(size_t(build - 1)); }
};

// The comparable part of an AsyncValue. The error is kept as text because exception pointers
// compare by identity, and two equal errors made separately would differ.
struct Snapshot {
    bool loading;
    std::optional<int> value;
    QString error;
    bool operator==(const Snapshot &) const = default;
};
Snapshot snap(const AsyncValue<int> &v)
{
    // The value is copied out, so a snapshot stored by a listener stays as it was when the
    // provider moves on.
    return {v.isLoading(), v.valueOrNull() ? std::optional<int>(*v.valueOrNull()) : std::nullopt, v.errorText()};
}
// QtTest finds this overload through the argument's type and prints its text when a comparison
// fails; it frees the buffer with delete[], hence qstrdup. The value and the error are filled in
// by one arg() call, so a percent sign with a digit in an error text is not taken for a
// placeholder.
char *toString(const Snapshot &s)
{
    return qstrdup(QStringLiteral("{loading=%1 value=%2 error=%3}")
                       .arg(s.loading)
                       .arg(s.value ? QString::number(*s.value) : QStringLiteral("-"), s.error)
                       .toUtf8()
                       .constData());
}

// Uses up the task and blocks until it ends, rethrowing its error. On a timeout the error is
// std::runtime_error, which the handlers for provider errors in this suite do not catch, so the
// slot fails.
template<class T>
T await(QCoro::Task<T> &&task)
{
    return verta::testing::awaitTask(std::move(task));
}

std::exception_ptr backendError(const QString &message)
{
    return std::make_exception_ptr(BackendQueryError(message, QStringLiteral("PGRST116")));
}

// A notifier of a counter that depends on a step provider.
const StateProvider<int> stepProvider{"stepProvider", 1};

// Increments add the current step, while a change of the step runs build() again and discards the
// count: at 102 with step 1, setting the step to 5 gives 500.
class CounterNotifier : public Notifier<int> {
public:
    int builds = 0;
    void increment()
    {
        // The step is read, not watched, since the dependency belongs to build(). Going through
        // ref() is also what makes this call throw once the notifier is disposed.
        update([this](int v) { return v + ref().read(stepProvider); });
    }
    // Needs no Ref, so on a disposed notifier it is silently ignored where increment() throws.
    void reset() { setState(0); }

protected:
    int build() override
    {
        ++builds;
        // The factor 100 keeps built values apart from incremented ones in the expected lists.
        return ref().watch(stepProvider) * 100;
    }
};
const NotifierProvider<CounterNotifier> counterNotifierProvider{"counterNotifierProvider"};

// Neither watches the step nor counts builds. Its -1 cannot come from the real build with the
// steps used here, so it shows which class ran.
class FakeCounter : public CounterNotifier {
protected:
    int build() override { return -1; }
};

// An asynchronous notifier whose build waits for a gate.
class SelectionNotifier : public AsyncNotifier<QString> {
public:
    // The gate is borrowed, not owned, and has to exist when build() runs. A null gate means there
    // is nothing to wait for.
    explicit SelectionNotifier(Completer<QString> *gate) : m_gate(gate) {}
    void select(const QString &key) { setData(key); }
    // Runs as far as the wait before returning to the caller, so the loading state set by guard()
    // can be seen at once.
    QCoro::Task<void> load(Completer<QString> *work)
    {
        co_await guard([work]() -> QCoro::Task<QString> { co_return co_await work->wait(); });
    }

protected:
    QCoro::Task<QString> build() override
    {
        if (!m_gate)
            co_return QString();
        co_return co_await m_gate->wait();
    }

private:
    Completer<QString> *m_gate;
};

// Notifiers that load in build() from a source that answers at once: the loaded state is set
// before build() returns its default.
class LoadsAtOnceNotifier : public Notifier<int> {
protected:
    int build() override
    {
        // With step 1 this sets 10. The watch makes a change of the step run build() again, so the
        // rule is tested on a rebuild too.
        setState(ref().watch(stepProvider) * 10);
        // This default must not replace the state set above; a container that simply stored the
        // return value would show 0.
        return 0;
    }
};

class LoadsAtOnceAsyncNotifier : public AsyncNotifier<QString> {
public:
    explicit LoadsAtOnceAsyncNotifier(Completer<QString> *gate) : m_gate(gate) {}

protected:
    QCoro::Task<QString> build() override
    {
        // Set before the first suspension, so the first read already finds data. What the gate
        // delivers later is the result that has to be dropped.
        setData(QStringLiteral("stored"));
        co_return co_await m_gate->wait();
    }

private:
    Completer<QString> *m_gate;
};

} // namespace

namespace async_cycles {
// A const at namespace scope is local to its file by default, so extern is needed to name
// pingProvider before its definition. The lambdas use the two providers only when run, so the
// order of construction does no harm.
extern const FutureProvider<int> pingProvider;
const FutureProvider<int> pongProvider{
    "pongProvider", [](Ref ref) -> QCoro::Task<int> { co_return co_await ref.watchFuture(pingProvider) + 1; }};
const FutureProvider<int> pingProvider{
    "pingProvider", [](Ref ref) -> QCoro::Task<int> { co_return co_await ref.watchFuture(pongProvider) + 1; }};
} // namespace async_cycles

// Future, stream and notifier providers, awaiting their values, and the QML adapter.
class TstAsyncProviders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void futureGoesLoadingDataErrorKeepingPreviousValue()
    {
        Script script;
        const FutureProvider<int> p{"p", [&](Ref) -> QCoro::Task<int> { co_return co_await script.next().wait(); }};
        ProviderContainer c;
        QList<Snapshot> seen;
        // Firing at once records the first loading state, which would otherwise be missed. The
        // subscription also keeps the provider in use, so each invalidate() below starts a new
        // build straight away and the next gate exists.
        auto sub = c.listen(
            p, [&](const AsyncValue<int> &v) { seen << snap(v); }, ListenMode::FireImmediately);
        script.gate(1).complete(1);
        c.invalidate(p);
        script.gate(2).fail(backendError(QStringLiteral("row missing")));
        c.invalidate(p);
        script.gate(3).complete(3);
        // The expected text is made from the same error type, so the slot does not depend on how
        // that type words its message.
        const QString err = BackendQueryError(QStringLiteral("row missing"), QStringLiteral("PGRST116")).text();
        const QList<Snapshot> expected{
            {true, std::nullopt, {}}, // first load
            {false, 1, {}},           // data
            {true, 1, {}},            // reloading: the previous value stays
            {false, 1, err},          // failed: the previous value still there
            {true, 1, err},           // reloading after the failure
            {false, 3, {}},           // new data clears the error
        };
        // The sizes are compared first because at() may not be called past the end; the loop then
        // stops at the first state that differs.
        QCOMPARE(seen.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(seen.at(i), expected.at(i));
        QCOMPARE(script.builds, 3);
    }

    // The first column is an index into the array of states in the slot below, so the two must
    // keep the same order.
    void whenPicksWhatAViewShows_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first load") << 0 << "loading";
        QTest::newRow("data") << 1 << "data 5";
        QTest::newRow("reloading with value") << 2 << "data 5";
        QTest::newRow("error after data") << 3 << "error boom";
        QTest::newRow("reloading after error") << 4 << "loading";
    }
    void whenPicksWhatAViewShows()
    {
        QFETCH(int, state);
        QFETCH(QString, shown);
        const auto boom = std::make_exception_ptr(StateError(QStringLiteral("boom")));
        // The fourth state holds 5 and an error, and the error wins. The fifth has no earlier
        // value, so it shows loading; it does not settle what a reload after an error with a value
        // would show.
        const AsyncValue<int> states[] = {
            AsyncValue<int>::loading(),
            AsyncValue<int>::data(5),
            AsyncValue<int>::data(5).asLoading(),
            AsyncValue<int>::error(boom).withPreviousValue(AsyncValue<int>::data(5)),
            AsyncValue<int>::error(boom).asLoading(),
        };
        const QString got =
            states[state].when([](int v) { return QStringLiteral("data %1").arg(v); },
                               [](std::exception_ptr e) { return QStringLiteral("error ") + errorText(e); },
                               [] { return QStringLiteral("loading"); });
        QCOMPARE(got, shown);
    }

    void supersededResultsAreDropped()
    {
        Script script;
        const FutureProvider<int> p{"p", [&](Ref) -> QCoro::Task<int> { co_return co_await script.next().wait(); }};
        ProviderContainer c;
        auto sub = c.listen(p, [](const AsyncValue<int> &) {});
        c.invalidate(p); // the first build is still running
        // The second build finishes first. Its 2 must stay although the first build delivers 1
        // afterwards.
        script.gate(2).complete(2);
        script.gate(1).complete(1); // arrives late: ignored
        QCOMPARE(snap(c.read(p)), (Snapshot{false, 2, {}}));
    }

    void synchronousFailureOfABuildIsItsErrorState()
    {
        const FutureProvider<int> p{"p", [](Ref) -> QCoro::Task<int> {
                                        // Thrown before any wait. As the body is a coroutine, the
                                        // exception is stored in its task instead of escaping from
                                        // the call.
                                        throw AuthError(QStringLiteral("no session"), 401);
                                        // Never reached, but this keyword is what makes the lambda
                                        // a coroutine. Without it the exception would come
                                        // straight out of the factory call.
                                        co_return 0;
                                    }};
        ProviderContainer c;
        // The task runs as soon as it is called, so the first read already finds the error, with
        // no loading state and no turn of the event loop.
        const auto v = c.read(p);
        QVERIFY(!v.isLoading());
        QCOMPARE(v.errorText(), AuthError(QStringLiteral("no session"), 401).text());
    }

    void readFutureAwaitsAndRethrows()
    {
        Script script;
        const FutureProvider<int> p{"p", [&](Ref) -> QCoro::Task<int> { co_return co_await script.next().wait(); }};
        ProviderContainer c;
        auto pending = c.readFuture(p);
        QVERIFY(!pending.isReady());
        script.gate(1).complete(41);
        QCOMPARE(await(std::move(pending)), 41);

        auto settled = c.readFuture(p);
        QVERIFY(settled.isReady()); // data already there
        QCOMPARE(await(std::move(settled)), 41);

        c.invalidate(p);
        auto failing = c.readFuture(p); // waits for the new computation, not the old value
        QVERIFY(!failing.isReady());
        script.gate(2).fail(backendError(QStringLiteral("denied")));
        // Catching the exact type checks that the original exception comes through the container
        // with its fields. If await() returned normally, QFAIL would end the slot.
        try {
            await(std::move(failing));
            QFAIL("expected the provider's error");
        } catch (const BackendQueryError &e) {
            QCOMPARE(e.message(), QStringLiteral("denied"));
            QCOMPARE(e.code(), QStringLiteral("PGRST116"));
        }
    }

    void readFutureKeepsAutoDisposeProviderAlive()
    {
        Script script;
        bool disposed = false;
        ProviderLife life;
        const FutureProvider<int> p{"p",
                                    [&](Ref ref) -> QCoro::Task<int> {
                                        life.track(ref);
                                        ref.onDispose([&] { disposed = true; });
                                        co_return co_await script.next().wait();
                                    },
                                    Lifetime::AutoDispose};
        ProviderContainer c;
        auto pending = c.readFuture(p);
        // Nothing listens to the provider, so only the pending future can keep it from being
        // disposed in these turns.
        turnEventLoop();
        QVERIFY(life.alive());
        QVERIFY(!disposed);
        script.gate(1).complete(5);
        QCOMPARE(await(std::move(pending)), 5);
        turnEventLoop();
        QVERIFY(disposed);
        // One build shows that the provider was not disposed and started again while the future
        // waited.
        QCOMPARE(script.builds, 1);
    }

    void readFutureFailsWhenContainerGoesFirst()
    {
        Script script;
        const FutureProvider<int> p{"p", [&](Ref) -> QCoro::Task<int> { co_return co_await script.next().wait(); }};
        // Held by pointer so that the container can be destroyed in mid-slot while the future is
        // still waiting.
        auto c = std::make_unique<ProviderContainer>();
        auto pending = c->readFuture(p);
        c.reset();
        try {
            await(std::move(pending));
            QFAIL("expected provider_disposed");
        } catch (const StateError &e) {
            QCOMPARE(e.code(), QStringLiteral("provider_disposed"));
        }
        script.gate(1).complete(1); // the build's late result goes nowhere
    }

    void watchFutureRestartsOnlyWhenDependencyRestarts()
    {
        Script store;
        int readerBuilds = 0;
        const FutureProvider<int> storeProvider{
            "storeProvider", [&](Ref) -> QCoro::Task<int> { co_return co_await store.next().wait(); }};
        const FutureProvider<int> readerProvider{"readerProvider", [&](Ref ref) -> QCoro::Task<int> {
                                                     ++readerBuilds;
                                                     // watchFuture ties the reader to the store's
                                                     // computation, not to each of its states. Watching
                                                     // the AsyncValue would run the reader again when the
                                                     // store went from loading to data.
                                                     co_return co_await ref.watchFuture(storeProvider) * 2;
                                                 }};
        ProviderContainer c;
        auto pending = c.readFuture(readerProvider);
        store.gate(1).complete(10);
        QCOMPARE(await(std::move(pending)), 20);
        QCOMPARE(readerBuilds, 1); // the store finishing does not start the reader again

        // The earlier future has ended and no longer holds the reader in use. With this listener,
        // the invalidation below restarts the reader at once instead of at its next read.
        auto sub = c.listen(readerProvider, [](const AsyncValue<int> &) {});
        c.invalidate(storeProvider);
        QCOMPARE(readerBuilds, 2); // the store starting again does
        store.gate(2).complete(11);
        QCOMPARE(snap(c.read(readerProvider)), (Snapshot{false, 22, {}}));
    }

    void watchingAsyncValueFollowsEveryState()
    {
        Script script;
        const FutureProvider<int> p{"p", [&](Ref) -> QCoro::Task<int> { co_return co_await script.next().wait(); }};
        const Provider<QString> label{"label", [&](Ref ref) {
                                          return ref.watch(p).when(
                                              [](int v) { return QString::number(v); },
                                              [](std::exception_ptr) { return QStringLiteral("error"); },
                                              [] { return QStringLiteral("…"); });
                                      }};
        ProviderContainer c;
        QStringList seen;
        auto sub = c.listen(
            label, [&](const QString &s) { seen << s; }, ListenMode::FireImmediately);
        script.gate(1).complete(7);
        // While reloading, p keeps 7, so when() gives "7" again. The label is unchanged and its
        // listener is not called, which is why "7" appears once in the list.
        c.invalidate(p);
        script.gate(2).fail(std::make_exception_ptr(StateError(QStringLiteral("x"))));
        QCOMPARE(seen, (QStringList{"…", "7", "error"}));
    }

    void asyncCycleIsReported()
    {
        testing::LogCapture logs;
        ProviderContainer c;
        try {
            // ping awaits pong and pong awaits ping, so the cycle closes during the first read.
            // Unreported, each would wait for the other until the timeout.
            await(c.readFuture(async_cycles::pingProvider));
            QFAIL("expected a cycle error");
        } catch (const ProviderCycleError &e) {
            // "provider_cycle: a -> b -> a", from the provider that closed the cycle.
            QVERIFY(e.text().startsWith(QStringLiteral("provider_cycle: ")));
            // 16 is the length of "provider_cycle: ". A chain such as a -> b -> a then splits into
            // three names.
            const QStringList chain = e.text().mid(16).split(QStringLiteral(" -> "));
            // Which provider closes the cycle is left open, so only the equal ends and the
            // presence of both names are checked.
            QCOMPARE(chain.first(), chain.last());
            QVERIFY(chain.contains(QStringLiteral("pingProvider")));
            QVERIFY(chain.contains(QStringLiteral("pongProvider")));
        }
    }

    void futureOverrides_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("error");
        QTest::newRow("value") << 0 << false << QString();
        QTest::newRow("error state") << 1 << false << QStringLiteral("offline");
        QTest::newRow("loading state") << 2 << true << QString();
        QTest::newRow("factory") << 3 << false << QString();
    }
    void futureOverrides()
    {
        QFETCH(int, kind);
        QFETCH(bool, loading);
        QFETCH(QString, error);
        bool realBuildRan = false;
        const FutureProvider<int> p{"p", [&](Ref) -> QCoro::Task<int> {
                                        realBuildRan = true;
                                        co_return 0;
                                    }};
        // In the order of the kind column: a plain value, an error state, a loading state and a
        // replacement build.
        const Override overrides[] = {
            p.overrideWithValue(8),
            p.overrideWithValue(AsyncValue<int>::error(std::make_exception_ptr(StateError(QStringLiteral("offline"))))),
            p.overrideWithValue(AsyncValue<int>::loading()),
            p.overrideWith([](Ref) -> QCoro::Task<int> { co_return 8; }),
        };
        ProviderContainer c({overrides[kind]});
        const auto v = c.read(p);
        QCOMPARE(v.isLoading(), loading);
        QCOMPARE(v.errorText(), error);
        // Only the two kinds that yield 8 are awaited: the error state would throw and the loading
        // state would never finish.
        if (!loading && error.isEmpty())
            QCOMPARE(await(c.readFuture(p)), 8);
        QVERIFY(!realBuildRan);
    }

    void futureFamilyMembersAreKeyedAndOverridable()
    {
        QStringList built;
        QHash<QString, ProviderLife> lives;
        const Family<FutureProvider<QString>, QString> byId{"byId",
                                                            [&](Ref ref, QString id) -> QCoro::Task<QString> {
                                                                built << id;
                                                                lives[id].track(ref);
                                                                co_return QStringLiteral("item ") + id;
                                                            },
                                                            Lifetime::AutoDispose};
        // The override is bound to key 9 alone; the other members still run the real build.
        ProviderContainer c({byId(QStringLiteral("9")).overrideWithValue(QStringLiteral("fake 9"))});
        QCOMPARE(await(c.readFuture(byId(QStringLiteral("1")))), QStringLiteral("item 1"));
        QCOMPARE(await(c.readFuture(byId(QStringLiteral("2")))), QStringLiteral("item 2"));
        QCOMPARE(await(c.readFuture(byId(QStringLiteral("9")))), QStringLiteral("fake 9"));
        // Subscribed before the event loop turns, while member 1 still has its value. In the turns
        // that follow, it stays and member 2, which has no listener, goes.
        auto keep = c.listen(byId(QStringLiteral("1")), [](const AsyncValue<QString> &) {});
        turnEventLoop();
        QVERIFY(lives.value(QStringLiteral("1")).alive());
        QVERIFY(!lives.value(QStringLiteral("2")).alive()); // auto-disposed member by member
        // "9" is missing because its override replaced the build. "1" appears once because the
        // listener found the member still there.
        QCOMPARE(built, (QStringList{"1", "2"}));
    }

    void streamProviderFollowsItsSource()
    {
        struct Source : QObject {
            int subscribed = 0, unsubscribed = 0;
            std::optional<StreamSink<int>> sink;
        } source;
        const StateProvider<int> generation{"generation", 0};
        const StreamProvider<int> p{"p",
                                    [&](Ref ref, StreamSink<int> sink) {
                                        // This dependency is the way to restart the stream:
                                        // changing it disposes the current subscription and runs
                                        // this function again.
                                        ref.watch(generation);
                                        ++source.subscribed;
                                        // A copy is taken out so that the test can feed the stream
                                        // itself, and each new subscription overwrites it.
                                        source.sink = sink;
                                        ref.onDispose([&] { ++source.unsubscribed; });
                                    },
                                    Lifetime::AutoDispose};
        ProviderContainer c;
        QList<Snapshot> seen;
        auto sub = c.listen(
            p, [&](const AsyncValue<int> &v) { seen << snap(v); }, ListenMode::FireImmediately);
        // Asked for before any value exists, so this future waits for the first one added.
        auto first = c.readFuture(p);
        source.sink->add(1);
        QCOMPARE(await(std::move(first)), 1);
        source.sink->add(2);
        source.sink->addError(std::make_exception_ptr(StateError(QStringLiteral("lost"))));
        // Copied before the restart, which puts the new subscription's sink in its place.
        const auto oldSink = *source.sink;
        c.notifier(generation)->set(1); // the stream is set up again
        oldSink.add(99);                // ignored: the old sink is no longer the stream's
        source.sink->add(3);
        // The error leaves the 2 in place, and the restart keeps both value and error while
        // loading. Only the 3 clears the error; the 99 is nowhere in the list.
        QCOMPARE(seen, (QList<Snapshot>{{true, std::nullopt, {}},
                                        {false, 1, {}},
                                        {false, 2, {}},
                                        {false, 2, QStringLiteral("lost")},
                                        {true, 2, QStringLiteral("lost")},
                                        {false, 3, {}}}));
        QCOMPARE(source.subscribed, 2);
        QCOMPARE(source.unsubscribed, 1);
        // The last listener goes, but the provider is disposed only when the event loop turns.
        // That makes the second unsubscribe; the first came from the restart.
        sub.close();
        turnEventLoop();
        QCOMPARE(source.unsubscribed, 2);
    }

    void notifierOwnsItsState()
    {
        ProviderContainer c;
        QList<int> seen;
        // Without immediate firing the built value 100 is not reported, so the list starts with
        // 101.
        auto sub = c.listen(counterNotifierProvider, [&](int v) { seen << v; });
        const auto n = c.notifier(counterNotifierProvider);
        n->increment();
        n->increment();
        c.notifier(stepProvider)->set(5); // build runs again on the same notifier
        n->increment();
        // 100 + 1 = 101, then 102; step 5 rebuilds to 5 * 100 = 500, and the next increment adds
        // 5.
        QCOMPARE(seen, (QList<int>{101, 102, 500, 505}));
        QCOMPARE(n->builds, 2);
        // The rebuild kept the object, so pointers to a notifier taken earlier stay current.
        QCOMPARE(c.notifier(counterNotifierProvider).get(), n.get());

        ProviderContainer faked({counterNotifierProvider.overrideWith([] { return std::make_shared<FakeCounter>(); })});
        QCOMPARE(faked.read(counterNotifierProvider), -1);
        QVERIFY(dynamic_cast<FakeCounter *>(faked.notifier(counterNotifierProvider).get()));
    }

    void disposedNotifierIgnoresChanges()
    {
        // A counter that reports its builds and its disposal.
        class TrackedCounter : public CounterNotifier {
        public:
            explicit TrackedCounter(ProviderLife life) : m_life(std::move(life)) {}

        protected:
            int build() override
            {
                // Tracked from build() because the Ref belongs to the notifier only once the
                // container has set it up.
                m_life.track(ref());
                return CounterNotifier::build();
            }

        private:
            ProviderLife m_life;
        };
        ProviderLife life;
        const NotifierProvider<CounterNotifier> p{"p", [life] { return std::make_shared<TrackedCounter>(life); },
                                                  Lifetime::AutoDispose};
        ProviderContainer c;
        // Holding this pointer keeps the object, not the provider: with no listener the provider
        // is disposed in the next turns.
        const auto n = c.notifier(p);
        QVERIFY(life.alive());
        turnEventLoop();
        QVERIFY(!life.alive());
        n->reset(); // a disposed notifier's state stays as it was
        QCOMPARE(n->state(), 100);
        try {
            n->increment(); // its Ref is gone
            QFAIL("expected provider_disposed");
        } catch (const StateError &e) {
            QCOMPARE(e.code(), QStringLiteral("provider_disposed"));
        }
    }

    void asyncNotifierStateSetByHandWinsOverBuild()
    {
        Completer<QString> gate;
        const NotifierProvider<SelectionNotifier> p{"p", [&] { return std::make_shared<SelectionNotifier>(&gate); }};
        ProviderContainer c;
        QVERIFY(c.read(p).isLoading());
        auto value = c.readFuture(p);
        c.notifier(p)->select(QStringLiteral("chosen")); // before the stored value has loaded
        QCOMPARE(await(std::move(value)), QStringLiteral("chosen"));
        // The stored value arrives after the choice was made by hand and must not replace it.
        gate.complete(QStringLiteral("stored"));
        QCOMPARE(c.read(p).value(), QStringLiteral("chosen"));
    }

    // A state set while build() runs is kept: at the first build, at a rebuild, and for an
    // asynchronous notifier that sets it before its first wait (the build's result is dropped).
    void stateSetDuringBuildIsKept()
    {
        ProviderContainer c;
        const NotifierProvider<LoadsAtOnceNotifier> p{"p"};
        QList<int> seen;
        auto sub = c.listen(
            p, [&](int v) { seen << v; }, ListenMode::FireImmediately);
        QCOMPARE(c.read(p), 10);
        c.notifier(stepProvider)->set(3);
        QCOMPARE(c.read(p), 30);
        // The default 0 is in neither place: listeners see only the state set inside build(), at
        // the first build and at the rebuild.
        QCOMPARE(seen, (QList<int>{10, 30}));

        Completer<QString> gate;
        const NotifierProvider<LoadsAtOnceAsyncNotifier> a{
            "a", [&] { return std::make_shared<LoadsAtOnceAsyncNotifier>(&gate); }};
        QCOMPARE(c.read(a).value(), QStringLiteral("stored"));
        gate.complete(QStringLiteral("built"));
        QTest::qWait(0); // a turn of the event loop in which the value may not change
        QCOMPARE(c.read(a).value(), QStringLiteral("stored"));
    }

    void asyncNotifierGuardReportsLoadingThenOutcome()
    {
        Completer<QString> gate;
        // Completed in advance, so build() passes its wait without suspending.
        gate.complete(QStringLiteral("stored"));
        const NotifierProvider<SelectionNotifier> p{"p", [&] { return std::make_shared<SelectionNotifier>(&gate); }};
        ProviderContainer c;
        QCOMPARE(await(c.readFuture(p)), QStringLiteral("stored"));

        Completer<QString> ok, broken;
        auto n = c.notifier(p);
        auto loading = n->load(&ok);
        QVERIFY(c.read(p).isLoading());
        QCOMPARE(c.read(p).value(), QStringLiteral("stored")); // kept meanwhile
        ok.complete(QStringLiteral("fresh"));
        await(std::move(loading));
        QCOMPARE(c.read(p).value(), QStringLiteral("fresh"));

        auto failing = n->load(&broken);
        broken.fail(std::make_exception_ptr(StateError(QStringLiteral("save_failed"))));
        // This await does not throw: guard() turns the failure into the notifier's error state,
        // which is read below.
        await(std::move(failing));
        const auto s = c.read(p);
        QVERIFY(!s.isLoading());
        QCOMPARE(s.errorText(), QStringLiteral("save_failed"));
        // The failed work leaves the last good value beside the error, so a view can still show
        // it.
        QCOMPARE(*s.valueOrNull(), QStringLiteral("fresh"));
    }

    void notifierAndStateFamilies()
    {
        const Family<StateProvider<bool>, QString> mutedProvider{
            "mutedProvider", [](Ref, QString chat) { return chat == QLatin1String("general"); }};
        // The null gate lets each member's build finish at once with an empty text; the key serves
        // only to tell members apart.
        const Family<NotifierProvider<SelectionNotifier>, int> selectionProvider{
            "selectionProvider", [](int) { return std::make_shared<SelectionNotifier>(nullptr); }};
        // The value is added while the stream is still being set up, and it must not be lost.
        const Family<StreamProvider<int>, int> tickerProvider{
            "tickerProvider", [](Ref, StreamSink<int> sink, int start) { sink.add(start); }};
        ProviderContainer c({mutedProvider(QStringLiteral("news")).overrideWithValue(true)});
        QCOMPARE(c.read(mutedProvider(QStringLiteral("general"))), true);
        QCOMPARE(c.read(mutedProvider(QStringLiteral("other"))), false);
        QCOMPARE(c.read(mutedProvider(QStringLiteral("news"))), true);
        c.notifier(mutedProvider(QStringLiteral("other")))->set(true);
        QCOMPARE(c.read(mutedProvider(QStringLiteral("other"))), true);
        QCOMPARE(c.read(mutedProvider(QStringLiteral("general"))), true);

        c.notifier(selectionProvider(1))->select(QStringLiteral("a"));
        c.notifier(selectionProvider(2))->select(QStringLiteral("b"));
        QCOMPARE(c.read(selectionProvider(1)).value(), QStringLiteral("a"));
        QCOMPARE(await(c.readFuture(selectionProvider(2))), QStringLiteral("b"));
        QVERIFY(c.notifier(selectionProvider(1)) != c.notifier(selectionProvider(2)));

        QCOMPARE(await(c.readFuture(tickerProvider(40))), 40);
        // A member's name carries its key, so members of one family can be told apart by name.
        QCOMPARE(tickerProvider(40).name(), QStringLiteral("tickerProvider(40)"));
    }
};

VERTA_TEST_CLASS(TstAsyncProviders)
#include "tst_async_providers.moc"
