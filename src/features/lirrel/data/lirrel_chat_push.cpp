#include "features/lirrel/data/lirrel_chat_push.h"

#include "core/config/brakmoor_portal_config.h"
#include "core/network/site_api_client.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "features/lirrel/lirrel_logging.h"
#include "platform/errors/errors.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>

namespace verta::lirrel {

using namespace std::chrono_literals;

ChatPushRequestContext ChatPushRequestContext::fromProcess(std::shared_ptr<prefs::PreferenceStore> store)
{
    ChatPushRequestContext c;
    c.store = std::move(store);
    c.accessToken = [] {
        if (!supabase::supabaseClient())
            return QString();
        const auto session = supabase::supabaseClient()->currentSession();
        return session ? session->accessToken : QString();
    };
    c.portalBaseUrl = config::BrakmoorPortalConfig::baseUrl();
    return c;
}

QCoro::Task<void> requestChatMessagePushNotify(ChatPushRequestContext context, QString channelId, QString messageId)
{
    try {
        auto loading = loadLirrelNotifySettings(context.store);
        const LirrelNotifySettings settings = co_await std::move(loading);
        if (settings.chatMessage == LirrelChatMessageNotifyMode::off)
            co_return;
        const QString token = context.accessToken ? context.accessToken().trimmed() : QString();
        const QString base = context.portalBaseUrl.trimmed();
        if (token.isEmpty() || base.isEmpty())
            co_return;
        network::SiteApiOptions options;
        options.portalBaseUrl = base;
        options.connectTimeout = 12s;
        options.receiveTimeout = 20s;
        options.signInPrompt = QStringLiteral("Нет access token.");
        const network::SiteApiClient client(options, context.manager);
        http::Request request;
        request.method = "POST";
        request.path = QStringLiteral("/api/chat/v1/notify-message");
        request.contentType = "application/json";
        request.body = QJsonDocument(QJsonObject{{QStringLiteral("channel_id"), channelId},
                                                 {QStringLiteral("message_id"), messageId}})
                           .toJson(QJsonDocument::Compact);
        auto sending = client.memberCall(request, token);
        co_await std::move(sending);
    } catch (const std::exception &e) {
        qCWarning(lcLirrelChatPush).noquote() << QStringLiteral("notify: ") + errorText(e);
    }
}

} // namespace verta::lirrel
