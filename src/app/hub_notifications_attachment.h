#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace verta::hub {
class HubCounters;
}

namespace verta::app {

// The hub counters' application-wide layer: after the window's first frame it attaches the
// application container's hub counters (hubNotificationsProvider); when it goes it detaches them.
class HubNotificationsAttachment : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool attached READ isAttached NOTIFY attachedChanged)
public:
    explicit HubNotificationsAttachment(QObject *parent = nullptr);
    ~HubNotificationsAttachment() override;

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    bool isAttached() const { return m_attached; }

Q_SIGNALS:
    void windowChanged();
    void attachedChanged();

private:
    void attachNow();

    std::shared_ptr<hub::HubCounters> m_notifier;
    QPointer<QQuickWindow> m_window;
    bool m_attached = false;
};

} // namespace verta::app
