#include "features/voice_calls/ui/controllers/voice_call_incoming_overlay_state.h"

#include "core/core_logging.h"
#include "core/push/fcm_service.h"
#include "core/push/hub_refresh_hook.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "features/voice_calls/data/voice_call_prefs_helper.h"
#include "features/voice_calls/domain/voice_call_freshness.h"
#include "features/voice_calls/voice_calls_logging.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/lifecycle/lifecycle_service.h"
#include "platform/log/log.h"
#include "platform/prefs/preference_store.h"
#include "platform/state/app_container.h"
#include "platform/supabase/postgrest.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonArray>

namespace verta::voice_calls {

namespace {

const QString kTable = QStringLiteral("voice_calls");

VoiceCallIncomingOverlayDeps depsFromContainer(state::ProviderContainer &container)
{
    VoiceCallIncomingOverlayDeps deps;
    deps.call = container.read(incomingCallDepsProvider);
    deps.pipeline = container.read(incomingCallPipelineProvider);
    deps.lifecycle = container.read(lifecycle::lifecycleServiceProvider);
    std::weak_ptr<push::FcmService> fcm = container.read(push::fcmServiceProvider);
    deps.launchPushSync = [fcm] {
        async::fireAndForget(
            [fcm]() -> QCoro::Task<void> {
                if (const auto service = fcm.lock())
                    co_await service->ensureReadyAndSync();
            },
            [](std::exception_ptr e) {
                log::line(lcFcm(), QStringLiteral("[fcm] ensureReadyAndSync: ") + errorText(e));
            });
    };
    deps.timings = container.read(voiceCallIncomingTimingsProvider);
    return deps;
}

} // namespace

const state::Provider<VoiceCallIncomingTimings> voiceCallIncomingTimingsProvider{
    QStringLiteral("voiceCallIncomingTimingsProvider"), [](state::Ref) { return VoiceCallIncomingTimings{}; }};

VoiceCallIncomingOverlayController::VoiceCallIncomingOverlayController(QObject *parent)
    : VoiceCallIncomingOverlayController(depsFromContainer(app::appContainer()), parent)
{
}

VoiceCallIncomingOverlayController::VoiceCallIncomingOverlayController(VoiceCallIncomingOverlayDeps deps,
                                                                       QObject *parent)
    : QObject(parent), m_deps(std::move(deps))
{
    m_pollTimer.setSingleShot(false);
    m_pollTimer.setInterval(m_deps.timings.poll);
    connect(&m_pollTimer, &QTimer::timeout, this, &VoiceCallIncomingOverlayController::launchPoll);
    if (m_deps.lifecycle)
        connect(m_deps.lifecycle.get(), &lifecycle::LifecycleService::stateChanged, this,
                &VoiceCallIncomingOverlayController::onLifecycle);
    if (supabase::SupabaseClient *client = m_deps.call.client.data())
        connect(client, &supabase::SupabaseClient::authStateChanged, this,
                &VoiceCallIncomingOverlayController::onSignInState);
    // The sign-in state as it stands counts as its first event: the feed and the poll are bound
    // for the member signed in now (none without one).
    onSignInState();
    // One look once the view is up.
    QTimer::singleShot(0, this, &VoiceCallIncomingOverlayController::launchPoll);
}

VoiceCallIncomingOverlayController::~VoiceCallIncomingOverlayController()
{
    m_pollTimer.stop();
    // A look's read still under way ends now, as cancelled, instead of waiting on for an answer
    // that nobody would take.
    m_reads.cancel();
    if (m_channel)
        m_channel->unsubscribe();
}

QString VoiceCallIncomingOverlayController::memberId() const
{
    const auto user = m_deps.call.client ? m_deps.call.client->currentUser() : std::nullopt;
    return user ? user->id : QString();
}

QDateTime VoiceCallIncomingOverlayController::now() const
{
    return m_deps.call.clock ? m_deps.call.clock() : QDateTime::currentDateTimeUtc();
}

void VoiceCallIncomingOverlayController::onSignInState()
{
    bindRealtime();
    startPolling();
    if (memberId().isEmpty())
        return;
    if (m_deps.pipeline)
        m_deps.pipeline->launch().launchProcessPending();
    if (m_deps.launchPushSync)
        m_deps.launchPushSync();
}

void VoiceCallIncomingOverlayController::bindRealtime()
{
    if (m_channel) {
        m_channel->unsubscribe();
        m_channel.reset();
    }
    const QString member = memberId();
    if (member.isEmpty() || !m_deps.call.client)
        return;
    m_channel = m_deps.call.client->realtime().channel(QStringLiteral("voice-incoming:") + member);
    const QString filter = QStringLiteral("callee_id=eq.") + member;
    QPointer<VoiceCallIncomingOverlayController> self(this);
    const auto deliver = [self](const supabase::PostgresChange &change) {
        if (!self || !self->m_deps.pipeline)
            return;
        if (const std::optional<IncomingCall> call = self->m_deps.pipeline->incoming().take(change.record))
            self->launchCallRow(*call);
    };
    m_channel->onPostgresChanges(supabase::PostgresChangeEvent::Insert, QStringLiteral("public"), kTable, filter,
                                 deliver);
    m_channel->onPostgresChanges(supabase::PostgresChangeEvent::Update, QStringLiteral("public"), kTable, filter,
                                 deliver);
    // A delete names its row by the primary key alone and never reaches a binding filtered on
    // another column: it is heard unfiltered and matched against the calls held.
    m_channel->onPostgresChanges(supabase::PostgresChangeEvent::Delete, QStringLiteral("public"), kTable, QString(),
                                 [self](const supabase::PostgresChange &change) {
                                     if (self && self->m_deps.pipeline)
                                         self->onCallDeleted(change.oldRecord);
                                 });
    m_channel->subscribe();
}

void VoiceCallIncomingOverlayController::startPolling()
{
    m_pollTimer.stop();
    if (!memberId().isEmpty())
        m_pollTimer.start();
}

void VoiceCallIncomingOverlayController::stopPolling()
{
    m_pollTimer.stop();
}

void VoiceCallIncomingOverlayController::onLifecycle()
{
    using State = lifecycle::LifecycleService::State;
    switch (m_deps.lifecycle->state()) {
    case State::Resumed:
        startPolling();
        launchPoll();
        break;
    case State::Inactive: break;
    case State::Hidden:
    case State::Paused: stopPolling(); break;
    }
}

void VoiceCallIncomingOverlayController::launchPoll()
{
    async::fireAndForgetOn(this, &VoiceCallIncomingOverlayController::pollRingingCalls);
}

void VoiceCallIncomingOverlayController::launchCallRow(const IncomingCall &call)
{
    async::fireAndForgetWith(this, &VoiceCallIncomingOverlayController::onCall, call);
}

void VoiceCallIncomingOverlayController::onCallDeleted(const QJsonObject &oldRecord)
{
    const std::optional<IncomingCall> key = IncomingCall::fromRow(oldRecord);
    if (!key || !m_deps.pipeline->incoming().takeDeleted(oldRecord))
        return;
    // Gone from the table: as a call that left "ringing".
    IncomingCall gone = *key;
    gone.state = QStringLiteral("deleted");
    launchCallRow(gone);
}

void VoiceCallIncomingOverlayController::launchRejectAndDismiss(const QString &callId)
{
    const std::shared_ptr<IncomingCallPipeline> pipeline = m_deps.pipeline;
    const std::shared_ptr<VoiceCallActiveSession> calls = m_deps.call.calls;
    async::fireAndForget([pipeline, callId]() -> QCoro::Task<void> {
        if (pipeline)
            co_await pipeline->launch().rejectCallById(callId);
    });
    async::fireAndForget([calls, callId]() -> QCoro::Task<void> {
        if (calls)
            co_await calls->dismissVoiceCallLocally(callId);
    });
}

QCoro::Task<void> VoiceCallIncomingOverlayController::pollRingingCalls()
{
    // One look at a time: a look that hangs is given up after its bound and its read ended; no
    // tick looks again while a look is still under way (its read would hold one of the host's
    // connections more each time).
    if (m_polling || m_lookRunning || memberId().isEmpty())
        co_return;
    QPointer<VoiceCallIncomingOverlayController> self(this);
    m_polling = true;
    QString failure;
    try {
        // The work and the wait are made before the co_await: g++ 12 destroys a temporary of a
        // co_await's operand twice, and the work's guard of this object would be let go twice.
        std::function<QCoro::Task<void>()> look = [self]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            self->m_lookRunning = true;
            try {
                co_await self->pollInner();
            } catch (...) {
                if (self)
                    self->m_lookRunning = false;
                throw;
            }
            if (self)
                self->m_lookRunning = false;
        };
        m_reads = http::CancelToken{};
        auto bounded = async::awaitWithin(std::move(look), m_deps.timings.pollBound);
        const bool answered = co_await std::move(bounded);
        if (!answered) {
            failure = QStringLiteral("timed out");
            // Its read is ended, so that the connection it holds is free for the next look.
            if (self)
                self->m_reads.cancel();
        }
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (!self)
        co_return; // the overlay is gone and its read was cancelled: nothing to report
    if (!failure.isEmpty())
        log::line(lcVoiceIncoming(), QStringLiteral("[voice_incoming] poll failed: ") + failure);
    m_polling = false;
    Q_EMIT pollFinished();
}

QCoro::Task<void> VoiceCallIncomingOverlayController::pollInner()
{
    QPointer<VoiceCallIncomingOverlayController> self(this);
    const QString member = memberId();
    supabase::SupabaseClient *client = m_deps.call.client.data();
    if (member.isEmpty() || !client)
        co_return;
    if (m_deps.call.calls && m_deps.call.calls->backend()) {
        // Named for the same reason: the portal address is passed by value.
        auto syncing = syncVoiceCallsWithServer(*m_deps.call.calls->backend(), m_deps.call.portalBaseUrl);
        co_await std::move(syncing);
    }
    if (!self)
        co_return;
    auto query = client->from(kTable)
                     .select(IncomingCalls::kColumns)
                     .eq(QStringLiteral("callee_id"), member)
                     .eq(QStringLiteral("state"), QStringLiteral("ringing"))
                     .order(QStringLiteral("created_at"), supabase::OrderOptions{false, std::nullopt, {}})
                     .limit(3)
                     .cancelWith(m_reads);
    const QJsonArray rows = co_await query.rows();
    if (!self || memberId() != member)
        co_return;
    QSet<QString> ringingNow;
    for (const QJsonValue &v : rows) {
        const std::optional<IncomingCall> call =
            m_deps.pipeline ? m_deps.pipeline->incoming().take(v.toObject()) : IncomingCall::fromRow(v.toObject());
        if (!call)
            continue;
        const QString id = call->id;
        const bool dismissed = m_deps.call.calls && m_deps.call.calls->isVoiceCallDismissedLocally(id);
        if (call->isFresh(now())) {
            if (dismissed)
                continue;
            ringingNow.insert(id);
            launchCallRow(*call);
        } else {
            launchRejectAndDismiss(id);
            m_presentedIds.remove(id);
        }
    }
    // The call on screen that no longer rings here is read by its id: its state as it stands
    // ends the page (or its row is gone).
    const std::optional<QString> shown =
        m_deps.pipeline ? m_deps.pipeline->coordinator().presentingCallId() : std::nullopt;
    if (shown && !ringingNow.contains(*shown)) {
        const std::shared_ptr<IncomingCallPipeline> pipeline = m_deps.pipeline;
        const std::optional<IncomingCall> current = co_await pipeline->incoming().fetch(*shown);
        if (!self)
            co_return;
        if (!current)
            pipeline->incoming().takeDeleted(QJsonObject{{QStringLiteral("id"), *shown}});
    }
    const std::optional<QString> lastRung = m_deps.pipeline ? m_deps.pipeline->alert().lastRungCallId() : std::nullopt;
    if (ringingNow.isEmpty()) {
        if (lastRung)
            m_deps.pipeline->alert().clearIfEnded(*lastRung);
        co_return;
    }
    for (auto it = m_presentedIds.begin(); it != m_presentedIds.end();) {
        if (!ringingNow.contains(*it)) {
            if (lastRung == *it)
                m_deps.pipeline->alert().clearIfEnded(*it);
            it = m_presentedIds.erase(it);
        } else {
            ++it;
        }
    }
}

QCoro::Task<void> VoiceCallIncomingOverlayController::onCall(IncomingCall call)
{
    const QString id = call.id;
    const std::shared_ptr<VoiceCallActiveSession> calls = m_deps.call.calls;
    const std::shared_ptr<IncomingCallPipeline> pipeline = m_deps.pipeline;
    if (calls && calls->isInCall()) {
        if (!id.isEmpty() && id != calls->activeCallId().trimmed() && call.state != QLatin1String("deleted"))
            launchRejectAndDismiss(id);
        co_return;
    }
    if (id.isEmpty() || !pipeline)
        co_return;
    if (call.isRingingFresh(now())) {
        // Offered once by this layer, and only while no other call holds the lock; the pipeline
        // checks the row's freshness once more before its page goes up.
        if ((calls && calls->isVoiceCallDismissedLocally(id)) || m_presentedIds.contains(id)
            || pipeline->coordinator().isPresenting())
            co_return;
        m_presentedIds.insert(id);
        if (m_deps.call.preferences)
            m_deps.call.preferences->setString(keys::kPendingCallId, id);
        const bool foreground = m_deps.call.inForeground && m_deps.call.inForeground();
        if (foreground)
            co_await pipeline->presenter().present(id);
        else
            co_await pipeline->alert().ring(id);
        co_return;
    }
    m_presentedIds.remove(id);
    if (call.isRinging()) {
        launchRejectAndDismiss(id);
        co_return;
    }
    pipeline->alert().clearIfEnded(id);
    pipeline->coordinator().clearPresenting(id);
    if (calls)
        async::fireAndForget([calls, id]() -> QCoro::Task<void> { co_await calls->dismissVoiceCallLocally(id); });
    if (m_deps.call.hook)
        m_deps.call.hook->request();
}

} // namespace verta::voice_calls
