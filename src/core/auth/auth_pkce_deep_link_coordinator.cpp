/*
 * Feeds incoming links and the launch link to handleUri, which exchanges a code found in the
 * fragment for a session. start() subscribes first and then reads the launch link, so a link
 * arriving during that read is still received. Links from the subscription are handled in the
 * background, the launch link is awaited. Errors of the stream, of the launch read and of the
 * exchange end in the log.
 */
#include "core/auth/auth_pkce_deep_link_coordinator.h"

#include "core/auth/auth_callback_uri.h"
#include "core/core_logging.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/log/log.h"
#include "platform/supabase/auth_client.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

namespace verta::auth {

namespace {

const QString kName = QStringLiteral("AuthPkceDeepLinkCoordinator");

QString describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AuthError &e) {
        return e.message();
    } catch (...) {
        // C++ exceptions carry no stack trace; the line ends after the error and its blank.
        return errorText(std::current_exception()) + QLatin1Char(' ');
    }
}

// The link is copied into the closure but the coordinator is a plain pointer, so it must stay
// alive until the exchange ends.
void handleInBackground(AuthPkceDeepLinkCoordinator *coordinator, QUrl uri)
{
    async::fireAndForget([coordinator, uri] { return coordinator->handleUri(uri); });
}

std::unique_ptr<QObject> subscribeTo(AuthPkceDeepLinkCoordinator *coordinator, IncomingLinks &links)
{
    return links.subscribe(
        [coordinator](QUrl uri) { handleInBackground(coordinator, std::move(uri)); },
        [](QString error) { log::line(lcAuth(), kName + QStringLiteral(" stream error: ") + error); });
}

} // namespace

QCoro::Task<void> AuthPkceDeepLinkCoordinator::start()
{
    // The old subscription goes before the new one is made, so one link is not delivered twice.
    m_subscription.reset();
    if (m_links)
        m_subscription = subscribeTo(this, *m_links);
    if (m_launchLinkHandled)
        co_return;
    // Set before the await: a second start() during the read must not handle the launch link
    // again. A failed read is not retried either.
    m_launchLinkHandled = true;
    std::optional<QUrl> launch;
    try {
        if (m_links) {
            auto read = m_links->launchLink();
            launch = co_await std::move(read);
        }
    } catch (...) {
        const QString text = errorText(std::current_exception());
        log::line(lcAuth(), kName + QStringLiteral(": reading the launch link failed: ") + text + QLatin1Char(' '));
        co_return;
    }
    // Without a link source the launch link is still empty here and handleUri returns at once.
    auto handle = handleUri(launch);
    co_await std::move(handle);
}

QCoro::Task<void> AuthPkceDeepLinkCoordinator::handleUri(std::optional<QUrl> uri)
{
    if (!uri || !needsFragmentPkceNormalization(*uri))
        co_return;
    // Without a client there is nothing to exchange with, and an existing session is not replaced
    // by a link.
    if (!supabase::supabaseClient() || supabase::supabaseClient()->currentSession())
        co_return;
    const QUrl normalized = normalizeSupabaseAuthCallbackUri(*uri);
    try {
        auto exchange = supabase::supabaseClient()->auth().getSessionFromUrl(normalized);
        co_await std::move(exchange);
    } catch (...) {
        log::line(lcAuth(), kName + QStringLiteral(": code exchange failed: ") + describe(std::current_exception()));
    }
}

} // namespace verta::auth
