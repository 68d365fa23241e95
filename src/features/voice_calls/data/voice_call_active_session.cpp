/*
 * Tracks the call this device is in and carries out what follows from entering, leaving, rejecting
 * or dismissing one. enter() publishes the new id, then reads the member's ringing rows from the
 * backend and, for the other calls, starts rejectCallById() and dismisses them at once.
 * rejectCallById() tells the backend first, then goes through handleVoiceCallEndedLocally(), which
 * runs leave() and then dismissVoiceCallLocally(). The object may be destroyed while a coroutine
 * is suspended, so those that use it after an await hold a QPointer and test it first.
 */
#include "features/voice_calls/data/voice_call_active_session.h"

#include "core/config/brakmoor_portal_config.h"
#include "features/voice_calls/data/voice_call_backend.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "features/voice_calls/voice_calls_logging.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/log/log.h"
#include "platform/log/platform_logging.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QPointer>

namespace verta::voice_calls {

VoiceCallActiveSession::VoiceCallActiveSession(std::shared_ptr<prefs::PreferenceStore> store,
                                               std::shared_ptr<VoiceCallBackend> backend, QObject *parent)
    : QObject(parent), m_prefs(std::move(store)), m_backend(std::move(backend))
{
}

VoiceCallActiveSession::~VoiceCallActiveSession() = default;

QCoro::Task<void> VoiceCallActiveSession::enter(QString callId)
{
    const QString id = callId.trimmed();
    if (id.isEmpty())
        co_return;
    QPointer<VoiceCallActiveSession> self(this);
    // The id is set and announced before the first await, so the rest of the application sees the
    // call as active while the ringing query is still under way.
    m_activeCallId = id;
    Q_EMIT activeCallIdChanged();
    Q_EMIT entered(id);
    co_await endSpuriousRinging(id);
    if (!self)
        co_return;
    Q_EMIT hubRefreshRequested();
    qCInfo(lcVoiceCall).noquote() << QStringLiteral("active session enter call=") + id;
}

QCoro::Task<void> VoiceCallActiveSession::leave(QString callId)
{
    const QString id = callId.trimmed();
    if (id.isEmpty())
        co_return;
    // A late end of another call must not clear the current one: with "B" active, leave("A") keeps
    // "B" and just asks for the counter refresh below.
    if (m_activeCallId == id) {
        m_activeCallId.clear();
        Q_EMIT activeCallIdChanged();
        qCInfo(lcVoiceCall).noquote() << QStringLiteral("active session leave call=") + id;
    }
    Q_EMIT hubRefreshRequested();
}

QCoro::Task<void> VoiceCallActiveSession::handleVoiceCallEndedLocally(QString callId)
{
    const QString id = callId.trimmed();
    if (id.isEmpty())
        co_return;
    qCInfo(lcVoiceCall).noquote() << QStringLiteral("ended locally call=") + id;
    QPointer<VoiceCallActiveSession> self(this);
    co_await leave(id);
    if (self)
        co_await dismissVoiceCallLocally(id);
}

QCoro::Task<void> VoiceCallActiveSession::dismissVoiceCallLocally(QString callId)
{
    const QString id = callId.trimmed();
    if (id.isEmpty())
        co_return;
    // Stored before the signal, so a slot that asks isVoiceCallDismissedLocally() already gets
    // true. If the write throws, neither the signal nor the clearing of the pending keys follows.
    m_prefs.rememberDismissed(id);
    Q_EMIT dismissed(id);
    m_prefs.clearPending();
    co_return;
}

QCoro::Task<void> VoiceCallActiveSession::endSpuriousRinging(QString activeId)
{
    if (!m_backend)
        co_return;
    const QString member = m_backend->memberId();
    if (member.isEmpty())
        co_return;
    QPointer<VoiceCallActiveSession> self(this);
    QJsonArray rows;
    try {
        // At most the eight newest ringing rows are handled in one pass; with ten ringing, the two
        // oldest are left as they are.
        rows = co_await m_backend->ringingCallsOf(member, 8);
    } catch (const std::exception &e) {
        qCWarning(lcVoiceCall).noquote() << QStringLiteral("spurious ringing cleanup: ") + errorText(e);
        co_return;
    }
    if (!self)
        co_return;
    for (const QJsonValue &row : rows) {
        const QString id = row.toObject().value(QStringLiteral("id")).toString().trimmed();
        if (id.isEmpty() || id == activeId)
            continue;
        // Not awaited, so a slow rejection holds up neither the other rows nor enter(). The
        // dismissal below does not wait for the server's answer; rejectCallById() later dismisses
        // the same id again, which leaves the stored list unchanged but emits dismissed() once
        // more.
        async::fireAndForgetWith(this, &VoiceCallActiveSession::rejectCallById, id);
        // The dismissal runs to its end without waiting for anything.
        QCoro::Task<void> dismissing = dismissVoiceCallLocally(id);
        Q_UNUSED(dismissing);
    }
}

QCoro::Task<void> VoiceCallActiveSession::rejectCallById(QString callId)
{
    const QString id = callId.trimmed();
    if (id.isEmpty() || !m_backend || m_backend->accessToken().isEmpty())
        co_return;
    QPointer<VoiceCallActiveSession> self(this);
    try {
        co_await m_backend->rejectCall(id);
    } catch (const std::exception &e) {
        // The failure is logged and the method goes on, so the call still ends on this device when
        // the server cannot be told.
        qCWarning(lcIncomingCall).noquote() << QStringLiteral("reject failed: ") + errorText(e);
    }
    if (!self)
        co_return;
    co_await handleVoiceCallEndedLocally(id);
    if (self)
        Q_EMIT hubRefreshRequested();
}

QCoro::Task<void> syncVoiceCallsWithServer(VoiceCallBackend &backend, QString portalBaseUrl)
{
    if (backend.memberId().isEmpty())
        co_return;
    const QString token = backend.accessToken();
    if (token.isEmpty())
        co_return;
    // The backend is read before the await and not after it; the token and the API client live in
    // the coroutine's own frame for as long as the request runs.
    try {
        const VoiceCallsApiClient api(portalBaseUrl);
        co_await api.cleanupStaleCalls(token);
    } catch (...) {
        // The clean-up is a courtesy to the server: nothing to report.
    }
}

const state::Provider<std::shared_ptr<VoiceCallActiveSession>> voiceCallActiveSessionProvider{
    QStringLiteral("voiceCallActiveSessionProvider"), [](state::Ref ref) -> std::shared_ptr<VoiceCallActiveSession> {
        // Stays null when there is no client: the session still keeps the active call and the
        // dismissals, while the ringing clean-up and rejectCallById() return early.
        std::shared_ptr<VoiceCallBackend> backend;
        if (const auto client = ref.read(supabase::supabaseClientProvider))
            backend = makeSupabaseVoiceCallBackend(*client, config::BrakmoorPortalConfig::baseUrl());
        return std::make_shared<VoiceCallActiveSession>(ref.read(prefs::preferenceStoreProvider), std::move(backend));
    }};

} // namespace verta::voice_calls
