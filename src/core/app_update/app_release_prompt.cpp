/*
 * Turns three events into release checks: the window's first frame, a sign-in and a return to the
 * foreground. Each path ends in AppReleaseUpdate::checkAndPromptInBackground, forced only for
 * sign-ins. Frame signals are taken through queued connections that are dropped after one use, so
 * the checks run on this object's thread. The object must outlive none of its senders, because its
 * destructor cuts the connections first.
 */
#include "core/app_update/app_release_prompt.h"

#include "core/app_update/app_release_update.h"
#include "platform/state/app_container.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

namespace verta::app_update {

AppReleasePromptController::AppReleasePromptController(QObject *parent)
    : AppReleasePromptController(app::appContainer().read(appReleaseUpdateProvider),
                                 *app::appContainer().read(lifecycle::lifecycleServiceProvider), {}, parent)
{
    followSignIn();
}

AppReleasePromptController::AppReleasePromptController(std::shared_ptr<AppReleaseUpdate> update,
                                                       lifecycle::LifecycleService &lifecycle, Clock clock,
                                                       QObject *parent)
    : QObject(parent), m_update(std::move(update)), m_clock(std::move(clock))
{
    m_monotonic.start();
    connect(&lifecycle, &lifecycle::LifecycleService::stateChanged, this,
            [this](lifecycle::LifecycleService::State state) { onLifecycle(state); });
}

// QObject's own destructor would drop these connections only after the members are gone, so they
// are cut here while the handlers' state still exists.
AppReleasePromptController::~AppReleasePromptController()
{
    QObject::disconnect(m_authConnection);
    QObject::disconnect(m_firstFrame);
    QObject::disconnect(m_signInFrame);
}

void AppReleasePromptController::followSignIn()
{
    if (!supabase::supabaseClient())
        return;
    m_authConnection = connect(supabase::supabaseClient(), &supabase::SupabaseClient::authStateChanged, this,
                               [this](const supabase::AuthState &state) {
                                   if (state.event == supabase::AuthChangeEvent::SignedIn)
                                       onSignedIn();
                               });
}

qint64 AppReleasePromptController::now() const
{
    return m_clock ? m_clock() : m_monotonic.elapsed();
}

void AppReleasePromptController::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    QObject::disconnect(m_firstFrame);
    m_window = window;
    Q_EMIT windowChanged();
    // m_firstFrameSeen outlives a change of window, so a replacement window does not trigger the
    // first check again.
    if (!m_window || m_firstFrameSeen)
        return;
    // With a threaded render loop frameSwapped is emitted on the render thread; the queued
    // connection brings the call back to this object's thread.
    m_firstFrame = connect(m_window, &QQuickWindow::frameSwapped, this, &AppReleasePromptController::onFirstFrame,
                           Qt::QueuedConnection);
}

void AppReleasePromptController::onFirstFrame()
{
    QObject::disconnect(m_firstFrame);
    // Several frames may already be queued before the disconnect takes effect; the flag lets one
    // of them through.
    if (m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    if (m_update)
        m_update->checkAndPromptInBackground(false);
}

void AppReleasePromptController::onSignedIn()
{
    if (!m_update)
        return;
    if (!m_window) {
        m_update->checkAndPromptInBackground(true);
        return;
    }
    if (m_signInFrame)
        return; // a forced check already waits for the next frame
    m_signInFrame = connect(
        m_window, &QQuickWindow::frameSwapped, this,
        [this] {
            QObject::disconnect(m_signInFrame);
            m_signInFrame = {};
            if (m_update)
                m_update->checkAndPromptInBackground(true);
        },
        Qt::QueuedConnection);
    // An idle window swaps no frames, so one is requested; otherwise the forced check could wait
    // indefinitely.
    m_window->update();
}

void AppReleasePromptController::onLifecycle(lifecycle::LifecycleService::State state)
{
    if (state != lifecycle::LifecycleService::State::Resumed || !m_update)
        return;
    const qint64 at = now();
    // Skipped returns do not move the mark. With a check at 10000 ms, a return at 35000 is skipped
    // and one at 40000 checks again.
    if (m_lastResumeCheck && at - *m_lastResumeCheck < kResumeIntervalMs)
        return;
    m_lastResumeCheck = at;
    m_update->checkAndPromptInBackground(false);
}

} // namespace verta::app_update
