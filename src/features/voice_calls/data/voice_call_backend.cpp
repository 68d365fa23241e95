/*
 * Implements the call backend over a Supabase client and the portal's calls API. Sign-in data, the
 * ringing query and the row watch come from the client, while a rejection takes a token from it
 * and goes out through VoiceCallsApiClient. The client is held by QPointer, so once it is
 * destroyed the id and token read as empty, the query yields no rows and watchCall() returns null.
 */
#include "features/voice_calls/data/voice_call_backend.h"

#include "features/voice_calls/data/voice_calls_api_client.h"
#include "platform/errors/errors.h"
#include "platform/log/log.h"
#include "platform/supabase/postgrest.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/supabase_client.h"

#include <QPointer>

namespace verta::voice_calls {

namespace {

class RealtimeCallRowWatch : public CallRowWatch {
public:
    explicit RealtimeCallRowWatch(std::unique_ptr<supabase::RealtimeChannel> channel) : m_channel(std::move(channel)) {}
    ~RealtimeCallRowWatch() override
    {
        // Destroying the watch is what ends the subscription, so the holder must keep the returned
        // pointer for as long as it wants updates.
        if (m_channel)
            m_channel->unsubscribe();
    }

private:
    std::unique_ptr<supabase::RealtimeChannel> m_channel;
};

class SupabaseVoiceCallBackend : public VoiceCallBackend {
public:
    SupabaseVoiceCallBackend(supabase::SupabaseClient &client, QString portalBaseUrl)
        : m_client(&client), m_portal(std::move(portalBaseUrl))
    {
    }

    QString memberId() const override
    {
        const auto user = m_client ? m_client->currentUser() : std::nullopt;
        return user ? user->id : QString();
    }

    QString accessToken() const override
    {
        const auto session = m_client ? m_client->currentSession() : std::nullopt;
        return session ? session->accessToken.trimmed() : QString();
    }

    QCoro::Task<QJsonArray> ringingCallsOf(QString memberId, int limit) override
    {
        if (!m_client)
            co_return QJsonArray();
        // Both conditions must hold: the state is ringing, and the member is on either side of the
        // call. A call the member placed is therefore returned as well as one placed to them.
        auto query = m_client->from(QStringLiteral("voice_calls"))
                         .select(QStringLiteral("id, state, created_at, caller_id, callee_id"))
                         .eq(QStringLiteral("state"), QStringLiteral("ringing"))
                         .orFilter(supabase::LogicBuilder()
                                       .eq(QStringLiteral("caller_id"), memberId)
                                       .eq(QStringLiteral("callee_id"), memberId))
                         .order(QStringLiteral("created_at"), supabase::OrderOptions{false, std::nullopt, {}})
                         .limit(limit);
        co_return co_await query.rows();
    }

    std::unique_ptr<CallRowWatch> watchCall(const QString &callId,
                                            std::function<void(const QJsonObject &row)> onUpdate) override
    {
        if (!m_client)
            return nullptr;
        auto channel = m_client->realtime().channel(QStringLiteral("voice-active:") + callId);
        // The handler is attached before subscribe(), because Supabase takes the list of wanted
        // row changes when the channel joins. The lambda holds its own copy of onUpdate, so the
        // caller's function object need not outlive this method.
        channel->onPostgresChanges(supabase::PostgresChangeEvent::Update, QStringLiteral("public"),
                                   QStringLiteral("voice_calls"), QStringLiteral("id=eq.") + callId,
                                   [onUpdate](const supabase::PostgresChange &change) { onUpdate(change.record); });
        channel->subscribe();
        return std::make_unique<RealtimeCallRowWatch>(std::move(channel));
    }

    QCoro::Task<void> rejectCall(QString callId) override
    {
        const QString token = co_await supabase::validAccessTokenOf(m_client);
        // Without a token or a portal URL no request is sent and the coroutine completes normally,
        // so the caller goes on as after a rejection.
        if (token.isEmpty() || m_portal.trimmed().isEmpty())
            co_return;
        const VoiceCallsApiClient api(m_portal);
        co_await api.rejectCall(token, callId);
    }

private:
    QPointer<supabase::SupabaseClient> m_client;
    QString m_portal;
};

} // namespace

std::shared_ptr<VoiceCallBackend> makeSupabaseVoiceCallBackend(supabase::SupabaseClient &client, QString portalBaseUrl)
{
    return std::make_shared<SupabaseVoiceCallBackend>(client, std::move(portalBaseUrl));
}

} // namespace verta::voice_calls
