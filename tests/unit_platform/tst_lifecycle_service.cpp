/*
 * Exercises a service that turns what the platform reports about the application and its window
 * into one state, and measures how long the application was in the background. The mapping is
 * tested as a static function; the walk and the times use a manually driven service, and the times
 * also a clock passed in as a function, which makes them exact. The last two tests follow a real
 * window and the application itself, so they depend on the platform plug-in in use.
 */
#include <QtTest>

#include "platform/lifecycle/lifecycle_service.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QWindow>

using namespace verta;
using verta::lifecycle::LifecycleService;
using State = LifecycleService::State;

// Test columns take only types declared to Qt's meta type system. The macro has to stand at global
// scope, before the type is first used as a column.
Q_DECLARE_METATYPE(std::optional<QWindow::Visibility>)

namespace {

QStringList names(const QSignalSpy &spy)
{
    QStringList out;
    for (const auto &args : spy)
        out << LifecycleService::stateName(args.at(0).value<State>());
    return out;
}

} // namespace

// The desktop lifecycle: the mapping of the platform's reports, the walk through states, and the
// time spent in the background.
class TstLifecycleService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void desktopMapping_data()
    {
        QTest::addColumn<Qt::ApplicationState>("application");
        QTest::addColumn<std::optional<QWindow::Visibility>>("visibility");
        QTest::addColumn<State>("expected");
        const std::optional<QWindow::Visibility> none;
        QTest::newRow("focused window") << Qt::ApplicationActive << std::optional(QWindow::Windowed) << State::Resumed;
        QTest::newRow("focused maximised")
            << Qt::ApplicationActive << std::optional(QWindow::Maximized) << State::Resumed;
        QTest::newRow("focused full screen")
            << Qt::ApplicationActive << std::optional(QWindow::FullScreen) << State::Resumed;
        QTest::newRow("visible, unfocused")
            << Qt::ApplicationInactive << std::optional(QWindow::Windowed) << State::Inactive;
        // A minimised or hidden window leads to Paused even while the application counts as
        // active; a hidden or suspended application does so even with a normal window.
        QTest::newRow("minimised") << Qt::ApplicationInactive << std::optional(QWindow::Minimized) << State::Paused;
        QTest::newRow("minimised, still active")
            << Qt::ApplicationActive << std::optional(QWindow::Minimized) << State::Paused;
        QTest::newRow("hidden window") << Qt::ApplicationActive << std::optional(QWindow::Hidden) << State::Paused;
        QTest::newRow("application hidden")
            << Qt::ApplicationHidden << std::optional(QWindow::Windowed) << State::Paused;
        QTest::newRow("application suspended")
            << Qt::ApplicationSuspended << std::optional(QWindow::Windowed) << State::Paused;
        QTest::newRow("no window, active") << Qt::ApplicationActive << none << State::Resumed;
        QTest::newRow("no window, inactive") << Qt::ApplicationInactive << none << State::Inactive;
    }
    void desktopMapping()
    {
        QFETCH(Qt::ApplicationState, application);
        QFETCH(std::optional<QWindow::Visibility>, visibility);
        QFETCH(State, expected);
        QCOMPARE(LifecycleService::stateFor(application, visibility), expected);
    }

    void changesWalkThroughTheStatesBetween()
    {
        LifecycleService s(LifecycleService::Source::Manual);
        QCOMPARE(s.state(), State::Resumed);
        QSignalSpy spy(&s, &LifecycleService::stateChanged);
        // One call passes through the states between and announces each of them. Going back takes
        // the same steps the other way.
        s.setState(State::Paused);
        QCOMPARE(names(spy), (QStringList{"inactive", "hidden", "paused"}));
        spy.clear();
        s.setState(State::Paused);
        QCOMPARE(spy.count(), 0);
        s.setState(State::Resumed);
        QCOMPARE(names(spy), (QStringList{"hidden", "inactive", "resumed"}));
        QCOMPARE(spy.last().at(1).value<State>(), State::Inactive); // the previous state
    }

    void timeInTheBackground_data()
    {
        // steps: "state@ms" in order, then the resume at `resumeAt`
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<qint64>("resumeAt");
        QTest::addColumn<qint64>("lastBackground"); // -1: none
        QTest::addColumn<bool>("returned");
        // The default limit is 800 ms, itself included: 1799 - 1000 = 799 is no return, 1800 -
        // 1000 = 800 is one.
        QTest::newRow("799 ms minimised") << QStringList{"paused@1000"} << qint64(1799) << qint64(799) << false;
        QTest::newRow("800 ms minimised") << QStringList{"paused@1000"} << qint64(1800) << qint64(800) << true;
        QTest::newRow("merely inactive, long") << QStringList{"inactive@0"} << qint64(60000) << qint64(-1) << false;
        // Time runs from the first hidden at 0, not from paused at 700: the inactive phase between
        // them does not restart it, so 900 ms are counted.
        QTest::newRow("from the first hidden")
            << QStringList{"hidden@0", "inactive@300", "paused@700"} << qint64(900) << qint64(900) << true;
        QTest::newRow("inactive first, then hidden")
            << QStringList{"inactive@0", "hidden@500"} << qint64(1200) << qint64(700) << false;
    }
    void timeInTheBackground()
    {
        QFETCH(QStringList, steps);
        QFETCH(qint64, resumeAt);
        QFETCH(qint64, lastBackground);
        QFETCH(bool, returned);
        qint64 now = 0;
        // The service reads the time through this function, which refers to now; being declared
        // first, now outlives the service.
        LifecycleService s(LifecycleService::Source::Manual, nullptr, [&] { return now; });
        const QMap<QString, State> byName{
            {"inactive", State::Inactive}, {"hidden", State::Hidden}, {"paused", State::Paused}};
        for (const QString &step : steps) {
            const auto parts = step.split(QLatin1Char('@'));
            now = parts.at(1).toLongLong();
            s.setState(byName.value(parts.at(0)));
        }
        // One millisecond before the resume the running time must be one less than the final one,
        // as 798 against 799. Even a limit of 0 gives no return yet, since that needs the resume.
        now = resumeAt - 1;
        QCOMPARE(s.msSinceBackgrounded().value_or(-1), lastBackground < 0 ? -1 : lastBackground - 1);
        QVERIFY(!s.returnedFromBackground(0)); // not resumed yet
        now = resumeAt;
        s.setState(State::Resumed);
        QCOMPARE(s.lastBackgroundMs().value_or(-1), lastBackground);
        QCOMPARE(s.returnedFromBackground(), returned);
        QVERIFY(!s.msSinceBackgrounded().has_value());
        // The next return after a merely inactive phase does not count again.
        s.setState(State::Inactive);
        now += 5000;
        s.setState(State::Resumed);
        QVERIFY(!s.returnedFromBackground());
    }

    void followsTheWindowItIsGiven()
    {
        LifecycleService s(LifecycleService::Source::Platform);
        QWindow window;
        window.resize(100, 100);
        s.setWindow(&window); // not shown yet: hidden
        QCOMPARE(s.state(), State::Paused);
        window.show();
        QTRY_COMPARE(window.visibility() != QWindow::Hidden, true);
        // Whether a new window gets the focus depends on the platform, so both states are
        // accepted; the macro runs the event loop until one of them arrives.
        QTRY_VERIFY(s.state() == State::Resumed || s.state() == State::Inactive);
        window.showMinimized();
        if (window.visibility() != QWindow::Minimized)
            QSKIP("this platform plug-in does not minimise windows");
        QTRY_COMPARE(s.state(), State::Paused);
        window.hide();
        QCOMPARE(s.state(), State::Paused);
        s.setWindow(nullptr);
        // Without a window the application's state decides alone: if it is active, the service
        // must have left Paused. Otherwise any state is accepted.
        QVERIFY(s.state() != State::Paused || qGuiApp->applicationState() != Qt::ApplicationActive);
    }

    // A container holds one service for every reader, following the platform.
    void containerSharesOneService()
    {
        state::ProviderContainer container;
        const std::shared_ptr<LifecycleService> a = container.read(lifecycle::lifecycleServiceProvider);
        QVERIFY(a);
        QCOMPARE(a.get(), container.read(lifecycle::lifecycleServiceProvider).get());
        // The shared service has been given no window, so the expected state is worked out from
        // the application alone.
        QCOMPARE(a->state(), LifecycleService::stateFor(qGuiApp->applicationState(), std::nullopt));
    }
};

VERTA_TEST_CLASS(TstLifecycleService)
#include "tst_lifecycle_service.moc"
