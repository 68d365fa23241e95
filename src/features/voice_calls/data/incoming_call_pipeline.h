#pragma once

#include "features/voice_calls/data/voice_call_incoming_coordinator.h"
#include "platform/http/http_client.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace verta::supabase {
class SupabaseClient;
}
namespace verta::prefs {
class PreferenceStore;
}
namespace verta::router {
class RootNavigator;
class RouterPage;
} // namespace verta::router
namespace verta::push {
class HubRefreshHook;
}

namespace verta::voice_calls {

class VoiceCallActiveSession;
class IncomingCallNotifications;
class IncomingCalls;

// What the pipeline works with; the container's answer is built from the application's services
// (incomingCallDepsProvider); tests give their own client, navigator, clock and foreground test.
struct IncomingCallDeps {
    QPointer<supabase::SupabaseClient> client; // sign-in, `voice_calls`, `profiles`
    std::shared_ptr<prefs::PreferenceStore> preferences;
    std::shared_ptr<VoiceCallActiveSession> calls;
    std::shared_ptr<IncomingCallNotifications> notifications;
    QPointer<router::RootNavigator> navigator; // the incoming-call and in-call pages
    std::shared_ptr<push::HubRefreshHook> hook;
    QString portalBaseUrl;              // the calls API's portal
    std::function<bool()> inForeground; // the lifecycle state is resumed
    std::function<QDateTime()> clock;   // none: the current UTC time
};

// The application's incoming calls (its composition root's object, made with what the pipeline
// works with) and their pipeline.
extern const state::Provider<std::shared_ptr<IncomingCalls>> incomingCallsProvider;
extern const state::Provider<IncomingCallDeps> incomingCallDepsProvider;

// What happens to a call that rings for the signed-in member, whichever way it arrives: one
// ringing call is presented at a time (the presentation lock of the incoming calls' store),
// according to the member's incoming-call mode for its kind: `ring` pushes the incoming-call page
// ("IncomingCallScreen") on the root navigator, `notifyOnly` shows the notification, `off`
// ignores it (also in the background). A call presented while another call's page is up takes
// the lock and its page goes on top; the other page stays. A page is pushed only while the
// application is in front: when it went to the background during the checks, the call is rung
// instead. In the background ring() notifies each call once. processPending() takes the pending
// call at launch, on a return to the foreground, at sign-in and after a notification answer: the
// stale ringing rows are rejected, a stored reject runs, an accept stored at most 120 seconds ago
// is accepted, else the pending or first ringing call is presented or rung; runs never overlap (a
// request during a run is dropped). A call is accepted only by acceptCallById (the member's
// action, here or through the notification's stored accept); the accept opens the in-call page
// ("VoiceCallScreen"), and when the navigator has no view yet, it opens as soon as one exists.
// While the member is in a call nothing is presented or rung and an accept only dismisses. The
// call state's dismissals and entries release the lock, forget the alert and take the
// notification away; a reject from the notification ends the call through the call state.
// Failures: reads of a call fail quietly; rejections log "[incoming_call] reject failed: ..."
// and still end the call locally; a failed accept logs "[incoming_call] auto accept failed: ..."
// and offers the call instead.
class IncomingCallPipeline;

// Presents a ringing call by the member's mode for its kind and answers questions about calls
// (still ringing and fresh, the first ringing call, the caller's name).
class IncomingCallPresenter : public QObject {
    Q_OBJECT
public:
    explicit IncomingCallPresenter(IncomingCallPipeline &pipeline) : m_pipeline(pipeline) {}

    QCoro::Task<void> present(QString callId);
    QCoro::Task<bool> isCallStillRingingFresh(QString callId);
    QCoro::Task<std::optional<QString>> firstRingingCallId();
    QCoro::Task<std::optional<QString>> callerLabelForCall(QString callId);

private:
    IncomingCallPipeline &m_pipeline;
};

// Rings a call: in front it is presented, in the background notified once per call.
class IncomingCallAlert : public QObject {
    Q_OBJECT
public:
    explicit IncomingCallAlert(IncomingCallPipeline &pipeline) : m_pipeline(pipeline) {}

    QCoro::Task<void> ring(QString callId);
    void clearIfEnded(const QString &callId);
    std::optional<QString> lastRungCallId() const { return m_lastRungCallId; }

private:
    friend class IncomingCallPipeline;
    IncomingCallPipeline &m_pipeline;
    std::optional<QString> m_lastRungCallId;
};

// Takes the pending call (processPending), accepts a call and opens the in-call page, rejects a
// call.
class IncomingCallLaunch : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kAcceptWindowMs = 120'000;

    explicit IncomingCallLaunch(IncomingCallPipeline &pipeline) : m_pipeline(pipeline) {}

    bool isRunning() const { return m_running; }
    QCoro::Task<void> processPending();
    // Launches processPending() without waiting; its failure is logged.
    void launchProcessPending();
    QCoro::Task<void> acceptCallById(QString callId);
    QCoro::Task<void> rejectCallById(QString callId);
    void prefsStashOpenCall(const QString &callId);

Q_SIGNALS:
    // The in-call page of an accepted call was pushed (tests, the hub).
    void callScreenOpened(const QString &callId);

private:
    struct OpenCall {
        QString callId, livekitUrl, token, peerLabel;
        bool isVideo = false;
    };
    QCoro::Task<void> processPendingInner();
    QCoro::Task<void> dismissStaleRingingOnResume();
    std::optional<QString> consumeAutoAcceptCallId();
    QCoro::Task<void> openCallScreen(OpenCall call);
    void openWhenNavigatorExists(OpenCall call);

    IncomingCallPipeline &m_pipeline;
    bool m_running = false;
    std::optional<OpenCall> m_waitingToOpen;
    QMetaObject::Connection m_navigatorWait;
};

// The incoming calls' pipeline: the presenter, the alert and the launch over one set of
// dependencies and the store of incoming calls, which owns it (and its presentation lock). The
// table reads of its parts end, as cancelled, when it is destroyed.
class IncomingCallPipeline : public QObject {
    Q_OBJECT
public:
    IncomingCallPipeline(IncomingCallDeps deps, IncomingCalls &incoming, QObject *parent = nullptr);
    ~IncomingCallPipeline() override;

    const IncomingCallDeps &deps() const { return m_deps; }
    IncomingCalls &incoming() { return m_incoming; }
    VoiceCallIncomingCoordinator &coordinator();
    IncomingCallPresenter &presenter() { return m_presenter; }
    IncomingCallAlert &alert() { return m_alert; }
    IncomingCallLaunch &launch() { return m_launch; }

    QDateTime now() const;
    bool inCall() const;
    bool inForeground() const { return m_deps.inForeground && m_deps.inForeground(); }
    QString memberId() const;
    // Rejects the call without waiting.
    void launchReject(const QString &callId);
    // Handed to the parts' table reads; cancelled with this object.
    const http::CancelToken &reads() const { return m_reads; }

private:
    IncomingCallDeps m_deps;
    IncomingCalls &m_incoming;
    http::CancelToken m_reads;
    IncomingCallPresenter m_presenter{*this};
    IncomingCallAlert m_alert{*this};
    IncomingCallLaunch m_launch{*this};
};

// The pipeline of the application's incoming calls (kept alive with them).
extern const state::Provider<std::shared_ptr<IncomingCallPipeline>> incomingCallPipelineProvider;

} // namespace verta::voice_calls
