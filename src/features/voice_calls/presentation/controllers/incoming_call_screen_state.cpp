/*
 * Backs the page shown for one incoming call: it supplies the page's texts and caller line,
 * watches the call's row and carries out the member's answer. Setting the call id starts
 * everything, once per object: the caller's label is loaded and a realtime channel is opened on
 * that row. An answer, a row that leaves "ringing" or a call already in progress leads to a single
 * close request to the page. Work runs in coroutines that may outlive the object, so each holds a
 * guarded pointer and copies what it needs before it suspends.
 */
#include "features/voice_calls/presentation/controllers/incoming_call_screen_state.h"

#include "core/locale/app_locale_controller.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "l10n/app_localizations.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/router/root_navigator.h"
#include "platform/state/app_container.h"
#include "platform/supabase/realtime_client.h"
#include "platform/supabase/supabase_client.h"

#include <QTimer>

namespace verta::voice_calls {

IncomingCallScreenState::IncomingCallScreenState(QObject *parent)
    : IncomingCallScreenState(app::appContainer().read(incomingCallDepsProvider),
                              app::appContainer().read(incomingCallPipelineProvider),
                              app::appContainer().read(locale::appLocaleControllerProvider), parent)
{
}

IncomingCallScreenState::IncomingCallScreenState(IncomingCallDeps deps, std::shared_ptr<IncomingCallPipeline> pipeline,
                                                 std::shared_ptr<locale::AppLocaleController> locale, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_pipeline(std::move(pipeline)), m_locale(std::move(locale))
{
}

IncomingCallScreenState::~IncomingCallScreenState()
{
    // Ends the row's feed with the page; the channel is null when no call id was set or there is
    // no client.
    if (m_channel)
        m_channel->unsubscribe();
}

const l10n::AppLocalizations &IncomingCallScreenState::texts() const
{
    // Without a locale controller the texts are Russian.
    return l10n::lookupAppLocalizations(m_locale ? m_locale->shownLanguageCode() : QStringLiteral("ru"));
}

QString IncomingCallScreenState::heading() const
{
    return texts().incomingCallTitle();
}

QString IncomingCallScreenState::question() const
{
    return texts().incomingCallQuestion();
}

QString IncomingCallScreenState::acceptText() const
{
    return texts().incomingCallAccept();
}

QString IncomingCallScreenState::declineText() const
{
    return texts().incomingCallDecline();
}

QString IncomingCallScreenState::callerLine() const
{
    // A label that is empty or only spaces gives the heading, so the line is filled before the
    // label has loaded too.
    return m_callerLabel.trimmed().isEmpty() ? heading() : m_callerLabel;
}

// Empty without a client, without a session or with a blank token; rejectTask() then skips the
// server.
QString IncomingCallScreenState::accessToken() const
{
    const auto session = m_deps.client ? m_deps.client->currentSession() : std::nullopt;
    return session ? session->accessToken.trimmed() : QString();
}

void IncomingCallScreenState::setCallId(const QString &callId)
{
    const QString id = callId.trimmed();
    // The first non-blank id is kept for good: after " a " the id is "a", and a later "b" is
    // ignored because the feed is already bound to "a".
    if (m_started || id.isEmpty() || id == m_callId)
        return;
    m_callId = id;
    Q_EMIT callIdChanged();
    start();
}

void IncomingCallScreenState::start()
{
    m_started = true;
    async::fireAndForgetOn(this, &IncomingCallScreenState::loadCallerLabel);
    if (m_deps.client) {
        m_channel = m_deps.client->realtime().channel(QStringLiteral("incoming-ui:") + m_callId);
        QPointer<IncomingCallScreenState> self(this);
        m_channel->onPostgresChanges(
            supabase::PostgresChangeEvent::Update, QStringLiteral("public"), QStringLiteral("voice_calls"),
            QStringLiteral("id=eq.") + m_callId, [self](const supabase::PostgresChange &change) {
                const QJsonValue state = change.record.value(QStringLiteral("state"));
                // A change without a text state says nothing about the call and is ignored; any
                // state other than "ringing", "accepted" included, closes the page.
                if (!self || !state.isString() || state.toString() == QLatin1String("ringing"))
                    return;
                async::fireAndForgetOn(self.data(), &IncomingCallScreenState::closeBecauseCallEnded);
            });
        m_channel->subscribe();
    }
    // The close waits for the next turn of the event loop, so setCallId() returns first; with this
    // object as the timer's context, it is dropped if the page goes away before then.
    if (m_deps.calls && m_deps.calls->isInCall())
        QTimer::singleShot(0, this,
                           [this] { async::fireAndForgetOn(this, &IncomingCallScreenState::closeBecauseCallEnded); });
}

QCoro::Task<void> IncomingCallScreenState::loadCallerLabel()
{
    if (!m_pipeline)
        co_return;
    QPointer<IncomingCallScreenState> self(this);
    // This copy keeps the pipeline alive while the label is awaited, even if the page is destroyed
    // meanwhile.
    const std::shared_ptr<IncomingCallPipeline> pipeline = m_pipeline;
    const std::optional<QString> label = co_await pipeline->callerLabelForCall(m_callId);
    if (!self || !label || label->trimmed().isEmpty())
        co_return;
    m_callerLabel = *label;
    Q_EMIT callerLabelChanged();
}

void IncomingCallScreenState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void IncomingCallScreenState::requestClose()
{
    // Several paths can end here for the same call, such as a decline and the row update it
    // causes; only the first emits the signal.
    if (m_closed)
        return;
    m_closed = true;
    Q_EMIT closeRequested();
}

QCoro::Task<void> IncomingCallScreenState::closeBecauseCallEnded()
{
    // The id and the call session are copied because the page may be gone after the wait; the
    // dismissal still completes then, and only the close request is skipped.
    QPointer<IncomingCallScreenState> self(this);
    const std::shared_ptr<VoiceCallActiveSession> calls = m_deps.calls;
    const QString id = m_callId;
    if (calls)
        co_await calls->handleVoiceCallEndedLocally(id);
    if (self)
        requestClose();
}

void IncomingCallScreenState::accept()
{
    // Busy is set before the task starts, so a second tap on either button does nothing. Unlike a
    // decline, an accept is also refused during another call.
    if (m_busy || m_closed || (m_deps.calls && m_deps.calls->isInCall()))
        return;
    setBusy(true);
    async::fireAndForgetOn(this, &IncomingCallScreenState::acceptTask);
}

QCoro::Task<void> IncomingCallScreenState::acceptTask()
{
    QPointer<IncomingCallScreenState> self(this);
    const std::shared_ptr<IncomingCallPipeline> pipeline = m_pipeline;
    const QString id = m_callId;
    if (!pipeline) {
        setBusy(false);
        co_return;
    }
    // The page may have stood open for a while, so the call is checked again before it is
    // accepted.
    const bool fresh = co_await pipeline->isCallStillRingingFresh(id);
    if (!self)
        co_return;
    if (!fresh) {
        // The page is still open here, so the message can go through it; it must be emitted before
        // the close.
        Q_EMIT snackBarRequested(QStringLiteral("Звонок уже завершён. Попросите перезвонить."), kSnackBarMs);
        co_await closeBecauseCallEnded();
        if (self)
            setBusy(false);
        co_return;
    }
    pipeline->clearIfEnded(id);
    // Taken before the close, since a handler of closeRequested may destroy this object; from
    // there on only locals are used until the guarded pointer is checked.
    const QPointer<router::RootNavigator> navigator = m_deps.navigator;
    requestClose();
    try {
        co_await pipeline->acceptCallById(id);
    } catch (const std::exception &e) {
        // The page has closed by now: the message goes straight to the root navigator.
        if (navigator)
            navigator->showSnackBar(QStringLiteral("Не удалось принять звонок: ") + errorText(e),
                                    std::chrono::milliseconds(kSnackBarMs));
    }
    if (self)
        setBusy(false);
}

void IncomingCallScreenState::reject()
{
    if (m_busy || m_closed)
        return;
    setBusy(true);
    async::fireAndForgetOn(this, &IncomingCallScreenState::rejectTask);
}

QCoro::Task<void> IncomingCallScreenState::rejectTask()
{
    QPointer<IncomingCallScreenState> self(this);
    const QString id = m_callId;
    const QString token = accessToken();
    if (!token.isEmpty()) {
        try {
            // The client lives in the coroutine's frame, so it stays valid until the request has
            // ended.
            const VoiceCallsApiClient api(m_deps.portalBaseUrl);
            co_await api.rejectCall(token, id);
        } catch (...) {
            // Declining ends the call here whether the server could be told or not.
        }
    }
    if (!self)
        co_return;
    // The local dismissal follows the request, so the page stays up and busy until the server has
    // answered or the request has failed.
    co_await closeBecauseCallEnded();
    if (self)
        setBusy(false);
}

} // namespace verta::voice_calls
