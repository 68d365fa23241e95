#include "features/voice_calls/data/incoming_call_pipeline.h"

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

// ---- the presentation lock ----------------------------------------------------------------------

void IncomingCallPresentationLock::expireStaleLock()
{
    if (m_callId && m_since && m_since->msecsTo(m_clock()) > kLapseMs) {
        m_callId.reset();
        m_since.reset();
    }
}

bool IncomingCallPresentationLock::isPresenting()
{
    expireStaleLock();
    return m_callId.has_value();
}

std::optional<QString> IncomingCallPresentationLock::presentingCallId()
{
    expireStaleLock();
    return m_callId;
}

void IncomingCallPresentationLock::markPresenting(const QString &callId)
{
    m_callId = callId;
    m_since = m_clock();
}

void IncomingCallPresentationLock::clearPresenting(const QString &callId)
{
    if (m_callId == callId) {
        m_callId.reset();
        m_since.reset();
    }
}

void IncomingCallPresentationLock::forceClear()
{
    m_callId.reset();
    m_since.reset();
}

// ---- the pipeline -------------------------------------------------------------------------------

IncomingCallPipeline::IncomingCallPipeline(IncomingCallDeps deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_lock([this] { return now(); })
{
    if (m_deps.calls) {
        // Entering a call releases the lock and forgets the alert; a dismissed call is forgotten.
        connect(m_deps.calls.get(), &VoiceCallActiveSession::entered, this, [this](const QString &) {
            m_lock.forceClear();
            m_lastRungCallId.reset();
        });
        connect(m_deps.calls.get(), &VoiceCallActiveSession::dismissed, this, [this](const QString &id) {
            m_lock.clearPresenting(id);
            clearIfEnded(id);
        });
    }
}

IncomingCallPipeline::~IncomingCallPipeline() = default;

QDateTime IncomingCallPipeline::now() const
{
    return m_deps.clock ? m_deps.clock() : QDateTime::currentDateTimeUtc();
}

bool IncomingCallPipeline::inCall() const
{
    return m_deps.calls && m_deps.calls->isInCall();
}

QString IncomingCallPipeline::memberId() const
{
    const auto user = m_deps.client ? m_deps.client->currentUser() : std::nullopt;
    return user ? user->id : QString();
}

QString IncomingCallPipeline::accessToken() const
{
    const auto session = m_deps.client ? m_deps.client->currentSession() : std::nullopt;
    return session ? session->accessToken.trimmed() : QString();
}

QCoro::Task<bool> IncomingCallPipeline::isCallStillRingingFresh(QString callId)
{
    if (!m_deps.client || callId.trimmed().isEmpty())
        co_return false;
    try {
        auto query = m_deps.client->from(kTable)
                         .select(QStringLiteral("state, created_at"))
                         .eq(QStringLiteral("id"), callId.trimmed())
                         .maybeSingle();
        const std::optional<QJsonObject> row = co_await query.maybeObject();
        co_return row && row->value(QStringLiteral("state")).toString() == QLatin1String("ringing")
            && isVoiceCallRowFresh(*row, now());
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<std::optional<QString>> IncomingCallPipeline::callerLabelForCall(QString callId)
{
    if (!m_deps.client)
        co_return std::nullopt;
    try {
        auto callQuery = m_deps.client->from(kTable)
                             .select(QStringLiteral("caller_id"))
                             .eq(QStringLiteral("id"), callId.trimmed())
                             .maybeSingle();
        const std::optional<QJsonObject> call = co_await callQuery.maybeObject();
        const QString caller = call ? utils::jsonScalarText(call->value(QStringLiteral("caller_id"))) : QString();
        if (caller.isEmpty())
            co_return std::nullopt;
        auto profileQuery = m_deps.client->from(QStringLiteral("profiles"))
                                .select(QStringLiteral("first_name, last_name, nickname"))
                                .eq(QStringLiteral("id"), caller)
                                .maybeSingle();
        const std::optional<QJsonObject> profile = co_await profileQuery.maybeObject();
        if (!profile)
            co_return std::nullopt;
        const lirrel::LirrelDisplayNameMode mode = co_await lirrel::loadLirrelDisplayNameMode(m_deps.preferences);
        const QString label = lirrel::LirrelUserDisplayName::format(*profile, mode).trimmed();
        if (!label.isEmpty())
            co_return label;
    } catch (...) {
    }
    co_return std::nullopt;
}

void IncomingCallPipeline::launchReject(const QString &callId)
{
    QPointer<IncomingCallPipeline> self(this);
    async::fireAndForget([self, callId]() -> QCoro::Task<void> {
        if (self)
            co_await self->rejectCallById(callId);
    });
}

QCoro::Task<std::optional<QString>> IncomingCallPipeline::firstRingingCallId()
{
    QPointer<IncomingCallPipeline> self(this);
    const QString member = memberId();
    if (member.isEmpty() || !m_deps.client)
        co_return std::nullopt;
    auto query = m_deps.client->from(kTable)
                     .select(QStringLiteral("id, caller_id, created_at, call_kind"))
                     .eq(QStringLiteral("callee_id"), member)
                     .eq(QStringLiteral("state"), QStringLiteral("ringing"))
                     .order(QStringLiteral("created_at"), supabase::OrderOptions{false, std::nullopt, {}})
                     .limit(3);
    const QJsonArray rows = co_await query.rows();
    if (!self)
        co_return std::nullopt;
    std::optional<QString> taken;
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        const QString id = utils::jsonScalarText(row.value(QStringLiteral("id")));
        if (!id.isEmpty() && m_deps.calls && m_deps.calls->isVoiceCallDismissedLocally(id))
            continue;
        if (isVoiceCallRowFresh(row, now())) {
            const lirrel::LirrelNotifySettings settings = co_await lirrel::loadLirrelNotifySettings(m_deps.preferences);
            if (!self)
                co_return std::nullopt;
            const bool video = row.value(QStringLiteral("call_kind")).toString() == QLatin1String("video");
            if (!lirrel::LirrelNotifyPolicy::incomingCallCompletelyOff(video, settings)) {
                taken = id;
                break;
            }
            continue;
        }
        if (!id.isEmpty()) {
            launchReject(id);
            if (m_deps.calls) {
                QCoro::Task<void> dismissing = m_deps.calls->dismissVoiceCallLocally(id);
                Q_UNUSED(dismissing);
            }
        }
    }
    if (!taken || taken->isEmpty())
        co_return std::nullopt;
    m_deps.preferences->setString(keys::kPendingCallId, *taken);
    co_return taken;
}

QCoro::Task<void> IncomingCallPipeline::present(QString callId)
{
    const QString id = callId.trimmed();
    if (inCall() || id.isEmpty() || !m_deps.client)
        co_return;
    QPointer<IncomingCallPipeline> self(this);
    auto kindQuery =
        m_deps.client->from(kTable).select(QStringLiteral("call_kind")).eq(QStringLiteral("id"), id).maybeSingle();
    const std::optional<QJsonObject> kindRow = co_await kindQuery.maybeObject();
    const lirrel::LirrelNotifySettings settings = co_await lirrel::loadLirrelNotifySettings(m_deps.preferences);
    if (!self)
        co_return;
    const bool video = kindRow && kindRow->value(QStringLiteral("call_kind")).toString() == QLatin1String("video");
    if (lirrel::LirrelNotifyPolicy::incomingCallCompletelyOff(video, settings))
        co_return;
    if (lirrel::LirrelNotifyPolicy::incomingCallUseNotifyOnly(video, settings)) {
        if (m_deps.notifications)
            co_await m_deps.notifications->showIncomingCall(id);
        co_return;
    }
    const std::optional<QString> holder = m_lock.presentingCallId();
    if (holder == id)
        co_return; // already on screen
    if (holder) {
        // One incoming screen at a time: the other call keeps it, this one stays pending.
        m_deps.preferences->setString(keys::kPendingCallId, id);
        co_return;
    }
    if (m_deps.calls && m_deps.calls->isVoiceCallDismissedLocally(id))
        co_return;
    const bool fresh = co_await isCallStillRingingFresh(id);
    if (!self)
        co_return;
    if (!fresh) {
        if (m_deps.calls)
            co_await m_deps.calls->dismissVoiceCallLocally(id);
        co_return;
    }
    if (!m_deps.navigator || !m_deps.navigator->hasContext()) {
        m_deps.preferences->setString(keys::kPendingCallId, id);
        co_return;
    }
    // A page left from a lapsed lock goes before another call's page comes.
    if (m_presentedPage)
        m_deps.navigator->pages()->remove(m_presentedPage);
    m_lock.markPresenting(id);
    QVariantMap arguments{{QStringLiteral("callId"), id}};
    QString screen = QStringLiteral("IncomingCallScreen");
    try {
        QCoro::Task<QVariant> page = m_deps.navigator->pushPage(screen, arguments);
        m_presentedPage = m_deps.navigator->pages()->top();
        co_await std::move(page);
    } catch (...) {
        if (self)
            m_lock.clearPresenting(id);
        throw;
    }
    if (self)
        m_lock.clearPresenting(id);
}

QCoro::Task<void> IncomingCallPipeline::ring(QString callId)
{
    const QString id = callId.trimmed();
    if (id.isEmpty() || inCall() || m_lock.isPresenting())
        co_return;
    m_deps.preferences->setString(keys::kPendingCallId, id);
    const bool foreground = m_deps.inForeground && m_deps.inForeground();
    if (foreground) {
        m_lastRungCallId = id;
        co_await present(id);
        co_return;
    }
    if (m_lastRungCallId == id)
        co_return;
    QPointer<IncomingCallPipeline> self(this);
    // The member's mode `off` for this kind of call holds in the background too.
    auto kindQuery =
        m_deps.client->from(kTable).select(QStringLiteral("call_kind")).eq(QStringLiteral("id"), id).maybeSingle();
    const std::optional<QJsonObject> kindRow = co_await kindQuery.maybeObject();
    const lirrel::LirrelNotifySettings settings = co_await lirrel::loadLirrelNotifySettings(m_deps.preferences);
    if (!self)
        co_return;
    const bool video = kindRow && kindRow->value(QStringLiteral("call_kind")).toString() == QLatin1String("video");
    if (lirrel::LirrelNotifyPolicy::incomingCallCompletelyOff(video, settings))
        co_return;
    m_lastRungCallId = id;
    const std::optional<QString> label = co_await callerLabelForCall(id);
    if (!self || !m_deps.notifications)
        co_return;
    QString title = QStringLiteral("Входящий звонок");
    co_await m_deps.notifications->showIncomingCall(id, title, label.value_or(QStringLiteral("VERTA")));
}

void IncomingCallPipeline::clearIfEnded(const QString &callId)
{
    if (m_lastRungCallId == callId)
        m_lastRungCallId.reset();
}

void IncomingCallPipeline::prefsStashOpenCall(const QString &callId)
{
    m_deps.preferences->setString(keys::kPendingCallId, callId);
}

void IncomingCallPipeline::launchProcessPending()
{
    QPointer<IncomingCallPipeline> self(this);
    async::fireAndForget(
        [self]() -> QCoro::Task<void> {
            if (self)
                co_await self->processPending();
        },
        [](std::exception_ptr e) { log::line(QStringLiteral("[voice_incoming] processPending: ") + errorText(e)); });
}

QCoro::Task<void> IncomingCallPipeline::processPending()
{
    if (m_running || memberId().isEmpty())
        co_return;
    QPointer<IncomingCallPipeline> self(this);
    m_running = true;
    try {
        co_await processPendingInner();
    } catch (...) {
        if (self)
            m_running = false;
        throw;
    }
    if (self)
        m_running = false;
}

QCoro::Task<void> IncomingCallPipeline::processPendingInner()
{
    QPointer<IncomingCallPipeline> self(this);
    if (m_deps.calls && m_deps.calls->backend()) {
        QString portal = m_deps.portalBaseUrl;
        co_await syncVoiceCallsWithServer(*m_deps.calls->backend(), portal);
    } else {
        const QString token = accessToken();
        if (!token.isEmpty()) {
            try {
                const VoiceCallsApiClient api(m_deps.portalBaseUrl);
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
    const QString reject = m_deps.preferences->getString(keys::kPendingReject).value_or(QString()).trimmed();
    // Taken before the reject runs: ending that call clears every pending key, the accept's too.
    const std::optional<QString> accept = consumeAutoAcceptCallId();
    if (!reject.isEmpty()) {
        m_deps.preferences->remove(keys::kPendingReject);
        co_await rejectCallById(reject);
        if (!self)
            co_return;
    }
    if (accept) {
        m_deps.preferences->remove(keys::kPendingCallId);
        co_await acceptCallById(*accept);
        co_return;
    }
    QString id = m_deps.preferences->getString(keys::kPendingCallId).value_or(QString()).trimmed();
    if (id.isEmpty()) {
        const std::optional<QString> first = co_await firstRingingCallId();
        if (!self)
            co_return;
        id = first.value_or(QString());
    }
    if (id.isEmpty())
        co_return;
    if (m_deps.calls && m_deps.calls->isVoiceCallDismissedLocally(id))
        co_return;
    const bool fresh = co_await isCallStillRingingFresh(id);
    if (!self)
        co_return;
    if (fresh) {
        if (m_deps.inForeground && m_deps.inForeground())
            co_await present(id);
        else
            co_await ring(id);
    } else if (m_deps.calls) {
        co_await m_deps.calls->dismissVoiceCallLocally(id);
    }
}

std::optional<QString> IncomingCallPipeline::consumeAutoAcceptCallId()
{
    const QString id = m_deps.preferences->getString(keys::kPendingAutoAccept).value_or(QString()).trimmed();
    const std::optional<qint64> at = m_deps.preferences->getInt(keys::kPendingAutoAcceptAt);
    m_deps.preferences->remove(keys::kPendingAutoAccept);
    m_deps.preferences->remove(keys::kPendingAutoAcceptAt);
    if (id.isEmpty())
        return std::nullopt;
    if (!at) {
        log::line(QStringLiteral("[incoming_call] auto-accept skipped (no timestamp)"));
        return std::nullopt;
    }
    // Instants: the action's time and now, both in milliseconds since the epoch.
    const qint64 ageMs = now().toMSecsSinceEpoch() - *at;
    if (ageMs <= kAcceptWindowMs)
        return id;
    log::line(QStringLiteral("[incoming_call] auto-accept expired (%1s)").arg(ageMs / 1000));
    return std::nullopt;
}

QCoro::Task<void> IncomingCallPipeline::dismissStaleRingingOnResume()
{
    QPointer<IncomingCallPipeline> self(this);
    const QString member = memberId();
    if (member.isEmpty())
        co_return;
    try {
        auto query = m_deps.client->from(kTable)
                         .select(QStringLiteral("id, state, created_at"))
                         .eq(QStringLiteral("callee_id"), member)
                         .eq(QStringLiteral("state"), QStringLiteral("ringing"))
                         .order(QStringLiteral("created_at"), supabase::OrderOptions{false, std::nullopt, {}})
                         .limit(5);
        const QJsonArray rows = co_await query.rows();
        for (const QJsonValue &v : rows) {
            if (!self)
                co_return;
            const QJsonObject row = v.toObject();
            const QString id = utils::jsonScalarText(row.value(QStringLiteral("id")));
            if (id.isEmpty())
                continue;
            const bool fresh = isVoiceCallRowFresh(row, now());
            if (fresh && !(m_deps.calls && m_deps.calls->isVoiceCallDismissedLocally(id)))
                continue;
            launchReject(id);
            if (m_deps.calls)
                co_await m_deps.calls->handleVoiceCallEndedLocally(id);
        }
    } catch (const std::exception &e) {
        log::line(QStringLiteral("[incoming_call] stale cleanup: ") + errorText(e));
    }
    if (self && m_deps.notifications)
        co_await m_deps.notifications->cancelIncomingCall();
}

QCoro::Task<void> IncomingCallPipeline::rejectCallById(QString callId)
{
    const QString id = callId.trimmed();
    const QString token = accessToken();
    if (token.isEmpty() || id.isEmpty())
        co_return;
    QPointer<IncomingCallPipeline> self(this);
    try {
        const VoiceCallsApiClient api(m_deps.portalBaseUrl);
        co_await api.rejectCall(token, id);
    } catch (const std::exception &e) {
        log::line(QStringLiteral("[incoming_call] reject failed: ") + errorText(e));
    }
    if (!self)
        co_return;
    if (m_deps.calls)
        co_await m_deps.calls->handleVoiceCallEndedLocally(id);
    if (self && m_deps.hook)
        m_deps.hook->request();
}

QCoro::Task<void> IncomingCallPipeline::acceptCallById(QString callId)
{
    const QString id = callId.trimmed();
    if (id.isEmpty())
        co_return;
    QPointer<IncomingCallPipeline> self(this);
    if (inCall()) {
        co_await m_deps.calls->dismissVoiceCallLocally(id);
        co_return;
    }
    if (m_deps.calls && m_deps.calls->isVoiceCallDismissedLocally(id))
        co_return;
    const bool fresh = co_await isCallStillRingingFresh(id);
    if (!self)
        co_return;
    if (!fresh) {
        if (m_deps.calls)
            co_await m_deps.calls->dismissVoiceCallLocally(id);
        co_return;
    }
    const QString token = accessToken();
    if (token.isEmpty())
        co_return;
    bool failed = false;
    try {
        const VoiceCallsApiClient api(m_deps.portalBaseUrl);
        const QJsonObject answer = co_await api.acceptCall(token, id);
        if (!self)
            co_return;
        OpenCall open;
        open.callId = id;
        open.livekitUrl = utils::jsonScalarText(answer.value(QStringLiteral("livekit_url")));
        open.token = utils::jsonScalarText(answer.value(QStringLiteral("token")));
        const QJsonValue call = answer.value(QStringLiteral("call"));
        open.isVideo =
            call.isObject() && call.toObject().value(QStringLiteral("call_kind")).toString() == QLatin1String("video");
        open.peerLabel = (co_await callerLabelForCall(id)).value_or(QString());
        if (!self)
            co_return;
        clearIfEnded(id);
        m_lock.clearPresenting(id);
        if (m_deps.calls)
            co_await m_deps.calls->dismissVoiceCallLocally(id);
        if (!self || open.livekitUrl.isEmpty() || open.token.isEmpty())
            co_return;
        if (!m_deps.navigator || !m_deps.navigator->hasContext()) {
            prefsStashOpenCall(id);
            openWhenNavigatorExists(std::move(open));
            co_return;
        }
        co_await openCallScreen(std::move(open));
    } catch (const std::exception &e) {
        log::line(QStringLiteral("[incoming_call] auto accept failed: ") + errorText(e));
        failed = true;
    }
    if (failed && self)
        co_await present(id);
}

QCoro::Task<void> IncomingCallPipeline::openCallScreen(OpenCall call)
{
    QPointer<IncomingCallPipeline> self(this);
    if (m_deps.calls)
        co_await m_deps.calls->enter(call.callId);
    if (!self || !m_deps.navigator)
        co_return;
    QVariantMap arguments{
        {QStringLiteral("callId"), call.callId},       {QStringLiteral("livekitUrl"), call.livekitUrl},
        {QStringLiteral("token"), call.token},         {QStringLiteral("isCaller"), false},
        {QStringLiteral("peerLabel"), call.peerLabel}, {QStringLiteral("isVideo"), call.isVideo}};
    QString screen = QStringLiteral("VoiceCallScreen");
    QCoro::Task<QVariant> page = m_deps.navigator->pushPage(screen, arguments);
    Q_EMIT callScreenOpened(call.callId);
    co_await std::move(page);
    if (self && m_deps.hook)
        m_deps.hook->request();
}

void IncomingCallPipeline::openWhenNavigatorExists(OpenCall call)
{
    m_waitingToOpen = std::move(call);
    if (m_navigatorWait || !m_deps.navigator)
        return;
    m_navigatorWait = connect(m_deps.navigator.data(), &router::RootNavigator::hasContextChanged, this, [this] {
        if (!m_deps.navigator || !m_deps.navigator->hasContext() || !m_waitingToOpen)
            return;
        disconnect(m_navigatorWait);
        m_navigatorWait = {};
        OpenCall open = std::move(*m_waitingToOpen);
        m_waitingToOpen.reset();
        // The member accepted it; it opens unless another call began meanwhile.
        if (inCall())
            return;
        m_deps.preferences->remove(keys::kPendingCallId);
        QPointer<IncomingCallPipeline> self(this);
        async::fireAndForget([self, open]() -> QCoro::Task<void> {
            if (self)
                co_await self->openCallScreen(open);
        });
    });
}

const state::Provider<IncomingCallDeps> incomingCallDepsProvider{
    QStringLiteral("incomingCallDepsProvider"), [](state::Ref ref) {
        IncomingCallDeps deps;
        deps.client = ref.read(supabase::supabaseClientProvider).get();
        deps.preferences = ref.read(prefs::preferenceStoreProvider);
        deps.calls = ref.read(voiceCallActiveSessionProvider);
        deps.notifications = ref.read(incomingCallNotificationsProvider);
        deps.navigator = router::AppNavigation::processRootNavigator();
        deps.hook = ref.read(push::hubRefreshHookProvider);
        deps.portalBaseUrl = config::BrakmoorPortalConfig::baseUrl();
        std::weak_ptr<lifecycle::LifecycleService> lifecycle = ref.read(lifecycle::lifecycleServiceProvider);
        deps.inForeground = [lifecycle] {
            const auto l = lifecycle.lock();
            return l && l->state() == lifecycle::LifecycleService::State::Resumed;
        };
        return deps;
    }};

const state::Provider<std::shared_ptr<IncomingCallPipeline>> incomingCallPipelineProvider{
    QStringLiteral("incomingCallPipelineProvider"),
    [](state::Ref ref) { return std::make_shared<IncomingCallPipeline>(ref.read(incomingCallDepsProvider)); }};

} // namespace verta::voice_calls
