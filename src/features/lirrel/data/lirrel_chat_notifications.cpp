#include "features/lirrel/data/lirrel_chat_notifications.h"

#include "features/lirrel/domain/lirrel_notify_policy.h"
#include "features/lirrel/lirrel_logging.h"
#include "platform/errors/errors.h"

namespace verta::lirrel {

const QString LirrelChatNotifications::kFallbackTitle = QStringLiteral("Lirrel");

LirrelChatNotifications::LirrelChatNotifications(std::shared_ptr<notifications::LocalNotifications> service,
                                                 std::shared_ptr<const LirrelActiveChat> activeChat)
    : m_service(std::move(service)), m_activeChat(std::move(activeChat))
{
}

int LirrelChatNotifications::notificationIdFor(const QString &messageId)
{
    // FNV-1a over the UTF-16 code units: the same on every run and every platform.
    quint32 h = 2166136261u;
    for (const QChar c : messageId) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return int(h & 0x7fffffff);
}

QString LirrelChatNotifications::shownBody(const QString &body)
{
    const QString trimmed = body.trimmed();
    if (trimmed.size() <= kMaxBodyLength)
        return trimmed;
    return trimmed.left(kMaxBodyLength - 3) + QStringLiteral("…");
}

QCoro::Task<void> LirrelChatNotifications::ensureInitialized()
{
    if (m_initialized)
        co_return;
    auto init = m_service->initialize();
    co_await std::move(init);
    m_initialized = true;
}

QCoro::Task<void> LirrelChatNotifications::showMessage(QString body, std::optional<QString> channelId,
                                                       QString messageId, std::optional<QString> memberId,
                                                       std::optional<QString> senderId, LirrelNotifySettings settings,
                                                       QString title)
{
    const std::optional<QString> active = m_activeChat ? m_activeChat->channelId() : std::nullopt;
    if (!LirrelNotifyPolicy::shouldNotifyChatMessage(channelId, memberId, senderId, settings, active))
        co_return;
    // Checked and recorded before any wait, so two reports arriving together show it once.
    if (m_recentSet.contains(messageId))
        co_return;
    m_recent.append(messageId);
    m_recentSet.insert(messageId);
    if (m_recent.size() > kRecentIds)
        m_recentSet.remove(m_recent.takeFirst());

    auto init = ensureInitialized();
    co_await std::move(init);

    const QString text = shownBody(body);
    if (text.isEmpty())
        co_return;
    notifications::LocalNotification n;
    n.id = notificationIdFor(messageId);
    n.title = title.trimmed().isEmpty() ? kFallbackTitle : title.trimmed();
    n.body = text;
    n.payload = channelId.value_or(QString());
    try {
        auto showing = m_service->show(n);
        co_await std::move(showing);
    } catch (const std::exception &e) {
        qCWarning(lcLirrelChatNotif).noquote() << QStringLiteral("show: ") + errorText(e);
    }
}

} // namespace verta::lirrel
