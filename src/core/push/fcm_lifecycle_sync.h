#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include "core/push/fcm_service.h"
#include "platform/lifecycle/lifecycle_service.h"

#include <memory>

namespace verta::push {

// The outermost application-wide layer: after the first frame it makes push ready and processes
// a pending incoming call; on every return to the foreground it does so again (the pending call
// only after a real trip to the background: the push service's pendingIncomingCallDue). The push
// and lifecycle services are the application container's (fcmServiceProvider,
// lifecycleServiceProvider).
class FcmLifecycleSyncController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
public:
    explicit FcmLifecycleSyncController(QObject *parent = nullptr);
    FcmLifecycleSyncController(std::shared_ptr<FcmService> fcm, std::shared_ptr<lifecycle::LifecycleService> lifecycle,
                               QObject *parent = nullptr);

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    // Reports a lifecycle change (wired to the lifecycle service).
    void onLifecycle(AppBackgroundGate::State state);

Q_SIGNALS:
    void windowChanged();

private:
    void onFirstFrame();
    void launchEnsureReady();
    void launchProcessPending();

    std::shared_ptr<FcmService> m_fcm;
    std::shared_ptr<lifecycle::LifecycleService> m_lifecycle;
    AppBackgroundGate m_gate;
    QPointer<QQuickWindow> m_window;
    bool m_firstFrameSeen = false;
};

} // namespace verta::push
