/*
 * Shows notifications as messages of one system tray icon, which initialize() creates and the
 * destructor deletes. Since a click on a message does not say which one it was, show() records the
 * last id and payload, and onMessageClicked() reports those. cancel() clears that record, after
 * which a click is ignored.
 */
#include "platform/notifications/tray_notifications.h"

#include "platform/errors/errors.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace verta::notifications {

TrayNotifications::TrayNotifications(QObject *parent) : LocalNotifications(parent) {}

TrayNotifications::~TrayNotifications()
{
    delete m_tray.data();
}

QCoro::Task<void> TrayNotifications::initialize()
{
    if (m_tray)
        co_return;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw StateError(QStringLiteral("notifications_unavailable: no widget application for the tray"));
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        throw StateError(QStringLiteral("notifications_unavailable: no system tray"));
    // Created without a parent, so the destructor has to delete it.
    auto *tray = new QSystemTrayIcon(QGuiApplication::windowIcon());
    tray->setToolTip(QGuiApplication::applicationDisplayName());
    connect(tray, &QSystemTrayIcon::messageClicked, this, &TrayNotifications::onMessageClicked);
    tray->show();
    // Set only after the checks pass, so a failed initialize() can be tried again.
    m_tray = tray;
}

QCoro::Task<void> TrayNotifications::show(LocalNotification notification)
{
    if (!m_tray)
        throw StateError(QStringLiteral("notifications_unavailable: the tray is not initialised"));
    if (!QSystemTrayIcon::supportsMessages())
        throw StateError(QStringLiteral("notifications_unavailable: the tray shows no messages"));
    // After show() with id 7 and then 8, a click reports 8, and cancel(7) changes nothing.
    m_lastId = notification.id;
    m_lastPayload = notification.payload;
    m_lastShown = true;
    m_tray->showMessage(notification.title, notification.body, QSystemTrayIcon::Information);
    co_return;
}

QCoro::Task<void> TrayNotifications::cancel(int id)
{
    if (m_lastShown && id == m_lastId) {
        m_lastShown = false;
        m_lastPayload.clear();
    }
    co_return;
}

void TrayNotifications::onMessageClicked()
{
    if (!m_lastShown)
        return;
    // Cleared before the signal, so that a slot calling show() can set it again; a second click
    // reports nothing.
    m_lastShown = false;
    Q_EMIT tapped(m_lastId, m_lastPayload);
}

} // namespace verta::notifications
