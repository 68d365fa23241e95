#pragma once

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>

namespace verta::supabase {
class SupabaseClient;
}

namespace verta::voice_calls {

// A watch of one `voice_calls` row; ends when destroyed.
class CallRowWatch {
public:
    virtual ~CallRowWatch() = default;
};

// What the call state and the call screen need of the hosted back end and the sign-in: the
// member, the token, the ringing rows, a row's updates, and the rejection of another ringing call.
class VoiceCallBackend {
public:
    virtual ~VoiceCallBackend() = default;
    // The signed-in member's id and trimmed access token; empty when nobody is signed in.
    virtual QString memberId() const = 0;
    virtual QString accessToken() const = 0;
    // `voice_calls` "id, state, created_at, caller_id, callee_id" ringing for or from `memberId`,
    // newest first, at most `limit`. Failures reach the caller.
    virtual QCoro::Task<QJsonArray> ringingCallsOf(QString memberId, int limit) = 0;
    // Realtime channel "voice-active:<callId>": every update of that row.
    virtual std::unique_ptr<CallRowWatch> watchCall(const QString &callId,
                                                    std::function<void(const QJsonObject &row)> onUpdate) = 0;
    // Rejects a ringing call through the calls API on the portal's base URL; failures reach the
    // caller.
    virtual QCoro::Task<void> rejectCall(QString callId) = 0;
};

// The back end through a client of the hosted back end (realtime and table queries) and the
// portal's calls API at `portalBaseUrl`. The client must outlive this object.
std::shared_ptr<VoiceCallBackend> makeSupabaseVoiceCallBackend(supabase::SupabaseClient &client, QString portalBaseUrl);

} // namespace verta::voice_calls
