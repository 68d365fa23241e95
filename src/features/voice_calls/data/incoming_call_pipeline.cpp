/*
 * Carries a ringing call from its arrival to a page, a notification, an acceptance or a rejection.
 * Two entries lead in: ring() for a call that has just arrived and processPending() for whatever
 * was stored or is still ringing on the server; both end in present() or in the notification
 * service. The parts share the pending keys in the preference store, the presentation lock, the
 * last rung call id and the call state's list of locally dismissed calls. The coroutines can
 * outlive the object they started on, so they hold a QPointer to it and test it after a wait
 * before touching members again. Conditions such as "not in a call" are tested again after waits
 * for the same reason: they may have changed meanwhile.
 */
#include "features/voice_calls/data/incoming_call_pipeline.h"

#include "features/voice_calls/data/incoming_calls.h"

#include "core/config/brakmoor_portal_config.h"
#include "core/push/hub_refresh_hook.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "features/lirrel/domain/lirrel_display_name.h"
#include "features/lirrel/domain/lirrel_notify_policy.h"
#include "features/voice_calls/data/incoming_call_notifications.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "features/voice_calls/data/voice_call_prefs_helper.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "features/voice_calls/domain/voice_call_freshness.h"
#include "features/voice_calls/voice_calls_logging.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/json/json_text.h"
#include "platform/lifecycle/lifecycle_service.h"
#include "platform/log/log.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "platform/router/app_navigation.h"
#include "platform/router/root_navigator.h"
#include "platform/router/router_page.h"
#include "platform/router/router_page_stack.h"
#include "platform/supabase/postgrest.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QJsonArray>

namespace verta::voice_calls {

namespace {

const QString kTable = QStringLiteral("voice_calls");

} // namespace

// ---- the pipeline -------------------------------------------------------------------------------

IncomingCallPipeline::IncomingCallPipeline(IncomingCallDeps deps, IncomingCalls &incoming, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_incoming(incoming)
{
    if (m_deps.calls) {
        // Entering a call releases the lock, forgets the alert and takes the notification away; a
        // dismissed call is forgotten by all three.
        connect(m_deps.calls.get(), &VoiceCallActiveSession::entered, this, [this](const QString &) {
            // Entering clears the lock whichever call holds it, because nothing may be presented
            // during a call. A dismissal, below, names its call, so that a different call being
            // presented at that moment is not the one released.
            coordinator().forceClear();
            m_alert.m_lastRungCallId.reset();
            if (const std::shared_ptr<IncomingCallNotifications> n = m_deps.notifications)
                async::fireAndForget([n]() { return n->cancelIncomingCall(); });
        });
        connect(m_deps.calls.get(), &VoiceCallActiveSession::dismissed, this, [this](const QString &id) {
            coordinator().clearPresenting(id);
            m_alert.clearIfEnded(id);
            if (const std::shared_ptr<IncomingCallNotifications> n = m_deps.notifications)
                async::fireAndForget([n, id]() { return n->cancelForCall(id); });
        });
    }
    if (m_deps.notifications) {
        // Declined from its notification while the application runs: ended through its call state.
        connect(m_deps.notifications.get(), &IncomingCallNotifications::rejectRequested, this,
                [this](const QString &callId) {
                    // The session storage stays unset here: the running application hands over its
                    // own client instead. Passing the call state is what makes the ending reach
                    // the dismissed handler above.
                    BackgroundRejectDeps reject;
                    reject.preferences = m_deps.preferences;
                    reject.client = m_deps.client;
                    reject.portalBaseUrl = m_deps.portalBaseUrl;
                    reject.calls = m_deps.calls;
                    async::fireAndForget([reject, callId] { return rejectVoiceCallFromBackground(reject, callId); });
                });
        // The receiver is the launch part and the slot is the wrapper returning void: a signal
        // cannot wait for the task of processPending(), and the wrapper logs its failure.
        connect(m_deps.notifications.get(), &IncomingCallNotifications::processingRequested, &m_launch,
                &IncomingCallLaunch::launchProcessPending);
    }
}

// The body runs before the members are destroyed, so the reads are cancelled while the presenter,
// alert and launch still exist. A coroutine resumed after that finds its QPointer null and stops.
IncomingCallPipeline::~IncomingCallPipeline()
{
    m_reads.cancel();
}

QDateTime IncomingCallPipeline::now() const
{
    return m_deps.clock ? m_deps.clock() : QDateTime::currentDateTimeUtc();
}

VoiceCallIncomingCoordinator &IncomingCallPipeline::coordinator()
{
    return m_incoming.coordinator();
}

bool IncomingCallPipeline::inCall() const
{
    return m_deps.calls && m_deps.calls->isInCall();
}

// Empty when there is no client or nobody is signed in. Callers take an empty id as "nothing to
// do", and a non-empty one also proves that the client exists.
QString IncomingCallPipeline::memberId() const
{
    const auto user = m_deps.client ? m_deps.client->currentUser() : std::nullopt;
    return user ? user->id : QString();
}

// Goes through fetch() and not the held call(), since the held copy may still say ringing after
// the caller hung up. A failed read gives the same answer as a call that is missing or over:
// false.
QCoro::Task<bool> IncomingCallPresenter::isCallStillRingingFresh(QString callId)
{
    try {
        const std::optional<IncomingCall> call = co_await m_pipeline.incoming().fetch(callId);
        co_return call && call->isRingingFresh(m_pipeline.now());
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<std::optional<QString>> IncomingCallPresenter::callerLabelForCall(QString callId)
{
    co_return co_await m_pipeline.incoming().resolveCallerLabel(callId);
}

// Bound to the launch part, so callers can go on to the next row at once. Without a call state
// rejectCallById() does nothing, and so does this.
void IncomingCallPipeline::launchReject(const QString &callId)
{
    async::fireAndForgetWith(&m_launch, &IncomingCallLaunch::rejectCallById, callId);
}

// Looks at no more than three ringing rows and returns the first that is fresh, not dismissed here
// and not switched off by the member's mode. It also changes state on the way: stale rows are
// rejected and dismissed, and the chosen id is stored as pending. A failed query is not caught
// here and reaches the caller.
QCoro::Task<std::optional<QString>> IncomingCallPresenter::firstRingingCallId()
{
    QPointer<IncomingCallPresenter> self(this);
    const QString member = m_pipeline.memberId();
    if (member.isEmpty() || !m_pipeline.deps().client)
        co_return std::nullopt;
    auto query = m_pipeline.deps()
                     .client->from(kTable)
                     .select(IncomingCalls::kColumns)
                     .eq(QStringLiteral("callee_id"), member)
                     .eq(QStringLiteral("state"), QStringLiteral("ringing"))
                     .order(QStringLiteral("created_at"), supabase::OrderOptions{false, std::nullopt, {}})
                     .limit(3)
                     .cancelWith(m_pipeline.reads());
    const QJsonArray rows = co_await query.rows();
    if (!self)
        co_return std::nullopt;
    std::optional<QString> taken;
    for (const QJsonValue &v : rows) {
        const std::optional<IncomingCall> call = m_pipeline.incoming().take(v.toObject());
        // A row that take() cannot turn into a call gives an empty id. It then fails the freshness
        // test and the id test below, so it is passed over without a reject.
        const QString id = call ? call->id : QString();
        if (!id.isEmpty() && m_pipeline.deps().calls && m_pipeline.deps().calls->isVoiceCallDismissedLocally(id))
            continue;
        if (call && call->isFresh(m_pipeline.now())) {
            const lirrel::LirrelNotifySettings settings =
                co_await lirrel::loadLirrelNotifySettings(m_pipeline.deps().preferences);
            if (!self)
                co_return std::nullopt;
            // A switched-off kind is passed over but not rejected, so it goes on ringing for the
            // caller. With video off, a fresh video row followed by a fresh audio row yields the
            // audio call.
            if (!lirrel::LirrelNotifyPolicy::incomingCallCompletelyOff(call->isVideo(), settings)) {
                taken = id;
                break;
            }
            continue;
        }
        if (!id.isEmpty()) {
            m_pipeline.launchReject(id);
            if (m_pipeline.deps().calls) {
                // A QCoro task starts running when it is called, so the dismissal is under way
                // although the loop does not wait for it.
                QCoro::Task<void> dismissing = m_pipeline.deps().calls->dismissVoiceCallLocally(id);
                Q_UNUSED(dismissing);
            }
        }
    }
    if (!taken || taken->isEmpty())
        co_return std::nullopt;
    // Should this run end before the call is shown, the next processPending() starts from this key
    // instead of searching the table again.
    m_pipeline.deps().preferences->setString(keys::kPendingCallId, *taken);
    co_return taken;
}

// The checks run from cheap to costly: the member's mode, the lock and page, the local dismissal,
// freshness, and last the navigator and foreground. The lock is taken only after the final wait,
// so no early return has to release it. The task finishes when the page closes, not when it
// appears.
QCoro::Task<void> IncomingCallPresenter::present(QString callId)
{
    const QString id = callId.trimmed();
    if (m_pipeline.inCall() || id.isEmpty() || !m_pipeline.deps().client)
        co_return;
    QPointer<IncomingCallPresenter> self(this);
    // The kind comes with the call as it arrived; a call known only by its id is read once, and
    // that read is also the check of its freshness.
    std::optional<IncomingCall> call = m_pipeline.incoming().call(id);
    // Remembers whether the read below happened, to avoid a second one. A call already held gives
    // its kind from memory and is fetched later for freshness; an unknown call is fetched here,
    // and that same answer serves both.
    const bool justRead = !call;
    if (justRead)
        call = co_await m_pipeline.incoming().fetch(id);
    const lirrel::LirrelNotifySettings settings =
        co_await lirrel::loadLirrelNotifySettings(m_pipeline.deps().preferences);
    if (!self)
        co_return;
    const bool video = call && call->isVideo();
    if (lirrel::LirrelNotifyPolicy::incomingCallCompletelyOff(video, settings))
        co_return;
    // Returns before the lock is looked at: a call that is only notified holds no lock and has no
    // page, so it does not block another one.
    if (lirrel::LirrelNotifyPolicy::incomingCallUseNotifyOnly(video, settings)) {
        if (m_pipeline.deps().notifications)
            co_await m_pipeline.deps().notifications->showIncomingCall(id);
        co_return;
    }
    // An absent holder never equals the id, so with no lock held only hasPage() can stop a repeat
    // here.
    const std::optional<QString> holder = m_pipeline.coordinator().presentingCallId();
    if (holder == id || m_pipeline.incoming().hasPage(id))
        co_return; // already on screen (also past the lock's 45 seconds)
    if (holder)
        m_pipeline.coordinator().forceClear(); // this call goes on top; the other call's page stays
    if (m_pipeline.deps().calls && m_pipeline.deps().calls->isVoiceCallDismissedLocally(id))
        co_return;
    const bool fresh = justRead ? call && call->isRingingFresh(m_pipeline.now()) : co_await isCallStillRingingFresh(id);
    if (!self)
        co_return;
    if (!fresh) {
        if (m_pipeline.deps().calls)
            co_await m_pipeline.deps().calls->dismissVoiceCallLocally(id);
        co_return;
    }
    // Without a view no page can be pushed. The id is kept so that a later processPending() can
    // present the call.
    if (!m_pipeline.deps().navigator || !m_pipeline.deps().navigator->hasContext()) {
        m_pipeline.deps().preferences->setString(keys::kPendingCallId, id);
        co_return;
    }
    // The settings and freshness waits let other work run: the member may have entered a call, or
    // a second present() for the same id may have got here first. Without this test the same call
    // could get two pages.
    if (m_pipeline.inCall() || m_pipeline.coordinator().presentingCallId() == id || m_pipeline.incoming().hasPage(id))
        co_return;
    // ring() works only while no call holds the lock, so this test has to come before
    // markPresenting().
    if (m_pipeline.deps().inForeground && !m_pipeline.deps().inForeground()) {
        // The window went away while the call was checked: it rings as in the background.
        m_pipeline.alert().clearIfEnded(id);
        co_await m_pipeline.alert().ring(id);
        co_return;
    }
    // The page shows the incoming calls' call on screen, which is this one from now on.
    m_pipeline.coordinator().markPresenting(id);
    // Must be matched by pageClosed() on every way out, including the exception below. If it were
    // left set, hasPage() would make each later present() of this call return at once.
    m_pipeline.incoming().pageShown(id);
    QString screen = QStringLiteral("IncomingCallScreen");
    try {
        QCoro::Task<QVariant> page = m_pipeline.deps().navigator->pushPage(screen);
        co_await std::move(page);
    } catch (...) {
        if (self) {
            m_pipeline.incoming().pageClosed(id);
            m_pipeline.coordinator().clearPresenting(id);
        }
        throw;
    }
    // The page is closed now. The lock is released by id and not with forceClear(), because a call
    // presented on top of this page may have taken it over.
    if (self) {
        m_pipeline.incoming().pageClosed(id);
        m_pipeline.coordinator().clearPresenting(id);
    }
}

// While any call holds the lock, a ring returns without even storing its id. In front, repeats for
// one call are passed on and present() filters them by lock and page; in the background the last
// rung id filters them.
QCoro::Task<void> IncomingCallAlert::ring(QString callId)
{
    const QString id = callId.trimmed();
    if (id.isEmpty() || m_pipeline.inCall() || m_pipeline.coordinator().isPresenting())
        co_return;
    m_pipeline.deps().preferences->setString(keys::kPendingCallId, id);
    const bool foreground = m_pipeline.deps().inForeground && m_pipeline.deps().inForeground();
    if (foreground) {
        // Set before presenting, which is why present() has to clear it when it hands the call
        // back after the window went away: otherwise the background branch below would take the
        // call for one already notified.
        m_lastRungCallId = id;
        co_await m_pipeline.presenter().present(id);
        co_return;
    }
    if (m_lastRungCallId == id)
        co_return;
    QPointer<IncomingCallAlert> self(this);
    // The member's mode `off` for this kind of call holds in the background too.
    std::optional<IncomingCall> call = m_pipeline.incoming().call(id);
    if (!call)
        call = co_await m_pipeline.incoming().fetch(id);
    const lirrel::LirrelNotifySettings settings =
        co_await lirrel::loadLirrelNotifySettings(m_pipeline.deps().preferences);
    if (!self)
        co_return;
    if (lirrel::LirrelNotifyPolicy::incomingCallCompletelyOff(call && call->isVideo(), settings))
        co_return;
    // Set before the caller's name is looked up, so a repeat arriving during that wait stops at
    // the check above. A call ignored by mode `off` is not marked, so its next ring reads the
    // settings again.
    m_lastRungCallId = id;
    const std::optional<QString> label = co_await m_pipeline.presenter().callerLabelForCall(id);
    if (!self || !m_pipeline.deps().notifications)
        co_return;
    QString title = QStringLiteral("Входящий звонок");
    // The caller's name is the body of the notification; when it cannot be resolved, the
    // application's name stands in.
    co_await m_pipeline.deps().notifications->showIncomingCall(id, title, label.value_or(QStringLiteral("VERTA")));
}

// Compares first, so the end of an older call does not make a newer one notify a second time.
void IncomingCallAlert::clearIfEnded(const QString &callId)
{
    if (m_lastRungCallId == callId)
        m_lastRungCallId.reset();
}

void IncomingCallLaunch::prefsStashOpenCall(const QString &callId)
{
    m_pipeline.deps().preferences->setString(keys::kPendingCallId, callId);
}

void IncomingCallLaunch::launchProcessPending()
{
    QPointer<IncomingCallLaunch> self(this);
    async::fireAndForget(
        [self]() -> QCoro::Task<void> {
            if (self)
                co_await self->processPending();
        },
        [](std::exception_ptr e) {
            qCWarning(lcVoiceIncoming).noquote() << QStringLiteral("processPending: ") + errorText(e);
        });
}

// The flag stays set for the whole inner run, and that run waits for the pages it opens. While an
// incoming-call page or an in-call page opened by it is up, isRunning() is true and further
// requests are dropped. A signed-out request returns before the flag is set.
QCoro::Task<void> IncomingCallLaunch::processPending()
{
    if (m_running || m_pipeline.memberId().isEmpty())
        co_return;
    QPointer<IncomingCallLaunch> self(this);
    m_running = true;
    try {
        co_await processPendingInner();
    } catch (...) {
        // Without this reset one failure would leave the flag set, and every later request would
        // be dropped.
        if (self)
            m_running = false;
        throw;
    }
    if (self)
        m_running = false;
}

// The order matters: the server's stale calls go first so they are not offered, then the stored
// reject, then the stored accept, and only then the pending or first ringing call. A reject does
// not end the run, so rejecting one call and accepting another are both carried out; an accept
// does end it.
QCoro::Task<void> IncomingCallLaunch::processPendingInner()
{
    QPointer<IncomingCallLaunch> self(this);
    if (m_pipeline.deps().calls && m_pipeline.deps().calls->backend()) {
        QString portal = m_pipeline.deps().portalBaseUrl;
        co_await syncVoiceCallsWithServer(*m_pipeline.deps().calls->backend(), portal);
    } else {
        // Without a call state to synchronise, only the server's clean-up is asked for, and only
        // with a token. Its failure is swallowed so the pending call is still handled.
        const QString token = co_await supabase::validAccessTokenOf(m_pipeline.deps().client);
        if (!token.isEmpty()) {
            try {
                const VoiceCallsApiClient api(m_pipeline.deps().portalBaseUrl);
                co_await api.cleanupStaleCalls(token);
            } catch (...) {
                // The clean-up is a courtesy to the server.
            }
        }
    }
    if (!self)
        co_return;
    co_await dismissStaleRingingOnResume();
    if (!self)
        co_return;
    const QString reject = m_pipeline.deps().preferences->getString(keys::kPendingReject).value_or(QString()).trimmed();
    // Taken before the reject runs: ending that call clears every pending key, the accept's too.
    const std::optional<QString> accept = consumeAutoAcceptCallId();
    if (!reject.isEmpty()) {
        // Removed before the reject runs, so a reject that fails is not repeated on every later
        // run.
        m_pipeline.deps().preferences->remove(keys::kPendingReject);
        co_await rejectCallById(reject);
        if (!self)
            co_return;
    }
    if (accept) {
        m_pipeline.deps().preferences->remove(keys::kPendingCallId);
        co_await acceptCallById(*accept);
        co_return;
    }
    // The stored id has priority; the table is searched only when there is none.
    QString id = m_pipeline.deps().preferences->getString(keys::kPendingCallId).value_or(QString()).trimmed();
    if (id.isEmpty()) {
        const std::optional<QString> first = co_await m_pipeline.presenter().firstRingingCallId();
        if (!self)
            co_return;
        id = first.value_or(QString());
    }
    if (id.isEmpty())
        co_return;
    if (m_pipeline.deps().calls && m_pipeline.deps().calls->isVoiceCallDismissedLocally(id))
        co_return;
    const bool fresh = co_await m_pipeline.presenter().isCallStillRingingFresh(id);
    if (!self)
        co_return;
    if (fresh) {
        if (m_pipeline.deps().inForeground && m_pipeline.deps().inForeground())
            co_await m_pipeline.presenter().present(id);
        else
            co_await m_pipeline.alert().ring(id);
    } else if (m_pipeline.deps().calls) {
        co_await m_pipeline.deps().calls->dismissVoiceCallLocally(id);
    }
}

// Reads and removes both keys before judging them, so a stored accept is used at most once, even
// when it turns out blank, undated or too old.
std::optional<QString> IncomingCallLaunch::consumeAutoAcceptCallId()
{
    const QString id = m_pipeline.deps().preferences->getString(keys::kPendingAutoAccept).value_or(QString()).trimmed();
    const std::optional<qint64> at = m_pipeline.deps().preferences->getInt(keys::kPendingAutoAcceptAt);
    m_pipeline.deps().preferences->remove(keys::kPendingAutoAccept);
    m_pipeline.deps().preferences->remove(keys::kPendingAutoAcceptAt);
    if (id.isEmpty())
        return std::nullopt;
    if (!at) {
        qCInfo(lcIncomingCall).noquote() << QStringLiteral("auto-accept skipped (no timestamp)");
        return std::nullopt;
    }
    // Instants: the action's time and now, both in milliseconds since the epoch.
    const qint64 ageMs = m_pipeline.now().toMSecsSinceEpoch() - *at;
    // The limit is included: an age of 120000 ms is accepted, 120001 ms is not. The log divides
    // whole numbers, so that second case is reported as 120s.
    if (ageMs <= kAcceptWindowMs)
        return id;
    qCInfo(lcIncomingCall).noquote() << QStringLiteral("auto-accept expired (%1s)").arg(ageMs / 1000);
    return std::nullopt;
}

// Clears up to five ringing rows that should no longer ring for the member, then takes the
// notification away even if no row was stale or the read failed. The call that still counts is
// presented or rung by the rest of the run.
QCoro::Task<void> IncomingCallLaunch::dismissStaleRingingOnResume()
{
    QPointer<IncomingCallLaunch> self(this);
    const QString member = m_pipeline.memberId();
    if (member.isEmpty())
        co_return;
    try {
        auto query = m_pipeline.deps()
                         .client->from(kTable)
                         .select(QStringLiteral("id, state, created_at"))
                         .eq(QStringLiteral("callee_id"), member)
                         .eq(QStringLiteral("state"), QStringLiteral("ringing"))
                         .order(QStringLiteral("created_at"), supabase::OrderOptions{false, std::nullopt, {}})
                         .limit(5)
                         .cancelWith(m_pipeline.reads());
        const QJsonArray rows = co_await query.rows();
        for (const QJsonValue &v : rows) {
            // Tested on every pass, because the end of the loop body waits and the object may be
            // gone when it resumes.
            if (!self)
                co_return;
            const QJsonObject row = v.toObject();
            const QString id = utils::jsonScalarText(row.value(QStringLiteral("id")));
            if (id.isEmpty())
                continue;
            const bool fresh = isVoiceCallRowFresh(row, m_pipeline.now());
            // Only a fresh row that was not dismissed here is left alone. A fresh row the member
            // already dismissed on this device is rejected as well, so the caller does not go on
            // ringing.
            if (fresh && !(m_pipeline.deps().calls && m_pipeline.deps().calls->isVoiceCallDismissedLocally(id)))
                continue;
            m_pipeline.launchReject(id);
            if (m_pipeline.deps().calls)
                co_await m_pipeline.deps().calls->handleVoiceCallEndedLocally(id);
        }
    } catch (const std::exception &e) {
        if (self) // else the pipeline is gone and its read was cancelled
            qCWarning(lcIncomingCall).noquote() << QStringLiteral("stale cleanup: ") + errorText(e);
    }
    if (self && m_pipeline.deps().notifications)
        co_await m_pipeline.deps().notifications->cancelIncomingCall();
}

// The local shared pointer keeps the call state alive across the wait, even if the pipeline is
// destroyed meanwhile.
QCoro::Task<void> IncomingCallLaunch::rejectCallById(QString callId)
{
    if (const std::shared_ptr<VoiceCallActiveSession> calls = m_pipeline.deps().calls)
        co_await calls->rejectCallById(callId);
}

// Tells the server first and changes the screen only after its answer. Before that the call must
// not be dismissed here and must still be ringing and fresh; during another call it is just
// dismissed. The task lasts until the in-call page closes, unless the page has to wait for a
// navigator.
QCoro::Task<void> IncomingCallLaunch::acceptCallById(QString callId)
{
    const QString id = callId.trimmed();
    if (id.isEmpty())
        co_return;
    QPointer<IncomingCallLaunch> self(this);
    // Being in a call implies that the call state exists, so it is used below without a test.
    if (m_pipeline.inCall()) {
        co_await m_pipeline.deps().calls->dismissVoiceCallLocally(id);
        co_return;
    }
    if (m_pipeline.deps().calls && m_pipeline.deps().calls->isVoiceCallDismissedLocally(id))
        co_return;
    const bool fresh = co_await m_pipeline.presenter().isCallStillRingingFresh(id);
    if (!self)
        co_return;
    if (!fresh) {
        if (m_pipeline.deps().calls)
            co_await m_pipeline.deps().calls->dismissVoiceCallLocally(id);
        co_return;
    }
    const QString token = co_await supabase::validAccessTokenOf(m_pipeline.deps().client);
    if (token.isEmpty())
        co_return;
    // C++ does not allow co_await inside a catch handler, so the handler only records the failure
    // and the call is presented after it.
    bool failed = false;
    try {
        const VoiceCallsApiClient api(m_pipeline.deps().portalBaseUrl);
        const QJsonObject answer = co_await api.acceptCall(token, id);
        if (!self)
            co_return;
        OpenCall open;
        open.callId = id;
        open.livekitUrl = utils::jsonScalarText(answer.value(QStringLiteral("livekit_url")));
        open.token = utils::jsonScalarText(answer.value(QStringLiteral("token")));
        const QJsonValue call = answer.value(QStringLiteral("call"));
        // Only the exact kind "video" opens the page with video; a missing call object or another
        // kind counts as audio.
        open.isVideo =
            call.isObject() && call.toObject().value(QStringLiteral("call_kind")).toString() == QLatin1String("video");
        open.peerLabel = (co_await m_pipeline.presenter().callerLabelForCall(id)).value_or(QString());
        if (!self)
            co_return;
        // Done directly as well, because without a call state no dismissed signal would release
        // the alert and the lock.
        m_pipeline.alert().clearIfEnded(id);
        m_pipeline.coordinator().clearPresenting(id);
        if (m_pipeline.deps().calls)
            co_await m_pipeline.deps().calls->dismissVoiceCallLocally(id);
        if (!self || open.livekitUrl.isEmpty() || open.token.isEmpty())
            co_return;
        // Only the id goes to the preference store. The server address and token stay in memory,
        // so the waiting page can open only within this process.
        if (!m_pipeline.deps().navigator || !m_pipeline.deps().navigator->hasContext()) {
            prefsStashOpenCall(id);
            openWhenNavigatorExists(std::move(open));
            co_return;
        }
        co_await openCallScreen(std::move(open));
    } catch (const std::exception &e) {
        qCWarning(lcIncomingCall).noquote() << QStringLiteral("auto accept failed: ") + errorText(e);
        failed = true;
    }
    if (failed && self)
        co_await m_pipeline.presenter().present(id);
}

// The call is entered before the page is pushed, so the lock, alert and notification of the
// ringing phase are released by the time the in-call page appears.
QCoro::Task<void> IncomingCallLaunch::openCallScreen(OpenCall call)
{
    QPointer<IncomingCallLaunch> self(this);
    if (m_pipeline.deps().calls)
        co_await m_pipeline.deps().calls->enter(call.callId);
    if (!self || !m_pipeline.deps().navigator)
        co_return;
    QVariantMap arguments{
        {QStringLiteral("callId"), call.callId},       {QStringLiteral("livekitUrl"), call.livekitUrl},
        {QStringLiteral("token"), call.token},         {QStringLiteral("isCaller"), false},
        {QStringLiteral("peerLabel"), call.peerLabel}, {QStringLiteral("isVideo"), call.isVideo}};
    QString screen = QStringLiteral("VoiceCallScreen");
    // Kept in a variable so the signal can go out between the push and the wait. Awaiting it
    // directly would report the page as opened only after it had closed.
    QCoro::Task<QVariant> page = m_pipeline.deps().navigator->pushPage(screen, arguments);
    Q_EMIT callScreenOpened(call.callId);
    co_await std::move(page);
    // Reached after the in-call page has closed, so the hub refreshes once the call is over.
    if (self && m_pipeline.deps().hook)
        m_pipeline.deps().hook->request();
}

// One place and one connection: a second accept before the view exists replaces the first, and the
// existing connection then opens the newer call.
void IncomingCallLaunch::openWhenNavigatorExists(OpenCall call)
{
    m_waitingToOpen = std::move(call);
    if (m_navigatorWait || !m_pipeline.deps().navigator)
        return;
    m_navigatorWait =
        connect(m_pipeline.deps().navigator.data(), &router::RootNavigator::hasContextChanged, this, [this] {
            // The signal also covers the loss of a view; in that case the call stays stored and
            // the connection stays in place.
            if (!m_pipeline.deps().navigator || !m_pipeline.deps().navigator->hasContext() || !m_waitingToOpen)
                return;
            // Disconnected and reset before the call is opened, so it opens once and a later
            // accept can set up a new wait.
            disconnect(m_navigatorWait);
            m_navigatorWait = {};
            OpenCall open = std::move(*m_waitingToOpen);
            m_waitingToOpen.reset();
            // The member accepted it; it opens unless another call began meanwhile.
            if (m_pipeline.inCall())
                return;
            // The call is opening now; left in place, the key would have the next processPending()
            // treat it as still pending.
            m_pipeline.deps().preferences->remove(keys::kPendingCallId);
            QPointer<IncomingCallLaunch> self(this);
            async::fireAndForget([self, open]() -> QCoro::Task<void> {
                if (self)
                    co_await self->openCallScreen(open);
            });
        });
}

const state::Provider<IncomingCallDeps> incomingCallDepsProvider{
    QStringLiteral("incomingCallDepsProvider"), [](state::Ref ref) {
        IncomingCallDeps deps;
        // Kept as a QPointer, so the pipeline does not own the client and sees null once it is
        // destroyed.
        deps.client = ref.read(supabase::supabaseClientProvider).get();
        deps.preferences = ref.read(prefs::preferenceStoreProvider);
        deps.calls = ref.read(voiceCallActiveSessionProvider);
        deps.notifications = ref.read(incomingCallNotificationsProvider);
        deps.navigator = router::AppNavigation::processRootNavigator();
        deps.hook = ref.read(push::hubRefreshHookProvider);
        deps.portalBaseUrl = config::BrakmoorPortalConfig::baseUrl();
        // Held weakly so that the test does not keep the service alive. Once the service is gone
        // the answer is "not in front", and calls are notified instead of getting a page.
        std::weak_ptr<lifecycle::LifecycleService> lifecycle = ref.read(lifecycle::lifecycleServiceProvider);
        deps.inForeground = [lifecycle] {
            const auto l = lifecycle.lock();
            return l && l->state() == lifecycle::LifecycleService::State::Resumed;
        };
        return deps;
    }};

} // namespace verta::voice_calls
