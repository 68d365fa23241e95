#pragma once

#include "features/voice_calls/data/incoming_call_pipeline.h"
#include "features/voice_calls/data/voice_call_incoming_coordinator.h"
#include "features/voice_calls/domain/incoming_call.h"
#include "platform/http/http_client.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace verta::supabase {
class SupabaseClient;
class RealtimeChannel;
} // namespace verta::supabase
namespace verta::lifecycle {
class LifecycleService;
}

namespace verta::voice_calls {

// The pause between two looks at the member's ringing calls while the application runs.
struct VoiceCallIncomingTimings {
    std::chrono::milliseconds poll{std::chrono::seconds(8)};
    // A look whose answer has not come within this is given up (the next tick looks again).
    std::chrono::milliseconds pollBound{std::chrono::seconds(8)};
};
extern const state::Provider<VoiceCallIncomingTimings> voiceCallIncomingTimingsProvider;

// What the incoming calls are made with: the pipeline's dependencies (client, call state,
// notifications, navigator, foreground test, clock), the lifecycle the poll follows, the push
// sync launched at each sign-in, and the poll's timings.
struct IncomingCallsDeps {
    IncomingCallDeps call;
    // None: the calls are neither listened to nor polled; the store holds what it is handed (a
    // pipeline tried on its own).
    std::shared_ptr<lifecycle::LifecycleService> lifecycle;
    std::function<void()> launchPushSync; // FcmService::ensureReadyAndSync, not awaited
    VoiceCallIncomingTimings timings;
};

// The calls that ring for the signed-in member, as this device knows them, and the one on screen.
//
// Two sources bring the member's `voice_calls` rows: the realtime channel "voice-incoming:<member>"
// (inserts and updates addressed to the member, and deletes of any row, matched by id against
// the calls held) and a poll every 8 seconds of the member's newest three ringing rows. Both
// follow the sign-in (rebound on every sign-in-state event; none without a member) and the
// lifecycle (the poll stops while hidden or paused and looks at once on resume); each sign-in
// launches the pending-call processing and the push-token sync. Each row is decoded once and
// merged with what is held (a held call's state only moves forward) and handed to the pipeline
// as it arrived: a fresh ringing call is offered once (presentedIds) until its row stops ringing,
// turns stale or is missing from a poll that found another fresh call; a second call that rings
// while a call's page is up is offered on top of it. While the member is in a call every other
// call addressed to the member is rejected and dismissed; a ringing row older than 90 seconds is
// rejected and dismissed, never shown; a row that left "ringing" or was deleted ends its call
// (callEnded), which is dismissed, and the hub counters refresh. A failed poll logs "poll
// failed: ..." and the next tick tries again; a look that does not answer within its bound
// counts as failed and its read is ended (also when this object is destroyed); no tick looks
// again while a look is under way.
//
// The call on screen (the last one whose incoming-call page was pushed and is still up) is shown
// by callId, callKind, callerLabel and callState; the caller's label is resolved once per call
// (one `profiles` read, the member's display-name mode) and is empty until known. The
// presentation lock (one call offered at a time, lapsing after 45 seconds) is its state, and it
// owns the pipeline that presents, rings, accepts and rejects. QML reaches the application's one
// object as the singleton IncomingCalls. Reads of a row let their failures reach the caller; the
// label's failures give none (and are tried again next time).
class IncomingCalls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString callId READ callId NOTIFY callIdChanged)
    Q_PROPERTY(QString callKind READ callKind NOTIFY callKindChanged)
    Q_PROPERTY(QString callerLabel READ callerLabel NOTIFY callerLabelChanged)
    Q_PROPERTY(QString callState READ callState NOTIFY callStateChanged)
public:
    static constexpr int kHeldCalls = 32; // ended calls beyond this are forgotten
    // The columns every read of a call asks for.
    static const QString kColumns; // "id, state, created_at, caller_id, call_kind"

    explicit IncomingCalls(IncomingCallsDeps deps, QObject *parent = nullptr);
    ~IncomingCalls() override;

    // The application's object, owned by its composition root.
    static IncomingCalls *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    QDateTime now() const;
    VoiceCallIncomingCoordinator &coordinator() { return m_coordinator; }
    IncomingCallPipeline &pipeline() { return *m_pipeline; }

    // The call on screen; empty texts when none.
    QString callId() const { return m_shown; }
    QString callKind() const;
    QString callerLabel() const;
    QString callState() const;
    // The call's page was pushed / has closed (the pipeline's presenter).
    void pageShown(const QString &callId);
    void pageClosed(const QString &callId);
    bool hasPage(const QString &callId) const { return m_pages.contains(callId); }

    std::optional<IncomingCall> call(const QString &callId) const;
    // A row from the feed, the poll or a read: the call as held now (none without an id).
    std::optional<IncomingCall> take(const QJsonObject &row);
    // A delete: true when the call was held (it then ends).
    bool takeDeleted(const QJsonObject &oldRecord);
    // Reads the call's row; none when there is no such row.
    QCoro::Task<std::optional<IncomingCall>> fetch(QString callId);

    // The caller's label ("Фамилия Имя" or as the member's mode says); none when unknown.
    QCoro::Task<std::optional<QString>> resolveCallerLabel(QString callId);
    std::optional<QString> knownCallerLabel(const QString &callId) const { return m_labels.value(callId); }

    const QSet<QString> &presentedIds() const { return m_presentedIds; }
    bool hasChannel() const { return m_channel != nullptr; }
    bool isPolling() const { return m_pollTimer.isActive(); }
    // One look at the ringing calls (also each poll tick).
    QCoro::Task<void> pollRingingCalls();

Q_SIGNALS:
    void callIdChanged();
    void callKindChanged();
    void callerLabelChanged();
    void callStateChanged();
    void callEnded(const QString &callId);
    void callerLabelResolved(const QString &callId);
    // A poll ended (tests).
    void pollFinished();

private:
    QCoro::Task<std::optional<QString>> readCallerLabel(QString callId);
    void prune();
    void showChanges();
    // The feed and the poll.
    void onSignInState();
    void bindRealtime();
    void startPolling();
    void onLifecycle();
    void launchPoll();
    void launchOnCall(const IncomingCall &call);
    void onCallDeleted(const QJsonObject &oldRecord);
    void launchRejectAndDismiss(const QString &callId);
    QCoro::Task<void> pollInner();
    QCoro::Task<void> onCall(IncomingCall call);
    QString memberId() const;

    IncomingCallsDeps m_deps;
    VoiceCallIncomingCoordinator m_coordinator;
    QHash<QString, IncomingCall> m_calls;
    QList<QString> m_order; // held ids, oldest first
    QHash<QString, std::optional<QString>> m_labels;
    QSet<QString> m_resolving;
    QList<QString> m_pages; // the calls whose pages are up, in the order they were pushed
    QString m_shown;        // the last of them
    struct Shown {
        QString kind, label, state;
    } m_shownAs;
    std::unique_ptr<IncomingCallPipeline> m_pipeline;
    std::unique_ptr<supabase::RealtimeChannel> m_channel;
    QTimer m_pollTimer;
    QSet<QString> m_presentedIds;
    bool m_polling = false;
    bool m_lookRunning = false; // a look is under way (also past its bound)
    http::CancelToken m_reads;  // the look's reads: cancelled past its bound and with this object
};

// The store's dependencies as the container's services give them.
IncomingCallsDeps incomingCallsDepsOf(state::Ref ref);

} // namespace verta::voice_calls
