/*
 * Attaches the hub counters once a window has swapped a frame: setWindow() arms a one-shot
 * connection to attachNow(), and the destructor detaches only what was attached.
 */
#include "app/hub_notifications_attachment.h"

#include "features/hub/data/hub_notifications_provider.h"
#include "platform/state/app_container.h"

namespace verta::app {

HubNotificationsAttachment::HubNotificationsAttachment(QObject *parent)
    : QObject(parent), m_notifier(appContainer().read(hub::hubNotificationsProvider))
{
}

HubNotificationsAttachment::~HubNotificationsAttachment()
{
    if (m_attached && m_notifier)
        m_notifier->detach();
}

void HubNotificationsAttachment::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    m_window = window;
    if (m_window && !m_attached)
        connect(m_window, &QQuickWindow::frameSwapped, this, &HubNotificationsAttachment::attachNow,
                Qt::SingleShotConnection);
    Q_EMIT windowChanged();
}

void HubNotificationsAttachment::attachNow()
{
    // With two windows set before either draws, both connections stay armed; the second frame
    // finds m_attached true and stops here.
    if (m_attached || !m_notifier)
        return;
    m_notifier->attach();
    m_attached = true;
    Q_EMIT attachedChanged();
}

} // namespace verta::app
