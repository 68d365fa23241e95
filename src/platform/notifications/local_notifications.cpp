/*
 * Speaks to the desktop's notification server over D-Bus and picks the notification service for
 * the platform. show() sends the notification and files the server's number for it under our id;
 * cancel() and the two signal handlers look up that table to translate between the numberings.
 * Clicks reach the handlers only after initialize() has connected the server's signals. D-Bus
 * calls are coroutines, so the event loop runs on while a reply is awaited, and failures surface
 * as StateError.
 */
#include "platform/notifications/local_notifications.h"

#include "platform/errors/errors.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>
#include <QCoro/QCoroSignal>
#if defined(Q_OS_WIN)
#include "platform/notifications/tray_notifications.h"
#endif

namespace verta::notifications {

// Also serves as the interface name in the method calls and signal connections below.
const QString FreedesktopNotifications::kService = QStringLiteral("org.freedesktop.Notifications");
const QString FreedesktopNotifications::kPath = QStringLiteral("/org/freedesktop/Notifications");

namespace {

// show() offers this key and onActionInvoked() compares against it, so both must use the same one.
const QString kDefaultAction = QStringLiteral("default");

// Sends `message` and waits for its reply without blocking the event loop.
QCoro::Task<QDBusMessage> callAsync(QDBusConnection bus, QDBusMessage message)
{
    // The timeout is 10 seconds. A timeout or a D-Bus error comes back as an error message, not as
    // an exception, so callers check the reply's type.
    QDBusPendingCallWatcher watcher(bus.asyncCall(message, 10000));
    if (!watcher.isFinished()) {
        auto finished = qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        co_await std::move(finished);
    }
    co_return watcher.reply();
}

[[noreturn]] void throwDBus(const QString &what, const QDBusMessage &reply)
{
    throw StateError(
        QStringLiteral("notifications_unavailable: %1: %2 %3").arg(what, reply.errorName(), reply.errorMessage()));
}

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus, QString appName, QObject *parent)
    : LocalNotifications(parent), m_bus(std::move(bus)), m_appName(std::move(appName))
{
}

QCoro::Task<void> FreedesktopNotifications::initialize()
{
    if (!m_bus.isConnected())
        throw StateError(QStringLiteral("notifications_unavailable: no session bus"));
    QDBusConnectionInterface *bus = m_bus.interface();
    // A service that is not running but that the bus can start on demand counts as present.
    if (!bus || (!bus->isServiceRegistered(kService) && !bus->activatableServiceNames().value().contains(kService)))
        throw StateError(QStringLiteral("notifications_unavailable: no notification service"));
    if (m_connected)
        co_return;
    // The slots are named by text: changing their parameters without changing these strings still
    // compiles, but the signals no longer arrive.
    m_bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
    m_connected = true;
    // The object may be destroyed while the reply is awaited; the guard keeps the resumed
    // coroutine from writing to a dead member.
    QPointer<FreedesktopNotifications> self(this);
    auto pending =
        callAsync(m_bus, QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities")));
    const QDBusMessage reply = co_await std::move(pending);
    // A server that cannot say is taken to read markup: escaping costs it nothing but looks.
    if (self && reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        m_bodyMarkup = reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
}

// Works in one pass over the input, so the ampersands it adds are not escaped again: "a<b" becomes
// "a&lt;b".
QString FreedesktopNotifications::escapeMarkup(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

QCoro::Task<void> FreedesktopNotifications::show(LocalNotification notification)
{
    // The list is flat, key then label: one action with id "reply" and label "Reply" makes four
    // strings, the default pair first. An action whose own id is "default" would come back as a
    // tap.
    QStringList actions{kDefaultAction, QString()};
    for (const NotificationAction &a : std::as_const(notification.actions))
        actions << a.id << a.label;
    // An id not in the table yields 0, which asks the server for a new notification instead of a
    // replacement.
    const uint replaces = m_shown.value(notification.id).serverId;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    const QString body = m_bodyMarkup ? escapeMarkup(notification.body) : notification.body;
    // The order and the integer types follow the signature of Notify; -1 leaves the display time
    // to the server.
    call << m_appName << replaces << QString() << notification.title << body << actions << QVariantMap() << int(-1);
    auto pending = callAsync(m_bus, call);
    const QDBusMessage reply = co_await std::move(pending);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        throwDBus(QStringLiteral("Notify"), reply);
    // Reached only on success, so a failed replacement leaves the earlier entry, with its payload,
    // in place.
    m_shown.insert(notification.id, Shown{reply.arguments().constFirst().toUInt(), notification.payload});
}

QCoro::Task<void> FreedesktopNotifications::cancel(int id)
{
    const auto it = m_shown.constFind(id);
    if (it == m_shown.constEnd())
        co_return;
    // Copied out first, because removing the entry invalidates the iterator. The entry goes before
    // the call is sent: a repeated cancel() does nothing, and the id stays forgotten even if the
    // call fails.
    const uint serverId = it->serverId;
    m_shown.remove(id);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("CloseNotification"));
    call << serverId;
    auto pending = callAsync(m_bus, call);
    const QDBusMessage reply = co_await std::move(pending);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throwDBus(QStringLiteral("CloseNotification"), reply);
}

// Searches the table by value. As -1 means not found and the handlers test for a negative result,
// ids given to show() must be zero or greater.
int FreedesktopNotifications::ourIdOf(uint serverId) const
{
    for (auto it = m_shown.constBegin(); it != m_shown.constEnd(); ++it)
        if (it->serverId == serverId)
            return it.key();
    return -1;
}

void FreedesktopNotifications::onActionInvoked(uint serverId, const QString &actionKey)
{
    const int id = ourIdOf(serverId);
    if (id < 0)
        return; // another application's notification
    // The entry stays after a click; onClosed() or cancel() removes it.
    const QString payload = m_shown.value(id).payload;
    if (actionKey == kDefaultAction)
        Q_EMIT tapped(id, payload);
    else
        Q_EMIT actionInvoked(id, actionKey, payload);
}

void FreedesktopNotifications::onClosed(uint serverId, uint)
{
    const int id = ourIdOf(serverId);
    if (id >= 0)
        m_shown.remove(id);
}

QCoro::Task<void> UnavailableNotifications::initialize()
{
    throw StateError(QStringLiteral("notifications_unavailable"));
    // Makes the function a coroutine, so the exception is kept in the task and reaches the caller
    // on co_await, not at the call.
    co_return;
}

QCoro::Task<void> UnavailableNotifications::show(LocalNotification)
{
    throw StateError(QStringLiteral("notifications_unavailable"));
    co_return;
}

QCoro::Task<void> UnavailableNotifications::cancel(int)
{
    co_return;
}

std::shared_ptr<LocalNotifications> createPlatformNotifications()
{
#if defined(Q_OS_LINUX)
    return std::make_shared<FreedesktopNotifications>();
#elif defined(Q_OS_WIN)
    return std::make_shared<TrayNotifications>();
#else
    return std::make_shared<UnavailableNotifications>();
#endif
}

// The service is handed out before initialize() has run; its user has to await that first.
const state::Provider<std::shared_ptr<LocalNotifications>> localNotificationsProvider{
    QStringLiteral("localNotificationsProvider"), [](state::Ref) { return createPlatformNotifications(); }};

} // namespace verta::notifications
