/*
 * Keeps the voice calls that ring for the signed-in member, fed by a realtime channel and a
 * repeating poll, and decides what becomes of each. Rows from both sources go through take, which
 * merges them into the held calls and emits callEnded, and then through onCall, which offers,
 * rejects or ends the call. A sign-in event rebinds the channel and restarts the timer; a look of
 * the poll also reads by id the calls whose page is up but which it did not find ringing. The work
 * runs as detached coroutines over shared members, so a QPointer is tested after a co_await before
 * the object is touched again.
 */
#include "features/voice_calls/data/incoming_calls.h"

#include "core/config/brakmoor_portal_config.h"
#include "core/core_logging.h"
#include "core/push/fcm_service.h"
#include "core/push/hub_refresh_hook.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "features/lirrel/domain/lirrel_display_name.h"
#include "features/voice_calls/data/incoming_call_notifications.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "features/voice_calls/data/voice_call_prefs_helper.h"
#include "features/voice_calls/voice_calls_logging.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/lifecycle/lifecycle_service.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "platform/state/app_container.h"
#include "platform/supabase/postgrest.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/supabase_client.h"

#include <QCoro/QCoroSignal>
#include <QJSEngine>
#include <QJsonArray>

namespace verta::voice_calls {

namespace {

const QString kTable = QStringLiteral("voice_calls");

} // namespace

// Shared by fetch and the poll, so a row read by either fills the same fields of a held call.
const QString IncomingCalls::kColumns = QStringLiteral("id, state, created_at, caller_id, call_kind");

const state::Provider<VoiceCallIncomingTimings> voiceCallIncomingTimingsProvider{
    QStringLiteral("voiceCallIncomingTimingsProvider"), [](state::Ref) { return VoiceCallIncomingTimings{}; }};

// The pipeline is built from m_deps.call because deps has been moved from by then; m_deps is
// declared before m_pipeline in the class, so it is already filled.
IncomingCalls::IncomingCalls(IncomingCallsDeps deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_coordinator([this] { return now(); }),
      m_pipeline(std::make_unique<IncomingCallPipeline>(m_deps.call, *this))
{
    if (!m_deps.lifecycle)
        return; // holds what it is handed; nothing is listened to or polled
    // The timer is only set up here; startPolling starts it, and only while a member is signed in.
    m_pollTimer.setSingleShot(false);
    m_pollTimer.setInterval(m_deps.timings.poll);
    connect(&m_pollTimer, &QTimer::timeout, this, &IncomingCalls::launchPoll);
    connect(m_deps.lifecycle.get(), &lifecycle::LifecycleService::stateChanged, this, &IncomingCalls::onLifecycle);
    if (supabase::SupabaseClient *client = m_deps.call.client.data())
        connect(client, &supabase::SupabaseClient::authStateChanged, this, &IncomingCalls::onSignInState);
    // The sign-in state as it stands counts as its first event: the feed and the poll are bound
    // for the member signed in now (none without one).
    onSignInState();
    // One look once the event loop runs (the window is up by then, or the call waits as pending).
    QTimer::singleShot(0, this, &IncomingCalls::launchPoll);
}

IncomingCalls::~IncomingCalls()
{
    m_pollTimer.stop();
    // A look's read still under way ends now, as cancelled, instead of waiting on for an answer
    // that nobody would take.
    m_reads.cancel();
    // The channel's callbacks hold a QPointer, so a change delivered late finds no object and does
    // nothing.
    if (m_channel)
        m_channel->unsubscribe();
}

IncomingCalls *IncomingCalls::create(QQmlEngine *, QJSEngine *)
{
    IncomingCalls *calls = app::appContainer().read(incomingCallsProvider).get();
    // The container's shared_ptr owns the object. Without this call the QML engine would take the
    // singleton as its own and delete it a second time.
    QJSEngine::setObjectOwnership(calls, QJSEngine::CppOwnership);
    return calls;
}

QDateTime IncomingCalls::now() const
{
    // Without an injected clock the time is the system's, in UTC; the freshness tests and the
    // presentation lock both read it here.
    return m_deps.call.clock ? m_deps.call.clock() : QDateTime::currentDateTimeUtc();
}

// Empty without a client or a signed-in user; the feed, the timer and the poll all take an empty
// id as "nobody to listen for".
QString IncomingCalls::memberId() const
{
    const auto user = m_deps.call.client ? m_deps.call.client->currentUser() : std::nullopt;
    return user ? user->id : QString();
}

// ---- the call on screen -------------------------------------------------------------------------

QString IncomingCalls::callKind() const
{
    return m_shownAs.kind;
}

QString IncomingCalls::callerLabel() const
{
    return m_shownAs.label;
}

QString IncomingCalls::callState() const
{
    return m_shownAs.state;
}

void IncomingCalls::pageShown(const QString &callId)
{
    // Removing before appending keeps an id in the list once and moves a page shown again to the
    // top: with [A, B], showing A gives [B, A], and A becomes the call on screen.
    m_pages.removeAll(callId);
    m_pages.append(callId);
    showChanges();
    // A stored label counts even when it is none, so a caller already found to have no name is not
    // read again each time the page goes up.
    if (!m_labels.contains(callId))
        async::fireAndForget([self = QPointer<IncomingCalls>(this), callId]() -> QCoro::Task<void> {
            if (self)
                co_await self->resolveCallerLabel(callId);
        });
}

void IncomingCalls::pageClosed(const QString &callId)
{
    if (m_pages.removeAll(callId) > 0)
        showChanges();
}

// Recomputes what the page shows from m_pages, m_calls and m_labels and signals just the
// properties that differ, so it may be called after any change to these, even one that alters
// nothing visible.
void IncomingCalls::showChanges()
{
    const QString id = m_pages.isEmpty() ? QString() : m_pages.constLast();
    const std::optional<IncomingCall> held = id.isEmpty() ? std::nullopt : call(id);
    Shown next;
    if (!id.isEmpty()) {
        // A page can be up before its row is held: the call then reads as "voice" with an empty
        // state until take brings the row.
        next.kind = held && held->isVideo() ? QStringLiteral("video") : QStringLiteral("voice");
        next.label = m_labels.value(id).value_or(QString());
        next.state = held ? held->state : QString();
    }
    const bool idChanged = id != m_shown;
    const bool kindChanged = next.kind != m_shownAs.kind;
    const bool labelChanged = next.label != m_shownAs.label;
    const bool stateChanged = next.state != m_shownAs.state;
    // The id and the texts are stored before the first signal, so a handler of one property that
    // reads the others sees values of the same call.
    m_shown = id;
    m_shownAs = next;
    if (idChanged)
        Q_EMIT callIdChanged();
    if (kindChanged)
        Q_EMIT callKindChanged();
    if (labelChanged)
        Q_EMIT callerLabelChanged();
    if (stateChanged)
        Q_EMIT callStateChanged();
}

// ---- the calls held -----------------------------------------------------------------------------

std::optional<IncomingCall> IncomingCalls::call(const QString &callId) const
{
    const auto it = m_calls.constFind(callId.trimmed());
    if (it == m_calls.constEnd())
        return std::nullopt;
    return *it;
}

// Every row ends up here, from the feed, the poll or a read by id, so each of them can emit
// callEnded.
std::optional<IncomingCall> IncomingCalls::take(const QJsonObject &row)
{
    const std::optional<IncomingCall> decoded = IncomingCall::fromRow(row);
    if (!decoded)
        return std::nullopt;
    const auto held = m_calls.constFind(decoded->id);
    const bool wasHeld = held != m_calls.constEnd();
    // A call not held before counts as having rung: a first row that arrives already past ringing
    // still emits callEnded, while a later row for a call that has already ended does not emit it
    // again.
    const bool wasRinging = !wasHeld || held->isRinging();
    // All that is needed from the held entry is read before the insert below, which may rehash the
    // table and invalidate the iterator.
    const IncomingCall merged = wasHeld ? held->mergedWith(row) : *decoded;
    m_calls.insert(merged.id, merged);
    if (!wasHeld) {
        m_order.append(merged.id);
        // Pruning may drop the very call just added when the older ones are all ringing or on
        // screen; the returned value is a copy and stays good.
        prune();
    }
    // The shown state is brought up to date before callEnded, so a listener that reads callState
    // finds the new one.
    if (merged.id == m_shown)
        showChanges();
    if (wasRinging && !merged.state.isEmpty() && !merged.isRinging())
        Q_EMIT callEnded(merged.id);
    return merged;
}

// Needs no more than the id in the record. False means the call was not held, which is the usual
// answer for deletes of other members' rows.
bool IncomingCalls::takeDeleted(const QJsonObject &oldRecord)
{
    const std::optional<IncomingCall> key = IncomingCall::fromRow(oldRecord);
    if (!key || !m_calls.contains(key->id))
        return false;
    // Read before the removal, since afterwards nothing tells whether the call was still ringing.
    const bool wasRinging = m_calls.value(key->id).isRinging();
    m_calls.remove(key->id);
    m_order.removeAll(key->id);
    if (key->id == m_shown)
        showChanges();
    if (wasRinging)
        Q_EMIT callEnded(key->id);
    return true;
}

void IncomingCalls::prune()
{
    // Goes from the oldest id and stops as soon as 32 are left. With 33 held and the oldest still
    // ringing, i moves to 1 and the second oldest goes if it neither rings nor has a page. When
    // every call is protected, the store stays above the limit.
    for (int i = 0; m_order.size() > kHeldCalls && i < m_order.size();) {
        const QString id = m_order.at(i);
        if (m_calls.value(id).isRinging() || m_pages.contains(id)) {
            ++i;
            continue;
        }
        // The index stays put here, because the next id slides into the freed place.
        m_order.removeAt(i);
        m_calls.remove(id);
        m_labels.remove(id);
    }
}

QCoro::Task<std::optional<IncomingCall>> IncomingCalls::fetch(QString callId)
{
    const QString id = callId.trimmed();
    if (id.isEmpty() || !m_deps.call.client)
        co_return std::nullopt;
    QPointer<IncomingCalls> self(this);
    auto query = m_deps.call.client->from(kTable).select(kColumns).eq(QStringLiteral("id"), id).maybeSingle();
    const std::optional<QJsonObject> row = co_await query.maybeObject();
    if (!row)
        co_return std::nullopt;
    // The store went away during the read: the caller still gets the decoded row, but nothing is
    // merged or signalled.
    if (!self)
        co_return IncomingCall::fromRow(*row);
    // The row is merged like one from the feed, so a plain read can update the page and end the
    // call.
    co_return take(*row);
}

QCoro::Task<std::optional<QString>> IncomingCalls::resolveCallerLabel(QString callId)
{
    const QString id = callId.trimmed();
    if (id.isEmpty())
        co_return std::nullopt;
    QPointer<IncomingCalls> self(this);
    // One resolution per call: a second asker waits for the first.
    while (m_resolving.contains(id)) {
        // The signal fires for the label of any call, and the wait also ends after 15 seconds, so
        // the loop tests its own id again. If A is waited for and B is resolved, the waiter wakes,
        // finds A still in m_resolving and waits on.
        auto resolved = qCoro(this, &IncomingCalls::callerLabelResolved, std::chrono::seconds(15));
        co_await std::move(resolved);
        if (!self)
            co_return std::nullopt;
    }
    // Tested after the wait, so a second asker takes the first one's result; if that read failed,
    // nothing is stored and this asker reads for itself.
    if (m_labels.contains(id))
        co_return m_labels.value(id);
    m_resolving.insert(id);
    std::optional<QString> label;
    // Tells "read, and there is no name" from "the read failed": the first is stored as none, the
    // second leaves no entry.
    bool known = false;
    try {
        label = co_await readCallerLabel(id);
        known = true;
    } catch (...) {
        // Unknown for now; the next asker reads again.
    }
    if (!self)
        co_return label;
    // Must come before callerLabelResolved, or the woken waiters would find the id still taken and
    // wait again.
    m_resolving.remove(id);
    // Kept just for a held call, since prune drops a label together with its call.
    if (known && m_calls.contains(id))
        m_labels.insert(id, label);
    if (id == m_shown)
        showChanges();
    Q_EMIT callerLabelResolved(id);
    co_return label;
}

QCoro::Task<std::optional<QString>> IncomingCalls::readCallerLabel(QString callId)
{
    supabase::SupabaseClient *client = m_deps.call.client.data();
    if (!client)
        co_return std::nullopt;
    QPointer<IncomingCalls> self(this);
    std::optional<IncomingCall> held = call(callId);
    // A call may be held without its caller, for instance from a row that lacked the column; the
    // read by id fills it in through take.
    if (!held || held->callerId.isEmpty())
        held = co_await fetch(callId);
    // The fetch may have suspended, so both this object and its client are tested again instead of
    // using the pointer taken at the start.
    if (!self || !held || held->callerId.isEmpty() || !m_deps.call.client)
        co_return std::nullopt;
    auto profileQuery = m_deps.call.client->from(QStringLiteral("profiles"))
                            .select(QStringLiteral("first_name, last_name, nickname"))
                            .eq(QStringLiteral("id"), held->callerId)
                            .maybeSingle();
    const std::optional<QJsonObject> profile = co_await profileQuery.maybeObject();
    if (!self || !profile)
        co_return std::nullopt;
    // Nothing of this object is used after this wait, so the guard is not tested again.
    const lirrel::LirrelDisplayNameMode mode = co_await lirrel::loadLirrelDisplayNameMode(m_deps.call.preferences);
    const QString label = lirrel::LirrelUserDisplayName::format(*profile, mode).trimmed();
    if (label.isEmpty())
        co_return std::nullopt;
    co_return label;
}

// ---- the feed and the poll ----------------------------------------------------------------------

void IncomingCalls::onSignInState()
{
    // Both calls run before the test for a member, because on sign-out they are what drops the old
    // channel and stops the timer.
    bindRealtime();
    startPolling();
    if (memberId().isEmpty())
        return;
    m_pipeline->launch().launchProcessPending();
    if (m_deps.launchPushSync)
        m_deps.launchPushSync();
}

void IncomingCalls::bindRealtime()
{
    // The old channel goes first, so a change of account leaves no feed for the former member and
    // a repeated event for the same member does not double the deliveries.
    if (m_channel) {
        m_channel->unsubscribe();
        m_channel.reset();
    }
    const QString member = memberId();
    if (member.isEmpty() || !m_deps.call.client)
        return;
    m_channel = m_deps.call.client->realtime().channel(QStringLiteral("voice-incoming:") + member);
    const QString filter = QStringLiteral("callee_id=eq.") + member;
    QPointer<IncomingCalls> self(this);
    const auto deliver = [self](const supabase::PostgresChange &change) {
        if (!self)
            return;
        // The pipeline's side gets the merged call, not the bare change. An update of a call
        // already offered also comes this way; onCall turns it down through m_presentedIds.
        if (const std::optional<IncomingCall> call = self->take(change.record))
            self->launchOnCall(*call);
    };
    m_channel->onPostgresChanges(supabase::PostgresChangeEvent::Insert, QStringLiteral("public"), kTable, filter,
                                 deliver);
    m_channel->onPostgresChanges(supabase::PostgresChangeEvent::Update, QStringLiteral("public"), kTable, filter,
                                 deliver);
    // A delete names its row by the primary key alone and never reaches a binding filtered on
    // another column: it is heard unfiltered and matched against the calls held.
    m_channel->onPostgresChanges(supabase::PostgresChangeEvent::Delete, QStringLiteral("public"), kTable, QString(),
                                 [self](const supabase::PostgresChange &change) {
                                     if (self)
                                         self->onCallDeleted(change.oldRecord);
                                 });
    // Comes last because a Supabase channel sends its table bindings along with its request to
    // join.
    m_channel->subscribe();
}

void IncomingCalls::startPolling()
{
    // Stopping first makes the next tick fall a full interval from now, and leaves the timer off
    // when no member is signed in.
    m_pollTimer.stop();
    if (!memberId().isEmpty())
        m_pollTimer.start();
}

void IncomingCalls::onLifecycle()
{
    using State = lifecycle::LifecycleService::State;
    switch (m_deps.lifecycle->state()) {
    case State::Resumed:
        // The restarted timer would first tick a whole interval later, 8 seconds by default, so
        // one look is launched at once to catch calls that began while hidden.
        startPolling();
        launchPoll();
        break;
    // The timer keeps whatever state it had: losing focus alone does not stop the poll.
    case State::Inactive: break;
    case State::Hidden:
    case State::Paused: m_pollTimer.stop(); break;
    }
}

void IncomingCalls::launchPoll()
{
    async::fireAndForgetOn(this, &IncomingCalls::pollRingingCalls);
}

void IncomingCalls::launchOnCall(const IncomingCall &call)
{
    async::fireAndForgetWith(this, &IncomingCalls::onCall, call);
}

void IncomingCalls::onCallDeleted(const QJsonObject &oldRecord)
{
    const std::optional<IncomingCall> key = IncomingCall::fromRow(oldRecord);
    // Deletes arrive for any row of the table; one that is not held goes no further.
    if (!key || !takeDeleted(oldRecord))
        return;
    // Gone from the table: as a call that left "ringing".
    IncomingCall gone = *key;
    // This state is set here, not read from the table. It sends the call down the ended branch of
    // onCall and keeps onCall from rejecting it while another call is active.
    gone.state = QStringLiteral("deleted");
    launchOnCall(gone);
}

void IncomingCalls::launchRejectAndDismiss(const QString &callId)
{
    // The rejection and the local dismissal are launched separately, so neither waits for the
    // other. The dismissal holds the session by shared_ptr and can finish after this store is
    // gone.
    m_pipeline->launchReject(callId);
    if (const std::shared_ptr<VoiceCallActiveSession> calls = m_deps.call.calls)
        async::fireAndForget(
            [calls, callId]() -> QCoro::Task<void> { co_await calls->dismissVoiceCallLocally(callId); });
}

QCoro::Task<void> IncomingCalls::pollRingingCalls()
{
    // One look at a time: a look that hangs is given up after its bound and its read ended; no
    // tick looks again while a look is still under way (its read would hold one of the host's
    // connections more each time).
    if (m_polling || m_lookRunning || memberId().isEmpty())
        co_return;
    QPointer<IncomingCalls> self(this);
    // m_polling lasts until the bounded wait is over, m_lookRunning until the look itself returns.
    // The two part when a look outlives its bound, which can happen because the sync and the reads
    // by id take no cancel token: the tick after such a timeout still returns at once.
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
                // Cleared on failure too; left set, it would turn away every later look.
                if (self)
                    self->m_lookRunning = false;
                throw;
            }
            if (self)
                self->m_lookRunning = false;
        };
        // Each look gets its own token, set before the look starts, so a cancel meant for an
        // earlier one does not reach it.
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
        co_return; // the store is gone and its read was cancelled: nothing to report
    if (!failure.isEmpty())
        qCWarning(lcVoiceIncoming).noquote() << QStringLiteral("poll failed: ") + failure;
    // Cleared before the signal, so a listener that asks for another look is not turned away by
    // this flag.
    m_polling = false;
    Q_EMIT pollFinished();
}

QCoro::Task<void> IncomingCalls::pollInner()
{
    QPointer<IncomingCalls> self(this);
    // Remembered to be compared after the query: if the account changed meanwhile, the rows belong
    // to the former member and are dropped.
    const QString member = memberId();
    supabase::SupabaseClient *client = m_deps.call.client.data();
    if (member.isEmpty() || !client)
        co_return;
    if (m_deps.call.calls && m_deps.call.calls->backend()) {
        // Named for the same reason: the portal address is passed by value.
        auto syncing = syncVoiceCallsWithServer(*m_deps.call.calls->backend(), m_deps.call.portalBaseUrl);
        // Completes before the rows are read; if it throws, the look ends here and counts as a
        // failed poll.
        co_await std::move(syncing);
    }
    if (!self)
        co_return;
    auto query = client->from(kTable)
                     .select(kColumns)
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
        const std::optional<IncomingCall> call = take(v.toObject());
        if (!call)
            continue;
        const QString id = call->id;
        // Matters for a fresh call only: one dismissed on this device is not offered and does not
        // count as ringing below. A stale row is rejected whether dismissed or not.
        const bool dismissed = m_deps.call.calls && m_deps.call.calls->isVoiceCallDismissedLocally(id);
        if (call->isFresh(now())) {
            if (dismissed)
                continue;
            ringingNow.insert(id);
            launchOnCall(*call);
        } else {
            launchRejectAndDismiss(id);
            m_presentedIds.remove(id);
        }
    }
    // A call whose page is up and that no longer rings here is read by its id: its state as it
    // stands ends the page (or its row is gone).
    const QList<QString> shown = m_pages;
    // Walks a copy, since pages can open or close while a read is awaited. It also covers a call
    // beyond the limit: with four ringing, the oldest is not among the three rows, but its page
    // stays up because its own row still says ringing.
    for (const QString &id : shown) {
        if (ringingNow.contains(id))
            continue;
        const std::optional<IncomingCall> current = co_await fetch(id);
        if (!self)
            co_return;
        // None stands for a missing row, which is treated as a delete; a read that fails throws
        // instead and ends the look, so an outage does not end the call.
        if (!current)
            takeDeleted(QJsonObject{{QStringLiteral("id"), id}});
    }
    IncomingCallAlert &alert = m_pipeline->alert();
    const std::optional<QString> lastRung = alert.lastRungCallId();
    // With no fresh call found, only the last alert is cleared and m_presentedIds is left as it
    // is, so an empty answer does not make a call eligible to be offered twice.
    if (ringingNow.isEmpty()) {
        if (lastRung)
            alert.clearIfEnded(*lastRung);
        co_return;
    }
    // Forgets the offered calls this look did not find. With {A, B} offered and only B ringing, A
    // is erased, and its alert is cleared if A was the last to ring.
    for (auto it = m_presentedIds.begin(); it != m_presentedIds.end();) {
        if (!ringingNow.contains(*it)) {
            if (lastRung == *it)
                alert.clearIfEnded(*it);
            it = m_presentedIds.erase(it);
        } else {
            ++it;
        }
    }
}

// Takes the call by value, because the coroutine can suspend and outlive the caller's object. It
// has three outcomes for a member who is not in a call: a fresh ringing call is offered, a stale
// one rejected, any other state ends it.
QCoro::Task<void> IncomingCalls::onCall(IncomingCall call)
{
    const QString id = call.id;
    const std::shared_ptr<VoiceCallActiveSession> calls = m_deps.call.calls;
    if (calls && calls->isInCall()) {
        // The active call's own row changes nothing here, and a deleted row has nothing left to
        // reject.
        if (!id.isEmpty() && id != calls->activeCallId().trimmed() && call.state != QLatin1String("deleted"))
            launchRejectAndDismiss(id);
        co_return;
    }
    if (id.isEmpty())
        co_return;
    if (call.isRingingFresh(now())) {
        // Offered once by this store; a call that rings while another call's page is up goes on
        // top of it (the presenter takes the lock). The presenter checks the row's freshness once
        // more, by its id, before its page goes up.
        if ((calls && calls->isVoiceCallDismissedLocally(id)) || m_presentedIds.contains(id)
            || m_coordinator.presentingCallId() == id)
            co_return;
        // Recorded before the first co_await, so when the feed and the poll bring the same call
        // close together, the second run stops at the test above.
        m_presentedIds.insert(id);
        // Written before the page or the alert is started, so the id is already on record while
        // the offer is under way.
        if (m_deps.call.preferences)
            m_deps.call.preferences->setString(keys::kPendingCallId, id);
        // Without a foreground test the application counts as in the background, and the call
        // rings through the alert instead of opening its page.
        const bool foreground = m_deps.call.inForeground && m_deps.call.inForeground();
        if (foreground)
            co_await m_pipeline->presenter().present(id);
        else
            co_await m_pipeline->alert().ring(id);
        co_return;
    }
    m_presentedIds.remove(id);
    // Ringing but no longer fresh, as the branch above has taken the fresh ones.
    if (call.isRinging()) {
        launchRejectAndDismiss(id);
        co_return;
    }
    m_pipeline->alert().clearIfEnded(id);
    m_coordinator.clearPresenting(id);
    // Detached, so the refresh request below does not wait for the dismissal.
    if (calls)
        async::fireAndForget([calls, id]() -> QCoro::Task<void> { co_await calls->dismissVoiceCallLocally(id); });
    if (m_deps.call.hook)
        m_deps.call.hook->request();
}

// ---- providers ----------------------------------------------------------------------------------

IncomingCallsDeps incomingCallsDepsOf(state::Ref ref)
{
    IncomingCallsDeps deps;
    deps.call = ref.read(incomingCallDepsProvider);
    deps.lifecycle = ref.read(lifecycle::lifecycleServiceProvider);
    // Held weakly so that the stored callback does not keep the push service alive.
    std::weak_ptr<push::FcmService> fcm = ref.read(push::fcmServiceProvider);
    deps.launchPushSync = [fcm] {
        async::fireAndForget(
            [fcm]() -> QCoro::Task<void> {
                // The locked pointer keeps the service alive until the sync is done; if it is
                // already gone, the launch does nothing.
                if (const auto service = fcm.lock())
                    co_await service->ensureReadyAndSync();
            },
            [](std::exception_ptr e) {
                qCWarning(lcFcm).noquote() << QStringLiteral("ensureReadyAndSync: ") + errorText(e);
            });
    };
    deps.timings = ref.read(voiceCallIncomingTimingsProvider);
    return deps;
}

const state::Provider<std::shared_ptr<IncomingCalls>> incomingCallsProvider{
    QStringLiteral("incomingCallsProvider"),
    [](state::Ref ref) { return std::make_shared<IncomingCalls>(incomingCallsDepsOf(ref)); }};

const state::Provider<std::shared_ptr<IncomingCallPipeline>> incomingCallPipelineProvider{
    QStringLiteral("incomingCallPipelineProvider"), [](state::Ref ref) {
        // The store's own pipeline, sharing the store's life.
        const std::shared_ptr<IncomingCalls> incoming = ref.read(incomingCallsProvider);
        // Shares the store's reference count while pointing at the pipeline: a holder of the
        // pipeline keeps the whole store alive, and the pipeline is still destroyed once, by the
        // store's unique_ptr.
        return std::shared_ptr<IncomingCallPipeline>(incoming, &incoming->pipeline());
    }};

} // namespace verta::voice_calls
