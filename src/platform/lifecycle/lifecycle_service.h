#pragma once

#include "platform/state/provider_container.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>
#include <memory>
#include <optional>

namespace verta::lifecycle {

// The application's lifecycle on the desktop (the composition root makes the application's one):
//   resumed   a window of the application has the focus
//   inactive  the window is visible without the focus
//   hidden    the window is minimised or hidden (passed through on the way to paused)
//   paused    the window is minimised or hidden, or the platform suspended the application
// The states are ordered; a change walks through the states between, one signal each (going to
// the background: inactive, hidden, paused; coming back: hidden, inactive, resumed).
class LifecycleService : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum class State { Resumed, Inactive, Hidden, Paused };
    Q_ENUM(State)

    enum class Source {
        Platform, // follows QGuiApplication's application state and the window's visibility
        Manual,   // changes only through setState (tests)
    };

    // What `return after a stay in the background` means for an incoming call.
    static constexpr qint64 incomingCallReturnMs = 800;

    // A monotonic clock in milliseconds.
    using Clock = std::function<qint64()>;

    // Following `source`; times are taken from `clock` (none: a monotonic clock of its own).
    explicit LifecycleService(Source source = Source::Platform, QObject *parent = nullptr, Clock clock = {});

    State state() const { return m_state; }
    static QString stateName(State state);

    // The main window whose visibility counts; without one only the application state does.
    void setWindow(QWindow *window);

    // Moves to `state` through the states between (the platform's own reports do the same).
    void setState(State state);

    // The state the platform's reports mean (visibility none: no window given).
    static State stateFor(Qt::ApplicationState applicationState, std::optional<QWindow::Visibility> visibility);

    // Milliseconds since the application went to the background (the first hidden or paused state
    // after its last return to resumed); none when it has not been there since.
    std::optional<qint64> msSinceBackgrounded() const;
    // How long the background phase that the last return to resumed ended lasted; none when that
    // return followed a merely inactive phase (or there was none).
    std::optional<qint64> lastBackgroundMs() const { return m_lastBackgroundMs; }
    // Whether the last return to resumed came after at least `minimumMs` in the background.
    bool returnedFromBackground(qint64 minimumMs = incomingCallReturnMs) const;

Q_SIGNALS:
    void stateChanged(verta::lifecycle::LifecycleService::State state,
                      verta::lifecycle::LifecycleService::State previous);

private:
    void followPlatform();
    void step(State next);
    qint64 now() const;

    Source m_source;
    State m_state = State::Resumed;
    QPointer<QWindow> m_window;
    QMetaObject::Connection m_windowConnection;
    QElapsedTimer m_elapsed;
    Clock m_clock;
    std::optional<qint64> m_backgroundSince;
    std::optional<qint64> m_lastBackgroundMs;
};

// The application's lifecycle service; without a composition root, one following the platform.
extern const state::Provider<std::shared_ptr<LifecycleService>> lifecycleServiceProvider;

} // namespace verta::lifecycle
