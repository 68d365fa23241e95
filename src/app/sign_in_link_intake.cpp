/*
 * Brings sign-in links from a deep-link source to two consumers. For the coordinator, the source
 * is wrapped as its incoming links, one adapter turning the source's signals into callbacks. For
 * the query callback, the intake listens to the same source, takes the launch link as well, and
 * hands each link to a background task that filters it before asking the client for a session.
 * Both subscriptions are owned by a returned object, and destroying that object ends them.
 */
#include "app/sign_in_link_intake.h"

#include "core/auth/auth_callback_uri.h"
#include "core/auth/auth_pkce_deep_link_coordinator.h"
#include "platform/async/async_utils.h"
#include "platform/deeplink/deep_link_source.h"
#include "platform/errors/errors.h"
#include "platform/log/platform_logging.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

namespace verta::app {

namespace {

// A link source as the coordinator sees it.
class DeepLinkSourceLinks : public auth::IncomingLinks {
public:
    explicit DeepLinkSourceLinks(deeplink::DeepLinkSource &source) : m_source(&source) {}

    std::unique_ptr<QObject> subscribe(std::function<void(QUrl)> onLink, std::function<void(QString)> onError) override
    {
        // The receiver of both connections. Qt drops them when it is destroyed, so the caller
        // keeps the returned object for as long as it wants links.
        auto context = std::make_unique<QObject>();
        deeplink::DeepLinkSource &source = *m_source;
        QObject::connect(&source, &deeplink::DeepLinkSource::linkReceived, context.get(),
                         [onLink](const QUrl &url) { onLink(url); });
        QObject::connect(&source, &deeplink::DeepLinkSource::streamError, context.get(),
                         [onError](const QString &error) { onError(error); });
        return context;
    }
    QCoro::Task<std::optional<QUrl>> launchLink() override { co_return m_source->initialLink(); }

private:
    deeplink::DeepLinkSource *m_source;
};

// The client's own handling of a callback that carries the code (or the service's error) in the
// query. The code and the link are never logged.
QCoro::Task<void> completeQueryCallback(QUrl url)
{
    // A link that comes while there is no client is dropped here, not kept for later, so the
    // client must exist before the intake starts.
    if (!supabase::supabaseClient())
        co_return;
    auto &client = *supabase::supabaseClient();
    // With a session already present the link is ignored, so a callback delivered again after a
    // successful sign-in does not start another exchange.
    if (!client.options().detectSessionInUri || client.currentSession())
        co_return;
    if (url.scheme().compare(auth::expectedCallbackScheme(), Qt::CaseInsensitive) != 0
        || !supabase::AuthClient::isAuthCallbackUrl(url))
        co_return;
    try {
        auto task = client.auth().getSessionFromUrl(url);
        co_await std::move(task);
    } catch (...) {
        // The task runs detached, with no caller to take the exception, so a failed exchange ends
        // as a warning carrying the error's text only.
        qCWarning(lcSupabase).noquote() << QStringLiteral("sign-in callback failed: ")
                                               + errorText(std::current_exception());
    }
}

void completeQueryCallbackInBackground(QUrl url)
{
    // The lambda holds its own copy of the link and the coroutine takes it by value, so the
    // signal's reference may expire while the exchange is still waiting.
    async::fireAndForget([url] { return completeQueryCallback(url); });
}

} // namespace

std::shared_ptr<auth::IncomingLinks> incomingLinksOf(deeplink::DeepLinkSource &source)
{
    return std::make_shared<DeepLinkSourceLinks>(source);
}

std::unique_ptr<QObject> startQueryCallbackIntake(deeplink::DeepLinkSource &source)
{
    auto intake = std::make_unique<QObject>();
    QObject::connect(&source, &deeplink::DeepLinkSource::linkReceived, intake.get(),
                     [](const QUrl &url) { completeQueryCallbackInBackground(url); });
    if (const auto launch = source.initialLink())
        completeQueryCallbackInBackground(*launch);
    return intake;
}

QCoro::Task<void> startSignInLinkIntake(auth::AuthPkceDeepLinkCoordinator &coordinator)
{
    auto start = coordinator.start();
    co_await std::move(start);
}

} // namespace verta::app
