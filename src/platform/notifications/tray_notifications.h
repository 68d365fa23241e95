#pragma once

#include "platform/notifications/local_notifications.h"

#include <QPointer>

class QSystemTrayIcon;

namespace verta::notifications {

// Local notifications as the system tray's messages (the Windows notification area): the
// application's icon sits in the tray while the service lives, and each notification is shown as
// its balloon message. A tray message has no buttons, so actions are left out; a click on the
// message arrives as a tap on the notification shown last. Only the last one can be on screen, and
// a shown message cannot be withdrawn: cancel() forgets the id. initialize() fails where there is
// no tray or no widget application (the tray belongs to QApplication); show() before it fails.
class TrayNotifications final : public LocalNotifications {
    Q_OBJECT
public:
    explicit TrayNotifications(QObject *parent = nullptr);
    ~TrayNotifications() override;

    QCoro::Task<void> initialize() override;
    QCoro::Task<void> show(LocalNotification notification) override;
    QCoro::Task<void> cancel(int id) override;

private:
    void onMessageClicked();

    QPointer<QSystemTrayIcon> m_tray;
    int m_lastId = 0;
    QString m_lastPayload;
    bool m_lastShown = false;
};

} // namespace verta::notifications
