#pragma once

#include "platform/lifecycle/lifecycle_service.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace verta::state {
class ProviderContainer;
}

namespace verta::app_update {

class AppReleaseUpdate;

// The application-wide layer that decides when the release check runs: after the window's first
// frame; forced after the next frame following every sign-in; and on each return to the
// foreground, when no check on return ran in the last 30 seconds (the other checks do not count
// for that interval). The checks are AppReleaseUpdate's (appReleaseUpdateProvider). The lifecycle
// and sign-in subscriptions end with this object.
class AppReleasePromptController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    static constexpr qint64 kResumeIntervalMs = 30000;
    using Clock = std::function<qint64()>; // milliseconds of a monotonic clock

    explicit AppReleasePromptController(QObject *parent = nullptr);
    // Checks through `update`, following `lifecycle`; `clock` for the resume interval (the
    // monotonic clock when none). Sign-ins are reported through onSignedIn().
    AppReleasePromptController(std::shared_ptr<AppReleaseUpdate> update, lifecycle::LifecycleService &lifecycle,
                               Clock clock = {}, QObject *parent = nullptr);
    ~AppReleasePromptController() override;

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    // A member signed in: a forced check after the next frame (at once without a window).
    void onSignedIn();
    // The first frame was shown: the first check.
    void onFirstFrame();
    void onLifecycle(lifecycle::LifecycleService::State state);

Q_SIGNALS:
    void windowChanged();

private:
    void followSignIn();
    qint64 now() const;

    std::shared_ptr<AppReleaseUpdate> m_update;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_firstFrame;
    QMetaObject::Connection m_signInFrame;
    QMetaObject::Connection m_authConnection;
    Clock m_clock;
    QElapsedTimer m_monotonic;
    bool m_firstFrameSeen = false;
    std::optional<qint64> m_lastResumeCheck;
};

} // namespace verta::app_update
