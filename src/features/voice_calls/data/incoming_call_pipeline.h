#pragma once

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

// The presentation lock: one incoming call is presented at a time. A lock older than 45 seconds
// lapses at the next look. Times come from the pipeline's clock and are compared as instants.
class IncomingCallPresentationLock {
public:
    static constexpr qint64 kLapseMs = 45'000;
    explicit IncomingCallPresentationLock(std::function<QDateTime()> clock) : m_clock(std::move(clock)) {}

    bool isPresenting();
    std::optional<QString> presentingCallId();
    void markPresenting(const QString &callId);
    void clearPresenting(const QString &callId); // only when it holds that call
    void forceClear();

private:
    void expireStaleLock();
    std::function<QDateTime()> m_clock;
    std::optional<QString> m_callId;
    std::optional<QDateTime> m_since;
};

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

extern const state::Provider<IncomingCallDeps> incomingCallDepsProvider;

// What happens to a call that rings for the signed-in member, whichever way it arrives: one
// ringing call is presented at a time (the presentation lock), according to the member's
// incoming-call mode for its kind: `ring` pushes the incoming-call page ("IncomingCallScreen")
// on the root navigator, `notifyOnly` shows the notification, `off` ignores it (also in the
// background). In the background ring() notifies each call once. processPending() takes the pending call at launch, on a return
// to the foreground, at sign-in and after a notification answer: the stale ringing rows are
// rejected, a stored reject runs, an accept stored at most 120 seconds ago is accepted, else the
// pending or first ringing call is presented or rung; runs never overlap (a request during a run
// is dropped). A call is accepted only by acceptCallById (the member's action, here or through
// the notification's stored accept); the accept opens the in-call page ("VoiceCallScreen"), and
// when the navigator has no view yet, it opens as soon as one exists. While the member is in a
// call nothing is presented or rung and an accept only dismisses. Failures: reads of a call fail
// quietly; rejections log "[incoming_call] reject failed: ..." and still end the call locally; a
// failed accept logs "[incoming_call] auto accept failed: ..." and offers the call instead.
class IncomingCallPipeline : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kAcceptWindowMs = 120'000;

    explicit IncomingCallPipeline(IncomingCallDeps deps, QObject *parent = nullptr);
    ~IncomingCallPipeline() override;

    IncomingCallPresentationLock &lock() { return m_lock; }
    std::optional<QString> lastRungCallId() const { return m_lastRungCallId; }
    bool isRunning() const { return m_running; }

    QCoro::Task<void> present(QString callId);
    QCoro::Task<bool> isCallStillRingingFresh(QString callId);
    QCoro::Task<std::optional<QString>> firstRingingCallId();
    QCoro::Task<std::optional<QString>> callerLabelForCall(QString callId);
    QCoro::Task<void> ring(QString callId);
    void clearIfEnded(const QString &callId);
    QCoro::Task<void> processPending();
    QCoro::Task<void> acceptCallById(QString callId);
    QCoro::Task<void> rejectCallById(QString callId);
    void prefsStashOpenCall(const QString &callId);

    // Launches processPending() without waiting; its failure is logged.
    void launchProcessPending();

Q_SIGNALS:
    // The in-call page of an accepted call was pushed (tests, the hub).
    void callScreenOpened(const QString &callId);

private:
    struct OpenCall {
        QString callId, livekitUrl, token, peerLabel;
        bool isVideo = false;
    };
    QDateTime now() const;
    bool inCall() const;
    QString memberId() const;
    QString accessToken() const;
    QCoro::Task<void> processPendingInner();
    QCoro::Task<void> dismissStaleRingingOnResume();
    std::optional<QString> consumeAutoAcceptCallId();
    QCoro::Task<void> openCallScreen(OpenCall call);
    void openWhenNavigatorExists(OpenCall call);
    void launchReject(const QString &callId);

    IncomingCallDeps m_deps;
    IncomingCallPresentationLock m_lock;
    std::optional<QString> m_lastRungCallId;
    bool m_running = false;
    std::optional<OpenCall> m_waitingToOpen;
    QPointer<router::RouterPage> m_presentedPage; // the incoming-call page on screen
    QMetaObject::Connection m_navigatorWait;
};

// The process's pipeline, kept for the life of the container.
extern const state::Provider<std::shared_ptr<IncomingCallPipeline>> incomingCallPipelineProvider;

} // namespace verta::voice_calls
