/*
 * Wraps the back-end client's authentication calls and adds the metadata and redirect address the
 * application sends with them. The two readers give nothing when there is no client, whereas the
 * actions use the client directly and so need it initialised first. Errors of the awaited calls
 * pass to the caller unchanged.
 */
#include "core/auth/auth_service.h"

#include "core/config/auth_redirect_config.h"
#include "platform/errors/errors.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

namespace verta::auth {

using supabase::AuthResponse;
using supabase::SupabaseClient;

std::optional<supabase::User> AuthService::currentUser()
{
    if (!supabase::supabaseClient())
        return std::nullopt;
    return supabase::supabaseClient()->currentUser();
}

std::optional<supabase::Session> AuthService::currentSession()
{
    if (!supabase::supabaseClient())
        return std::nullopt;
    return supabase::supabaseClient()->currentSession();
}

QJsonObject AuthService::mergeUserMetadata(const std::optional<QJsonObject> &extra)
{
    // The default goes in first and insert() replaces, so a caller's own "registration_source"
    // wins over "verta_app"; other keys are added beside it.
    QJsonObject merged{{QStringLiteral("registration_source"), QStringLiteral("verta_app")}};
    if (extra) {
        for (auto it = extra->begin(); it != extra->end(); ++it)
            merged.insert(it.key(), it.value());
    }
    return merged;
}

QCoro::Task<AuthResponse> AuthService::signIn(QString email, QString password)
{
    auto task = supabase::supabaseClient()->auth().signInWithPassword(email, password);
    co_return co_await std::move(task);
}

QCoro::Task<AuthResponse> AuthService::signUp(QString email, QString password)
{
    supabase::SignUpOptions options;
    options.data = mergeUserMetadata();
    // The same setting gives expectedCallbackScheme() its scheme, so the link in the e-mail and
    // the check of the returning link agree.
    options.emailRedirectTo = config::AuthRedirectConfig::emailRedirectToForPlatform();
    auto task = supabase::supabaseClient()->auth().signUp(email, password, options);
    co_return co_await std::move(task);
}

QCoro::Task<void> AuthService::sendEmailOtp(QString email, std::optional<QJsonObject> metadata)
{
    supabase::OtpOptions options;
    // An address without an account gets one, so this call serves registration as well as sign-in.
    options.shouldCreateUser = true;
    options.data = mergeUserMetadata(metadata);
    options.emailRedirectTo = config::AuthRedirectConfig::emailRedirectToForPlatform();
    auto task = supabase::supabaseClient()->auth().signInWithOtp(email, options);
    co_await std::move(task);
}

QCoro::Task<AuthResponse> AuthService::verifyEmailOtp(QString email, QString code)
{
    auto task = supabase::supabaseClient()->auth().verifyOtp(email, code, QStringLiteral("email"));
    AuthResponse response = co_await std::move(task);
    // An accepted code without a session would leave nobody signed in, so it counts as a failure;
    // AuthController then shows an error and does not emit signedIn().
    if (!response.session)
        throw AuthError(QStringLiteral("Сессия не получена после подтверждения кода"));
    co_return response;
}

QCoro::Task<void> AuthService::signOut()
{
    auto task = supabase::supabaseClient()->auth().signOut();
    co_await std::move(task);
}

} // namespace verta::auth
