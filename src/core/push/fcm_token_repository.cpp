/*
 * Writes a member's push token to the back end, reads it back and removes it. upsertToken tries
 * the calls API first and falls back to the same profile update it uses when that route is
 * unavailable; serverHasToken and clearRegistration work on the profile row directly. Each step
 * asks the getter for the client anew, so no client pointer is kept in the object between calls.
 * serverHasToken turns a failed read into false, while a failed profile write or clear reaches the
 * caller.
 */
#include "core/push/fcm_token_repository.h"

#include "core/core_logging.h"
#include "platform/errors/errors.h"
#include "platform/supabase/postgrest.h"
#include "platform/supabase/supabase_client.h"

#include <QDateTime>
#include <QJsonObject>

namespace verta::push {

namespace {
const QString kProfiles = QStringLiteral("profiles");
} // namespace

FcmTokenRepository::FcmTokenRepository(ClientSource client, RegisterViaApi registerViaApi)
    : m_client(std::move(client)), m_registerViaApi(std::move(registerViaApi))
{
}

QCoro::Task<void> FcmTokenRepository::upsertToken(QString token, QString userId) const
{
    supabase::SupabaseClient *client = m_client ? m_client() : nullptr;
    const QString accessToken = co_await supabase::validAccessTokenOf(client);
    // On this path a profile error reaches the caller unchanged, without the combined text, since
    // no API attempt came before it.
    if (!m_registerViaApi || accessToken.isEmpty()) {
        co_await upsertViaProfile(token, userId);
        co_return;
    }
    // Declared outside the try because C++ forbids co_await in a catch handler: the handler only
    // saves the text, and the fallback is awaited after it.
    QString apiError;
    try {
        co_await m_registerViaApi(accessToken, token);
        co_return;
    } catch (const std::exception &e) {
        apiError = errorText(e);
    }
    qCWarning(lcFcm).noquote() << QStringLiteral("register via API failed, fallback to Supabase: ") + apiError;
    try {
        co_await upsertViaProfile(token, userId);
    } catch (const std::exception &e) {
        throw StateError(QStringLiteral("API: ") + apiError + QStringLiteral("; Supabase: ") + errorText(e));
    }
}

QCoro::Task<void> FcmTokenRepository::upsertViaProfile(QString token, QString userId) const
{
    supabase::SupabaseClient *client = m_client ? m_client() : nullptr;
    if (!client)
        throw StateError(QStringLiteral("not_signed_in"));
    supabase::PostgrestQuery query = client->from(kProfiles);
    query
        .update(QJsonObject{
            {QStringLiteral("fcm_token"), token},
            {QStringLiteral("fcm_platform"), QStringLiteral("android")},
            {QStringLiteral("fcm_updated_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}})
        .eq(QStringLiteral("id"), userId);
    // PostgREST does not treat an update that matches no row as an error, so success here does not
    // prove the token was stored; serverHasToken reads it back.
    co_await query.execute();
}

QCoro::Task<bool> FcmTokenRepository::serverHasToken(QString userId, QString token) const
{
    supabase::SupabaseClient *client = m_client ? m_client() : nullptr;
    if (!client)
        co_return false;
    try {
        supabase::PostgrestQuery query = client->from(kProfiles);
        query.select(QStringLiteral("fcm_token")).eq(QStringLiteral("id"), userId).maybeSingle();
        const std::optional<QJsonObject> row = co_await query.maybeObject();
        if (!row)
            co_return false;
        const QString stored = row->value(QStringLiteral("fcm_token")).toString().trimmed();
        // A null column reads as an empty string, so the emptiness test keeps a blank token from
        // matching an empty column.
        co_return !stored.isEmpty() && stored == token.trimmed();
    } catch (const std::exception &e) {
        qCWarning(lcFcm).noquote() << QStringLiteral("server check failed: ") + errorText(e);
    }
    co_return false;
}

QCoro::Task<void> FcmTokenRepository::clearRegistration(QString userId, QString token) const
{
    supabase::SupabaseClient *client = m_client ? m_client() : nullptr;
    if (!client || userId.isEmpty() || token.trimmed().isEmpty())
        co_return;
    supabase::PostgrestQuery query = client->from(kProfiles);
    // Both filters belong to the one update, so the server compares and clears together; a
    // separate read before the write could wipe a token stored in between.
    query
        .update(QJsonObject{{QStringLiteral("fcm_token"), QJsonValue::Null},
                            {QStringLiteral("fcm_platform"), QJsonValue::Null},
                            {QStringLiteral("fcm_updated_at"), QJsonValue::Null}})
        .eq(QStringLiteral("id"), userId)
        .eq(QStringLiteral("fcm_token"), token.trimmed());
    co_await query.execute();
}

} // namespace verta::push
