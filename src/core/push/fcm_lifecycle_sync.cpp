/*
 * Turns window and lifecycle events into work for the push service. The first frame of a window
 * and each return to the foreground start a token sync; the first frame, and a return after long
 * enough in the background, also announce that a pending call is due. The background gate holds
 * the timing, and the first-frame flag keeps the start-up work to one run.
 */
#include "core/push/fcm_lifecycle_sync.h"

#include "core/core_logging.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/lifecycle/lifecycle_service.h"
#include "platform/state/app_container.h"

namespace verta::push {

FcmLifecycleSyncController::FcmLifecycleSyncController(QObject *parent)
    : FcmLifecycleSyncController(app::appContainer().read(fcmServiceProvider),
                                 app::appContainer().read(lifecycle::lifecycleServiceProvider), parent)
{
}

FcmLifecycleSyncController::FcmLifecycleSyncController(std::shared_ptr<FcmService> fcm,
                                                       std::shared_ptr<lifecycle::LifecycleService> lifecycle,
                                                       QObject *parent)
    : QObject(parent), m_fcm(std::move(fcm)), m_lifecycle(std::move(lifecycle))
{
    // Passing this as the context ends the connection when the controller is destroyed, so the
    // captured pointer is not used afterwards.
    connect(m_lifecycle.get(), &lifecycle::LifecycleService::stateChanged, this,
            [this](lifecycle::LifecycleService::State state) {
                using L = lifecycle::LifecycleService::State;
                using G = AppBackgroundGate::State;
                switch (state) {
                case L::Resumed: onLifecycle(G::Resumed); break;
                case L::Inactive: onLifecycle(G::Inactive); break;
                case L::Hidden: onLifecycle(G::Hidden); break;
                case L::Paused: onLifecycle(G::Paused); break;
                }
            });
}

void FcmLifecycleSyncController::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    // Dropping the old window's connections keeps a window replaced before its first frame from
    // triggering the start-up work; the new window is connected instead.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (m_window)
        m_lifecycle->setWindow(m_window);
    // Once a frame has been seen, later windows are not connected: changing windows does not
    // repeat the start-up.
    if (m_window && !m_firstFrameSeen)
        connect(m_window, &QQuickWindow::frameSwapped, this, &FcmLifecycleSyncController::onFirstFrame,
                Qt::SingleShotConnection);
    Q_EMIT windowChanged();
}

void FcmLifecycleSyncController::onFirstFrame()
{
    if (m_firstFrameSeen)
        return;
    m_firstFrameSeen = true;
    launchEnsureReady();
    launchProcessPending();
}

void FcmLifecycleSyncController::onLifecycle(AppBackgroundGate::State state)
{
    // The gate must hear of the change before the early return, since the states that are not
    // Resumed are the ones that start its background timer.
    m_gate.onLifecycle(state);
    if (state != AppBackgroundGate::State::Resumed)
        return;
    launchEnsureReady();
    if (m_gate.consumeResumedFromBackground())
        launchProcessPending();
}

void FcmLifecycleSyncController::launchEnsureReady()
{
    // The lambda holds its own shared pointer, so the service does not depend on this controller's
    // lifetime. A failure is just logged.
    async::fireAndForget([fcm = m_fcm]() { return fcm->ensureReadyAndSync(); },
                         [](std::exception_ptr e) {
                             qCWarning(lcFcm).noquote() << QStringLiteral("ensureReadyAndSync: ") + errorText(e);
                         });
}

void FcmLifecycleSyncController::launchProcessPending()
{
    Q_EMIT m_fcm->pendingIncomingCallDue();
}

} // namespace verta::push
