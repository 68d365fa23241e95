/*
 * Turns Qt's application state and the main window's visibility into one of four ordered states,
 * and times the stays in the background. Both platform signals lead to followPlatform, which reads
 * the two values afresh and hands the outcome of stateFor to setState. That walks there through
 * step, which keeps the timestamps and emits the signal.
 */
#include "platform/lifecycle/lifecycle_service.h"

#include <QGuiApplication>

namespace verta::lifecycle {

LifecycleService::LifecycleService(Source source, QObject *parent, Clock clock)
    : QObject(parent), m_source(source), m_clock(std::move(clock))
{
    m_elapsed.start();
    if (m_source != Source::Platform)
        return;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Assigned directly instead of through setState: the starting state emits no signal and
        // starts no background time.
        m_state = stateFor(app->applicationState(), std::nullopt);
        connect(app, &QGuiApplication::applicationStateChanged, this, &LifecycleService::followPlatform);
    }
}

const state::Provider<std::shared_ptr<LifecycleService>> lifecycleServiceProvider{
    QStringLiteral("lifecycleServiceProvider"), [](state::Ref) { return std::make_shared<LifecycleService>(); }};

QString LifecycleService::stateName(State state)
{
    switch (state) {
    case State::Resumed: return QStringLiteral("resumed");
    case State::Inactive: return QStringLiteral("inactive");
    case State::Hidden: return QStringLiteral("hidden");
    case State::Paused: return QStringLiteral("paused");
    }
    return {};
}

void LifecycleService::setWindow(QWindow *window)
{
    disconnect(m_windowConnection);
    m_window = window;
    if (window && m_source == Source::Platform)
        m_windowConnection = connect(window, &QWindow::visibilityChanged, this, &LifecycleService::followPlatform);
    followPlatform();
}

LifecycleService::State LifecycleService::stateFor(Qt::ApplicationState applicationState,
                                                   std::optional<QWindow::Visibility> visibility)
{
    // The window outweighs the application state: Minimized with ApplicationActive gives Paused.
    // Hidden is never the result here, only a stop on setState's way.
    if (visibility && (*visibility == QWindow::Minimized || *visibility == QWindow::Hidden))
        return State::Paused;
    switch (applicationState) {
    case Qt::ApplicationActive: return State::Resumed;
    case Qt::ApplicationInactive: return State::Inactive;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended: return State::Paused;
    }
    return State::Inactive;
}

void LifecycleService::followPlatform()
{
    if (m_source != Source::Platform)
        return;
    const auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    std::optional<QWindow::Visibility> visibility;
    if (m_window)
        visibility = m_window->visibility();
    setState(stateFor(app->applicationState(), visibility));
}

void LifecycleService::setState(State state)
{
    // From Resumed (0) to Paused (3) this takes three steps; a state equal to the present one
    // emits nothing.
    while (m_state != state)
        step(State(int(m_state) + (int(state) > int(m_state) ? 1 : -1)));
}

void LifecycleService::step(State next)
{
    const State previous = m_state;
    m_state = next;
    if (next == State::Hidden || next == State::Paused) {
        // The first background state sets the time. Passing on to Paused, or through Inactive and
        // back, does not restart it.
        if (!m_backgroundSince)
            m_backgroundSince = now();
    } else if (next == State::Resumed) {
        // Cleared first, so that a return from a merely inactive phase does not keep an older
        // duration. Background from 1000 to 1900 gives 900, enough for the default minimum of 800.
        m_lastBackgroundMs.reset();
        if (m_backgroundSince)
            m_lastBackgroundMs = now() - *m_backgroundSince;
        m_backgroundSince.reset();
    }
    Q_EMIT stateChanged(next, previous);
}

std::optional<qint64> LifecycleService::msSinceBackgrounded() const
{
    if (!m_backgroundSince)
        return std::nullopt;
    return now() - *m_backgroundSince;
}

bool LifecycleService::returnedFromBackground(qint64 minimumMs) const
{
    return m_state == State::Resumed && m_lastBackgroundMs && *m_lastBackgroundMs >= minimumMs;
}

qint64 LifecycleService::now() const
{
    return m_clock ? m_clock() : m_elapsed.elapsed();
}

} // namespace verta::lifecycle
