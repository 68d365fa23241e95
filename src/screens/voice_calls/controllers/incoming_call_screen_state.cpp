/*
 * Drives the page that offers a ringing call, from its creation to its closing. The call id is
 * fixed at construction; start() then watches for that call's end, while accept() and reject()
 * each set busy and run a coroutine. Each way of closing ends in requestClose, which lets only the
 * first through. The coroutines copy what they need before awaiting and test a QPointer
 * afterwards, because closing can destroy the page while they still run.
 */
#include "screens/voice_calls/controllers/incoming_call_screen_state.h"

#include "core/locale/app_locale_controller.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "l10n/app_localizations.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/router/root_navigator.h"
#include "platform/state/app_container.h"
#include "platform/supabase/supabase_client.h"

#include <QTimer>

namespace verta::voice_calls {

IncomingCallScreenState::IncomingCallScreenState(QObject *parent)
    : IncomingCallScreenState(app::appContainer().read(incomingCallDepsProvider),
                              app::appContainer().read(incomingCallsProvider),
                              app::appContainer().read(locale::appLocaleControllerProvider), parent)
{
}

IncomingCallScreenState::IncomingCallScreenState(IncomingCallDeps deps, std::shared_ptr<IncomingCalls> incoming,
                                                 std::shared_ptr<locale::AppLocaleController> locale, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_incoming(std::move(incoming)), m_locale(std::move(locale)),
      m_callId(m_incoming ? m_incoming->callId() : QString())
{
    // Runs last, when m_callId is set. Without an IncomingCalls object the id is empty, and
    // start() returns before using that pointer.
    start();
}

IncomingCallScreenState::~IncomingCallScreenState() = default;

const l10n::AppLocalizations &IncomingCallScreenState::texts() const
{
    // The language is looked up on each call; without a locale controller the texts are Russian.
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

void IncomingCallScreenState::start()
{
    // The close is deferred to the event loop, because a signal emitted inside the constructor
    // would come before the page could connect to it.
    if (m_callId.isEmpty()) {
        // No call is on screen (it ended before its page was made): nothing to offer.
        QTimer::singleShot(0, this, &IncomingCallScreenState::requestClose);
        return;
    }
    // The call's row is followed by the incoming calls' one feed: when it leaves "ringing" or is
    // deleted, the page closes.
    connect(m_incoming.get(), &IncomingCalls::callEnded, this, [this](const QString &id) {
        if (id == m_callId)
            async::fireAndForgetOn(this, &IncomingCallScreenState::closeBecauseCallEnded);
    });
    // A call that stopped ringing before its page came up ends the page at once.
    const std::optional<IncomingCall> held = m_incoming->call(m_callId);
    // Only a known state other than ringing counts as over. A call that is not held, or is held
    // with an empty state, keeps the page open until callEnded comes.
    const bool over = held && !held->state.isEmpty() && !held->isRinging();
    if (over || (m_deps.calls && m_deps.calls->isInCall()))
        QTimer::singleShot(0, this,
                           [this] { async::fireAndForgetOn(this, &IncomingCallScreenState::closeBecauseCallEnded); });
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
    // The call's end, an accept and a decline can overlap, and each may arrive here; the flag
    // keeps closeRequested to one emission.
    if (m_closed)
        return;
    m_closed = true;
    Q_EMIT closeRequested();
}

QCoro::Task<void> IncomingCallScreenState::closeBecauseCallEnded()
{
    QPointer<IncomingCallScreenState> self(this);
    // The session and the id are held by the coroutine itself, so ending the call can complete
    // even if the page is destroyed meanwhile. The page closes after that step, or straight away
    // when there is no session.
    const std::shared_ptr<VoiceCallActiveSession> calls = m_deps.calls;
    const QString id = m_callId;
    if (calls)
        co_await calls->handleVoiceCallEndedLocally(id);
    if (self)
        requestClose();
}

void IncomingCallScreenState::accept()
{
    // A member already in a call cannot accept another here; reject() has no such condition.
    if (m_busy || m_closed || (m_deps.calls && m_deps.calls->isInCall()))
        return;
    // Set before the task starts, so a second press cannot start another one.
    setBusy(true);
    async::fireAndForgetOn(this, &IncomingCallScreenState::acceptTask);
}

QCoro::Task<void> IncomingCallScreenState::acceptTask()
{
    QPointer<IncomingCallScreenState> self(this);
    // This copy keeps the IncomingCalls object alive across the awaits, since pipeline below is a
    // reference obtained from it.
    const std::shared_ptr<IncomingCalls> incoming = m_incoming;
    const QString id = m_callId;
    if (!incoming) {
        setBusy(false);
        co_return;
    }
    IncomingCallPipeline &pipeline = incoming->pipeline();
    // Asked just before accepting, because the call may have ended while the page was showing. A
    // negative answer leads to the message and the local ending, and acceptCallById is not
    // reached.
    const bool fresh = co_await pipeline.presenter().isCallStillRingingFresh(id);
    if (!self)
        co_return;
    if (!fresh) {
        Q_EMIT snackBarRequested(QStringLiteral("Звонок уже завершён. Попросите перезвонить."), kSnackBarMs);
        co_await closeBecauseCallEnded();
        if (self)
            setBusy(false);
        co_return;
    }
    pipeline.alert().clearIfEnded(id);
    // Copied before requestClose, since the page and its m_deps may be gone by the time accepting
    // fails. From here until the last check of self, only local values are used.
    const QPointer<router::RootNavigator> navigator = m_deps.navigator;
    requestClose();
    try {
        co_await pipeline.launch().acceptCallById(id);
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
    // A decline is ignored once the page has closed or while another answer is being handled.
    if (m_busy || m_closed)
        return;
    setBusy(true);
    async::fireAndForgetOn(this, &IncomingCallScreenState::rejectTask);
}

QCoro::Task<void> IncomingCallScreenState::rejectTask()
{
    QPointer<IncomingCallScreenState> self(this);
    const QString id = m_callId;
    const QString portalBaseUrl = m_deps.portalBaseUrl;
    // The client's valid token, refreshed first when stale.
    const QString token = co_await supabase::validAccessTokenOf(m_deps.client);
    // Without a token the server is not told, and the flow goes straight on to ending the call on
    // this device.
    if (!token.isEmpty()) {
        try {
            // The client is a local of the coroutine, so it lives until the awaited request is
            // done.
            const VoiceCallsApiClient api(portalBaseUrl);
            co_await api.rejectCall(token, id);
        } catch (...) {
            // Declining ends the call here whether the server could be told or not.
        }
    }
    if (!self)
        co_return;
    // Ends the call locally and closes the page; self is tested again afterwards because that
    // close may have destroyed it.
    co_await closeBecauseCallEnded();
    if (self)
        setBusy(false);
}

} // namespace verta::voice_calls
