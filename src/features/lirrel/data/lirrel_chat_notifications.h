#pragma once

#include "features/lirrel/domain/lirrel_active_chat.h"
#include "features/lirrel/domain/lirrel_notify_settings.h"
#include "platform/notifications/local_notifications.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace verta::lirrel {

// Shows a local notification for a chat message at most once, whichever path (push, the hub's
// realtime feed) reports it first. It remembers the 80 message ids it saw last; the policy
// (LirrelNotifyPolicy) decides first, with the channel open on screen from `activeChat`. Showing
// failures are logged on verta.lirrel_chat_notif ("show: ...") and swallowed; a failed initialisation of
// the notification service reaches the caller and is tried again at the next message. One per
// process; the notification service is the process's one, shared with the call notifications.
class LirrelChatNotifications {
public:
    static constexpr int kRecentIds = 80;
    static constexpr int kMaxBodyLength = 180;

    LirrelChatNotifications(std::shared_ptr<notifications::LocalNotifications> service,
                            std::shared_ptr<const LirrelActiveChat> activeChat);

    QCoro::Task<void> showMessage(QString body, std::optional<QString> channelId, QString messageId,
                                  std::optional<QString> memberId, std::optional<QString> senderId,
                                  LirrelNotifySettings settings, QString title);
    QCoro::Task<void> ensureInitialized();

    // The stable notification id of a message id (the same message, the same notification).
    static int notificationIdFor(const QString &messageId);
    // The shown text: trimmed, and past 180 characters its first 177 and "…".
    static QString shownBody(const QString &body);
    // The title used when the caller gives a blank one.
    static const QString kFallbackTitle; // "Lirrel"

private:
    std::shared_ptr<notifications::LocalNotifications> m_service;
    std::shared_ptr<const LirrelActiveChat> m_activeChat;
    QList<QString> m_recent; // oldest first
    QSet<QString> m_recentSet;
    bool m_initialized = false;
};

} // namespace verta::lirrel
