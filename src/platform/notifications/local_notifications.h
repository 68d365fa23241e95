#pragma once

#include "platform/state/provider_container.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <memory>

namespace verta::notifications {

struct NotificationAction {
    QString id;    // handed back in actionInvoked
    QString label; // the button's text
};

// One local notification. `id` is ours: showing another with the same id replaces it, and
// cancel(id) takes it away.
struct LocalNotification {
    int id = 0;
    QString title;
    QString body;
    QString payload; // handed back with a tap or an action
    QList<NotificationAction> actions;
};

// The platform's local notifications, shown and cancelled by integer id, with a text payload,
// action buttons and signals for a tap or an action. One instance serves the whole process (the
// chat and the incoming-call notifications alike); it is made by the composition root and handed
// to its users. Where the platform has none, initialize() or show() fail with an Error and the
// callers take their failure paths.
class LocalNotifications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~LocalNotifications() override = default;

    // Connects to the platform's service; throws when there is none.
    virtual QCoro::Task<void> initialize() = 0;
    // Shows (or replaces) the notification; throws when it could not be shown.
    virtual QCoro::Task<void> show(LocalNotification notification) = 0;
    // Takes the notification away; an unknown id is ignored.
    virtual QCoro::Task<void> cancel(int id) = 0;

Q_SIGNALS:
    // The member clicked the notification itself.
    void tapped(int id, const QString &payload);
    // The member pressed one of its action buttons.
    void actionInvoked(int id, const QString &actionId, const QString &payload);
};

// Freedesktop notifications over D-Bus (org.freedesktop.Notifications on the session bus): our
// ids are mapped to the server's, a click arrives as the "default" action, the buttons as their
// ids. initialize() fails when the bus or the service is missing; show() when the call fails.
// Titles and bodies are plain text: a server that reads markup in the body (its "body-markup"
// capability, or one that does not say) gets the body with "&", "<" and ">" escaped, so a
// member's name or message can neither format nor link the notification.
class FreedesktopNotifications final : public LocalNotifications {
    Q_OBJECT
public:
    explicit FreedesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QString appName = QStringLiteral("Verta"), QObject *parent = nullptr);

    QCoro::Task<void> initialize() override;
    QCoro::Task<void> show(LocalNotification notification) override;
    QCoro::Task<void> cancel(int id) override;

    static const QString kService; // "org.freedesktop.Notifications"
    static const QString kPath;    // "/org/freedesktop/Notifications"

    // The text as markup that reads as the text itself.
    static QString escapeMarkup(const QString &text);

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onClosed(uint serverId, uint reason);

private:
    struct Shown {
        uint serverId = 0;
        QString payload;
    };
    int ourIdOf(uint serverId) const;

    QDBusConnection m_bus;
    QString m_appName;
    bool m_connected = false;
    bool m_bodyMarkup = true; // until the server says otherwise
    QHash<int, Shown> m_shown;
};

// A platform without local notifications: every initialize() fails.
class UnavailableNotifications final : public LocalNotifications {
    Q_OBJECT
public:
    using LocalNotifications::LocalNotifications;
    QCoro::Task<void> initialize() override;
    QCoro::Task<void> show(LocalNotification notification) override;
    QCoro::Task<void> cancel(int id) override;
};

// The notifications of this platform: freedesktop on Linux, the tray's messages on Windows, none
// elsewhere.
std::shared_ptr<LocalNotifications> createPlatformNotifications();

// The process's one notification service (createPlatformNotifications), kept for the life of the
// container; tests override it.
extern const state::Provider<std::shared_ptr<LocalNotifications>> localNotificationsProvider;

} // namespace verta::notifications
