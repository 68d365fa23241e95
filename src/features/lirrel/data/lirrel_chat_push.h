#pragma once

#include "platform/prefs/preference_store.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace verta::lirrel {

// What the sender's push request needs: the preference store (for the chat-message mode), the
// current access token and the portal's base URL.
struct ChatPushRequestContext {
    std::shared_ptr<prefs::PreferenceStore> store;
    std::function<QString()> accessToken; // the current sign-in's token; empty when none
    QString portalBaseUrl;
    QNetworkAccessManager *manager = nullptr; // null: the shared one

    // The process's own: the process-wide back-end client's session and BrakmoorPortalConfig.
    static ChatPushRequestContext fromProcess(std::shared_ptr<prefs::PreferenceStore> store);
};

// Asks the site API to push a sent message to the other members of its channel: POST
// "/api/chat/v1/notify-message" {"channel_id", "message_id"} with the member's bearer token.
// Nothing is sent while the chat-message mode is off, or without a token or a base URL. The
// answer is not read; every failure is logged on verta.lirrel_chat_push ("notify: ...") and swallowed.
// Callers start it without waiting for it.
QCoro::Task<void> requestChatMessagePushNotify(ChatPushRequestContext context, QString channelId, QString messageId);

} // namespace verta::lirrel
