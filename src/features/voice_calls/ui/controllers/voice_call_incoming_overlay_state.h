#pragma once

#include "features/voice_calls/data/incoming_call_pipeline.h"
#include "platform/http/http_client.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>

namespace verta::lifecycle {
class LifecycleService;
}
namespace verta::supabase {
class RealtimeChannel;
}

namespace verta::voice_calls {

// The pause between two looks at the member's ringing calls while the application runs.
struct VoiceCallIncomingTimings {
    std::chrono::milliseconds poll{std::chrono::seconds(8)};
    // A look whose answer has not come within this is given up (the next tick looks again).
    std::chrono::milliseconds pollBound{std::chrono::seconds(8)};
};
extern const state::Provider<VoiceCallIncomingTimings> voiceCallIncomingTimingsProvider;

// What the overlay works with: the pipeline and its dependencies (client, call state, store,
// foreground test, clock), the lifecycle and the push sync to launch at each sign-in.
struct VoiceCallIncomingOverlayDeps {
    IncomingCallDeps call;
    std::shared_ptr<IncomingCallPipeline> pipeline;
    std::shared_ptr<lifecycle::LifecycleService> lifecycle;
    std::function<void()> launchPushSync; // FcmService::ensureReadyAndSync, not awaited
    VoiceCallIncomingTimings timings;
};

// Notices the calls that ring for the signed-in member while the application runs and hands the
// fresh ones to the incoming-call pipeline, which shows one incoming-call page at a time.
//
// Two sources feed the incoming calls' store: the realtime channel "voice-incoming:<member>"
// (inserts and updates of `voice_calls` addressed to the member, and deletes of any row, matched
// by id against the calls held) and a poll every 8 seconds of the member's newest three ringing
// rows; each row is decoded once and handed on as it arrived. Both follow the sign-in (rebound on every sign-in-state event; none without a
// member) and the lifecycle (the poll stops while hidden or paused and looks at once on resume).
// A call is offered once by this overlay (presentedIds) until its row stops ringing, turns stale
// or is missing from a poll that found another fresh call. While the member is in a call every
// other call addressed to the member is rejected and dismissed (the busy rule); a ringing row
// older than 90 seconds is rejected and dismissed, never shown; a row that left "ringing" is
// dismissed and the hub counters refresh. A failed poll logs "[voice_incoming] poll failed: ..."
// and the next tick tries again; a poll that does not answer within its bound counts as failed
// and its read is ended (also when this object is destroyed); no tick looks again while a look
// is still under way.
// Each sign-in launches the pending-call processing and the push-token sync.
class VoiceCallIncomingOverlayController : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit VoiceCallIncomingOverlayController(QObject *parent = nullptr);
    explicit VoiceCallIncomingOverlayController(VoiceCallIncomingOverlayDeps deps, QObject *parent = nullptr);
    ~VoiceCallIncomingOverlayController() override;

    const QSet<QString> &presentedIds() const { return m_presentedIds; }
    bool hasChannel() const { return m_channel != nullptr; }
    bool isPolling() const { return m_pollTimer.isActive(); }

    // One look at the ringing calls (also each poll tick).
    QCoro::Task<void> pollRingingCalls();
    // One call as the feed or the poll brought it (decoded by the incoming calls' store).
    QCoro::Task<void> onCall(IncomingCall call);

Q_SIGNALS:
    // A poll ended (tests).
    void pollFinished();

private:
    void onSignInState();
    void bindRealtime();
    void startPolling();
    void stopPolling();
    void onLifecycle();
    void launchPoll();
    void launchCallRow(const IncomingCall &call);
    void onCallDeleted(const QJsonObject &oldRecord);
    void launchRejectAndDismiss(const QString &callId);
    QCoro::Task<void> pollInner();
    QString memberId() const;
    QDateTime now() const;

    VoiceCallIncomingOverlayDeps m_deps;
    std::unique_ptr<supabase::RealtimeChannel> m_channel;
    QTimer m_pollTimer;
    QSet<QString> m_presentedIds;
    bool m_polling = false;
    bool m_lookRunning = false; // a look is under way (also past its bound)
    http::CancelToken m_reads;  // the look's reads: cancelled past its bound and with this object
};

} // namespace verta::voice_calls
