/*
 * Checks how a ProviderContainer builds, caches, rebuilds and disposes the values of providers.
 * Builders find their inputs through ref.watch(), and a change then travels along these links to
 * the listeners; the tests count builds and collect reported values to see that exactly the needed
 * work was done. Disposal of AutoDispose providers waits for the event loop, so those tests call
 * turnEventLoop() before asking ProviderLife whether the state is still there. Values captured by
 * reference in builders and callbacks are declared before the container, because disposal
 * callbacks may run while it is being destroyed.
 */
#include <QtTest>

#include "completer.h"
#include "platform/log/log.h"
#include "platform/state/provider_container.h"
#include "provider_life.h"
#include "test_registry.h"
#include "test_support.h"

using namespace verta;
using namespace verta::state;
using verta::testing::ProviderLife;
using verta::testing::turnEventLoop;

namespace {

// Global providers as the application declares them.
const StateProvider<int> counterProvider{"counterProvider", 1};
// With the initial counter of 1 this gives 2, and the label below gives "n=2". State belongs to a
// container, not to these objects, so each test starts from 1 again.
const Provider<int> doubledProvider{"doubledProvider", [](Ref ref) { return ref.watch(counterProvider) * 2; }};
const Provider<QString> labelProvider{"labelProvider",
                                      [](Ref ref) { return QStringLiteral("n=%1").arg(ref.watch(doubledProvider)); }};

} // namespace

namespace cycles {
// Declared ahead because the builder of cycleA names it. The extern is needed: a const at
// namespace scope would otherwise have internal linkage and could not be declared without its
// definition.
extern const Provider<int> cycleB;
const Provider<int> cycleA{"cycleA", [](Ref ref) { return ref.watch(cycleB) + 1; }};
const Provider<int> cycleB{"cycleB", [](Ref ref) { return ref.watch(cycleA) + 1; }};
const Provider<int> selfWatch{"selfWatch", [](Ref ref) { return ref.watch(selfWatch); }};
} // namespace cycles

// Synchronous semantics: recomputation, laziness, invalidation, disposal, families, overrides.
class TstProviderContainer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void watchChainRecomputesListenedDependents()
    {
        ProviderContainer c;
        QStringList seen;
        // Listening builds the value but does not report it, so the first entry in the list is the
        // first change. The subscription has to be kept in a variable, since it ends when it is
        // destroyed.
        auto sub = c.listen(labelProvider, [&](const QString &s) { seen << s; });
        QCOMPARE(c.read(labelProvider), QStringLiteral("n=2"));
        c.notifier(counterProvider)->set(5);
        QCOMPARE(seen, QStringList{QStringLiteral("n=10")});
        // The counter goes from 5 to 6, so the doubled value is 12 and one more label is reported.
        c.notifier(counterProvider)->update([](int v) { return v + 1; });
        QCOMPARE(seen, (QStringList{QStringLiteral("n=10"), QStringLiteral("n=12")}));
        QCOMPARE(c.read(doubledProvider), 12);
    }

    void diamondRecomputesOnceWithoutGlitch()
    {
        // top -> left, right -> bottom: the bottom sees both sides of one change together.
        int bottomBuilds = 0;
        QList<QPair<int, int>> pairs;
        const StateProvider<int> top{"top", 1};
        const Provider<int> left{"left", [&](Ref ref) { return ref.watch(top) + 100; }};
        const Provider<int> right{"right", [&](Ref ref) { return ref.watch(top) * 10; }};
        const Provider<QPair<int, int>> bottom{"bottom", [&](Ref ref) {
                                                   ++bottomBuilds;
                                                   return qMakePair(ref.watch(left), ref.watch(right));
                                               }};
        ProviderContainer c;
        auto sub = c.listen(bottom, [&](const QPair<int, int> &p) { pairs << p; });
        QCOMPARE(bottomBuilds, 1);
        c.notifier(top)->set(2);
        // One build from listen() and one for the change, although both inputs of the bottom
        // provider changed.
        QCOMPARE(bottomBuilds, 2);
        // With top at 2 the sides are 2 + 100 and 2 * 10. Rebuilding after only one side had
        // changed would add a mixed pair such as (102, 10).
        QCOMPARE(pairs, (QList<QPair<int, int>>{{102, 20}}));
    }

    void equalValueStopsPropagation()
    {
        int parityBuilds = 0, textBuilds = 0;
        const StateProvider<int> number{"number", 1};
        const Provider<bool> odd{"odd", [&](Ref ref) {
                                     ++parityBuilds;
                                     return ref.watch(number) % 2 == 1;
                                 }};
        const Provider<QString> text{"text", [&](Ref ref) {
                                         ++textBuilds;
                                         return ref.watch(odd) ? QStringLiteral("odd") : QStringLiteral("even");
                                     }};
        ProviderContainer c;
        int notified = 0;
        auto sub = c.listen(text, [&](const QString &) { ++notified; });
        // From 1 to 3 the parity is computed again, but it is still true, so the change stops
        // there: the text is not rebuilt and the listener is not called.
        c.notifier(number)->set(3); // still odd
        QCOMPARE(parityBuilds, 2);
        QCOMPARE(textBuilds, 1);
        QCOMPARE(notified, 0);
        c.notifier(number)->set(4);
        QCOMPARE(textBuilds, 2);
        QCOMPARE(notified, 1);
        QCOMPARE(c.read(text), QStringLiteral("even"));
        c.notifier(number)->set(4); // the same value: nothing at all
        // Three builds in all: the first one, the one for 3 and the one for 4. Setting 4 again
        // adds none.
        QCOMPARE(parityBuilds, 3);
    }

    void unlistenedDependentsRecomputeAtNextRead()
    {
        int builds = 0;
        const StateProvider<int> source{"source", 1};
        const Provider<int> derived{"derived", [&](Ref ref) {
                                        ++builds;
                                        return ref.watch(source) + 1;
                                    }};
        ProviderContainer c;
        QCOMPARE(c.read(derived), 2);
        c.notifier(source)->set(10);
        c.notifier(source)->set(20);
        QCOMPARE(builds, 1); // nobody listens: not recomputed yet
        // The two changes cost a single build, which sees only the latest source: 20 + 1 = 21.
        QCOMPARE(c.read(derived), 21);
        QCOMPARE(builds, 2);
        QCOMPARE(c.read(derived), 21);
        QCOMPARE(builds, 2);
    }

    void invalidateRecomputes()
    {
        int builds = 0;
        // The value is the number of the build, so each value below also tells how many times the
        // provider was computed.
        const Provider<int> p{"p", [&](Ref) { return ++builds; }};
        ProviderContainer c;
        // Invalidating must not create a state that does not exist yet.
        c.invalidate(p); // never read: left alone
        QCOMPARE(builds, 0);
        QCOMPARE(c.read(p), 1);
        c.invalidate(p);
        QCOMPARE(builds, 1); // lazy until read
        QCOMPARE(c.read(p), 2);
        QList<int> seen;
        auto sub = c.listen(p, [&](int v) { seen << v; });
        c.invalidate(p); // listened: recomputed at once
        QCOMPARE(seen, QList<int>{3});
        c.invalidate(p);
        QCOMPARE(c.read(p), 4);
        QCOMPARE(seen, (QList<int>{3, 4}));
    }

    void invalidateSelfFromInsideProvider()
    {
        std::optional<Ref> kept;
        int builds = 0;
        const Provider<int> p{"p", [&](Ref ref) {
                                  // Keeps the Ref beyond the build, so that the provider can be
                                  // invalidated from outside through its own handle.
                                  kept = ref;
                                  return ++builds;
                              }};
        ProviderContainer c;
        QList<int> seen;
        auto sub = c.listen(
            p, [&](int v) { seen << v; }, ListenMode::FireImmediately);
        kept->invalidateSelf();
        // The 1 comes from FireImmediately, which reports the current value on subscribing; the 2
        // comes from the rebuild, which happens at once because somebody listens.
        QCOMPARE(seen, (QList<int>{1, 2}));
    }

    void autoDisposeAfterLastListener()
    {
        int builds = 0;
        QStringList events;
        ProviderLife life;
        const Provider<int> p{"p",
                              [&](Ref ref) {
                                  ++builds;
                                  life.track(ref);
                                  ref.onDispose([&] { events << QStringLiteral("disposed"); });
                                  return builds;
                              },
                              Lifetime::AutoDispose};
        ProviderContainer c;
        {
            // The first subscription is closed by hand and the second by its destructor at the end
            // of the scope; both ways have to count as the listener leaving.
            auto a = c.listen(p, [](int) {});
            auto b = c.listen(p, [](int) {});
            a.close();
            turnEventLoop();
            QVERIFY(life.alive()); // b still listens
        }
        QVERIFY(life.alive()); // disposal waits for the event loop
        turnEventLoop();
        QVERIFY(!life.alive());
        QCOMPARE(events, QStringList{QStringLiteral("disposed")});
        // The 2 shows that the state was built again: the old value went with the disposal and was
        // not kept aside.
        QCOMPARE(c.read(p), 2); // computed anew
        turnEventLoop();
        QVERIFY(!life.alive()); // a bare read does not keep it
    }

    void resubscribingInTheSameTurnKeepsState()
    {
        int builds = 0;
        ProviderLife life;
        const Provider<int> p{"p",
                              [&](Ref ref) {
                                  life.track(ref);
                                  return ++builds;
                              },
                              Lifetime::AutoDispose};
        ProviderContainer c;
        Subscription sub = c.listen(p, [](int) {});
        // For a moment nobody listens, but the event loop has not turned. Disposal must look again
        // when it runs and find the new listener; otherwise the value would be built twice.
        sub.close();
        sub = c.listen(p, [](int) {});
        turnEventLoop();
        QVERIFY(life.alive());
        QCOMPARE(builds, 1);
    }

    void keepAliveLinkHoldsUntilClosed()
    {
        KeepAliveLink link;
        ProviderLife life;
        const Provider<int> p{"p",
                              [&](Ref ref) {
                                  life.track(ref);
                                  // The link is handed out of the builder so that the test decides
                                  // when to close it. Without it the read below would leave the
                                  // state to be disposed at the next turn, as nobody listens.
                                  link = ref.keepAlive();
                                  return 1;
                              },
                              Lifetime::AutoDispose};
        ProviderContainer c;
        QCOMPARE(c.read(p), 1);
        turnEventLoop();
        QVERIFY(life.alive());
        link.close();
        turnEventLoop();
        QVERIFY(!life.alive());
    }

    void dependentsKeepAutoDisposeDependenciesAlive()
    {
        QStringList disposed;
        ProviderLife leafLife, middleLife;
        const Provider<int> leaf{"leaf",
                                 [&](Ref ref) {
                                     leafLife.track(ref);
                                     ref.onDispose([&] { disposed << QStringLiteral("leaf"); });
                                     return 1;
                                 },
                                 Lifetime::AutoDispose};
        const Provider<int> middle{"middle",
                                   [&](Ref ref) {
                                       middleLife.track(ref);
                                       ref.onDispose([&] { disposed << QStringLiteral("middle"); });
                                       return ref.watch(leaf) + 1;
                                   },
                                   Lifetime::AutoDispose};
        // Declared without AutoDispose, so it stays after a bare read and, by watching middle,
        // holds middle and leaf too. The values add up as 1, 2 and 3.
        const Provider<int> keeper{"keeper", [&](Ref ref) { return ref.watch(middle) + 1; }};
        {
            ProviderContainer c;
            QCOMPARE(c.read(keeper), 3);
            turnEventLoop();
            QVERIFY(middleLife.alive() && leafLife.alive()); // a kept-alive dependent holds the chain
        }
        // Here it is the end of the container that disposes the states. A dependent goes before
        // what it depends on, so middle's callback still runs while leaf exists.
        QCOMPARE(disposed, (QStringList{QStringLiteral("middle"), QStringLiteral("leaf")}));

        disposed.clear();
        ProviderContainer c;
        {
            auto sub = c.listen(middle, [](int) {});
        }
        // One call is enough for both: when middle is disposed, leaf loses its last dependent and
        // follows in the same order.
        turnEventLoop();
        QVERIFY(!middleLife.alive());
        QVERIFY(!leafLife.alive()); // released once its only dependent went
        QCOMPARE(disposed, (QStringList{QStringLiteral("middle"), QStringLiteral("leaf")}));
    }

    void onDisposeRunsInOrderBeforeRebuildAndAtDisposal()
    {
        QStringList log;
        const StateProvider<int> dep{"dep", 0};
        const Provider<int> p{"p",
                              [&](Ref ref) {
                                  const int v = ref.watch(dep);
                                  log << QStringLiteral("build %1").arg(v);
                                  // The value is copied into the callback because the local
                                  // variable ends with the build; each callback thus names the
                                  // build that registered it.
                                  ref.onDispose([&, v] { log << QStringLiteral("first %1").arg(v); });
                                  ref.onDispose([&, v] { log << QStringLiteral("second %1").arg(v); });
                                  return v;
                              },
                              Lifetime::AutoDispose};
        ProviderContainer c;
        {
            auto sub = c.listen(p, [](int) {});
            c.notifier(dep)->set(1);
        }
        turnEventLoop();
        // The callbacks of build 0 run before build 1 starts and do not run again later. Within
        // one build they run in the order they were registered.
        QCOMPARE(log, (QStringList{"build 0", "first 0", "second 0", "build 1", "first 1", "second 1"}));
    }

    void listenedProviderIsReportedToListenerOfRefListen()
    {
        // ref.listen follows another provider without recomputing, and stops at rebuild.
        const StateProvider<int> source{"source", 0};
        const StateProvider<int> generation{"generation", 0};
        QList<int> heard;
        const Provider<int> watcher{"watcher", [&](Ref ref) {
                                        const int g = ref.watch(generation);
                                        // The number heard tells which build was listening:
                                        // generation 0 with source 1 gives 1, and generation 1
                                        // with source 2 gives 1 * 100 + 2 = 102.
                                        ref.listen(source, [&, g](int v) { heard << g * 100 + v; });
                                        return g;
                                    }};
        ProviderContainer c;
        auto sub = c.listen(watcher, [](int) {});
        c.notifier(source)->set(1);
        c.notifier(generation)->set(1);
        c.notifier(source)->set(2);
        // A listener of the first build that survived the rebuild would add a 2 to the list. A 101
        // would mean that listening again reports the current value.
        QCOMPARE(heard, (QList<int>{1, 102}));
        QCOMPARE(c.read(watcher), 1);
    }

    void familyMembersAreKeyed()
    {
        int builds = 0;
        const Family<Provider<QString>, QString> greeting{"greeting", [&](Ref, QString who) {
                                                              ++builds;
                                                              return QStringLiteral("hi ") + who;
                                                          }};
        const Family<Provider<int>, int> square{"square", [](Ref, int n) { return n * n; }};
        ProviderContainer c;
        QCOMPARE(c.read(greeting(QStringLiteral("ann"))), QStringLiteral("hi ann"));
        // Each call of the family makes a provider object anew, so it is the equal key, not the
        // object, that leads to the existing state.
        QCOMPARE(c.read(greeting(QStringLiteral("ann"))), QStringLiteral("hi ann"));
        QCOMPARE(builds, 1); // equal keys share one state
        QCOMPARE(c.read(greeting(QStringLiteral("bob"))), QStringLiteral("hi bob"));
        QCOMPARE(builds, 2);
        QCOMPARE(c.read(square(7)), 49);
        QCOMPARE(greeting(QStringLiteral("ann")).name(), QStringLiteral("greeting(ann)"));
        QCOMPARE(square(7).name(), QStringLiteral("square(7)"));

        c.invalidate(greeting); // every member
        QCOMPARE(c.read(greeting(QStringLiteral("ann"))), QStringLiteral("hi ann"));
        QCOMPARE(c.read(greeting(QStringLiteral("bob"))), QStringLiteral("hi bob"));
        // Two builds before the invalidation and one more for each member after it. Invalidating
        // only one of them would give 3.
        QCOMPARE(builds, 4);
    }

    void overridesReplaceProvidersForDependents()
    {
        const Family<Provider<int>, int> plusOne{"plusOne", [](Ref, int n) { return n + 1; }};
        // Three kinds of override side by side: a fixed starting value for a state, a new builder
        // for a whole family and a fixed value for one member of that same family.
        ProviderContainer c({
            counterProvider.overrideWithValue(21),
            plusOne.overrideWith([](Ref, int n) { return n + 1000; }),
            plusOne(5).overrideWithValue(-5),
        });
        // The doubled provider is not overridden itself; its own builder runs on the replaced
        // counter, 21 * 2.
        QCOMPARE(c.read(doubledProvider), 42); // the dependent sees the override
        c.notifier(counterProvider)->set(1);   // an overridden state stays settable
        // The counter is now 1, and the chain above it gives 2 and then "n=2", so the override set
        // only the start value.
        QCOMPARE(c.read(labelProvider), QStringLiteral("n=2"));
        QCOMPARE(c.read(plusOne(5)), -5); // a single member wins over the family's override
        QCOMPARE(c.read(plusOne(6)), 1006);

        ProviderContainer plain; // overrides live in their container only
        QCOMPARE(plain.read(doubledProvider), 2);
        ProviderContainer factory(
            {doubledProvider.overrideWith([](Ref ref) { return ref.watch(counterProvider) * 3; })});
        // Here the builder in the middle is replaced: the counter keeps its initial 1, the new
        // builder gives 1 * 3, and the label on top is built as usual.
        QCOMPARE(factory.read(labelProvider), QStringLiteral("n=3"));
    }

    // A provider's definition is made on its first use; a copy taken before that use and one taken
    // after it are the same provider: one state in a container, reached by the original's override.
    void copiesAreTheSameProvider()
    {
        int builds = 0;
        const StateProvider<int> original{"original", [&](Ref) {
                                              ++builds;
                                              return 7;
                                          }};
        const StateProvider<int> copiedBeforeUse = original;
        ProviderContainer c;
        // Going through the copy builds the state with 7 and sets it to 8. Had the copy a state of
        // its own, the original would still read 7 and the build count would reach 2.
        c.notifier(copiedBeforeUse)->set(8);
        const StateProvider<int> copiedAfterUse = original;
        QCOMPARE(c.read(original), 8);
        QCOMPARE(c.read(copiedAfterUse), 8);
        QCOMPARE(builds, 1);
        QCOMPARE(copiedBeforeUse.name(), QStringLiteral("original"));

        // The override is made from the original and read only through the copies, so it must be
        // found by the shared definition and not by the object's address.
        ProviderContainer overridden({original.overrideWithValue(3)});
        QCOMPARE(overridden.read(copiedBeforeUse), 3);
        QCOMPARE(overridden.read(copiedAfterUse), 3);
    }

    void buildErrorsAreRethrownAndRecoverable()
    {
        const StateProvider<bool> broken{"broken", true};
        const Provider<int> p{"p", [&](Ref ref) {
                                  // The watch comes before the throw, so the failed build has
                                  // still recorded what it depends on. That is how a later change
                                  // of this state can rebuild it.
                                  if (ref.watch(broken))
                                      throw StateError(QStringLiteral("not_ready"));
                                  return 7;
                              }};
        const Provider<int> dependent{"dependent", [&](Ref ref) { return ref.watch(p) + 1; }};
        ProviderContainer c;
        QList<int> seen;
        // Listening to a provider whose build fails does not throw here; the error comes out when
        // the value is read.
        auto sub = c.listen(dependent, [&](int v) { seen << v; });
        try {
            // The dependent has no error of its own: the one thrown in p passes through its watch
            // and arrives with its code unchanged.
            c.read(dependent);
            QFAIL("expected the build error");
        } catch (const StateError &e) {
            QCOMPARE(e.code(), QStringLiteral("not_ready"));
        }
        c.notifier(broken)->set(false);
        // Clearing the flag rebuilds p as 7 and the dependent as 8, without any explicit
        // invalidation. The failed state itself was not reported to the listener.
        QCOMPARE(seen, QList<int>{8});
    }

    void cyclesAreReportedAsErrors_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("chain");
        // The chain starts at the provider that was read and ends where it closes, so the same
        // name stands at both ends.
        QTest::newRow("two providers") << 0 << QStringLiteral("cycleA -> cycleB -> cycleA");
        QTest::newRow("watching itself") << 1 << QStringLiteral("selfWatch -> selfWatch");
    }
    void cyclesAreReportedAsErrors()
    {
        QFETCH(int, which);
        QFETCH(QString, chain);
        testing::LogCapture logs;
        ProviderContainer c;
        try {
            if (which == 0)
                c.read(cycles::cycleA);
            else
                c.read(cycles::selfWatch);
            QFAIL("expected a cycle error");
        } catch (const ProviderCycleError &e) {
            QCOMPARE(e.code(), QStringLiteral("provider_cycle"));
            QCOMPARE(e.text(), QStringLiteral("provider_cycle: ") + chain);
        }
        // The same chain must reach the log as well as the exception, so a cycle is traceable even
        // when a caller swallows the error.
        QVERIFY(logs.contains(QStringLiteral("[state] dependency cycle: ") + chain));
        // The failure is the providers' state, not a broken container.
        QCOMPARE(c.read(doubledProvider), 2);
    }

    void subscriptionOutlivingContainerIsHarmless()
    {
        // Declared outside the scope so that it outlives the container. Closing it then, even
        // twice, must not touch the container that is gone.
        Subscription sub;
        QStringList heard;
        {
            ProviderContainer c;
            sub = c.listen(labelProvider, [&](const QString &s) { heard << s; });
            c.notifier(counterProvider)->set(3);
            QCOMPARE(heard, QStringList{QStringLiteral("n=6")}); // it listens while the container lives
        }
        sub.close(); // and closes harmlessly after it
        sub.close();
    }

    void refOfDisposedProviderThrows()
    {
        std::optional<Ref> kept;
        ProviderLife life;
        const Provider<int> p{"p",
                              [&](Ref ref) {
                                  kept = ref;
                                  life.track(ref);
                                  return 1;
                              },
                              Lifetime::AutoDispose};
        ProviderContainer c;
        c.read(p);
        // Only a bare read has used the provider, so this turn disposes it, while the kept Ref
        // remains as a handle to a state that no longer exists.
        turnEventLoop();
        QVERIFY(!life.alive());
        QVERIFY(!kept->mounted());
        try {
            // A disposed Ref refuses reads with an error of its own, even though the counter
            // provider itself could still be read through the container.
            kept->read(counterProvider);
            QFAIL("expected provider_disposed");
        } catch (const StateError &e) {
            QCOMPARE(e.code(), QStringLiteral("provider_disposed"));
        }
        bool ran = false;
        // Registering late must not lose the cleanup: no disposal will come any more, so the
        // callback is run on the spot.
        kept->onDispose([&] { ran = true; }); // already gone: runs at once
        QVERIFY(ran);
        kept->invalidateSelf(); // harmless
    }

    void failingListenerDoesNotStopOthers()
    {
        testing::LogCapture logs;
        ProviderContainer c;
        int second = 0;
        // The failing listener subscribes first, so the second one hears of the change only if the
        // exception is caught for each listener separately.
        auto a = c.listen(counterProvider, [](int) { throw StateError(QStringLiteral("boom")); });
        auto b = c.listen(counterProvider, [&](int v) { second = v; });
        // The exception must not come out of set() either, since this call stands outside any try
        // block; it ends up in the log under the provider's name.
        c.notifier(counterProvider)->set(9);
        QCOMPARE(second, 9);
        QVERIFY(logs.contains(QStringLiteral("[state] a listener of counterProvider failed: boom")));
    }
};

VERTA_TEST_CLASS(TstProviderContainer)
#include "tst_provider_container.moc"
