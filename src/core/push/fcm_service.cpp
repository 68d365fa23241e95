/*
 * Keeps the member's push token registered on the server and turns incoming push messages into
 * calls, chat notifications and meeting invitations. Set-up runs once: it subscribes to the
 * messaging client, stores the launch message and follows the sign-in state, after which token
 * syncs can run. Messages take one of three paths: the background entry, the foreground handler or
 * the opened-notification handler. Calls and meetings that cannot be shown at once wait in the
 * preferences under two keys. Coroutines may outlive the service, so they work on copies of shared
 * dependencies and test a QPointer after a wait before touching members.
 */
#include "core/push/fcm_service.h"

#include "core/constants/app_routes.h"
#include "core/core_logging.h"
#include "core/errors/error_texts.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/prefs/preference_store.h"
#include "platform/router/navigation_router.h"
#include "platform/router/root_navigator.h"
#include "platform/supabase/supabase_client.h"

#include <QTimer>

namespace verta::push {

namespace {

const QString kPendingCallKey = QStringLiteral("pending_voice_call_id");
const QString kPendingMeetingKey = QStringLiteral("pending_meeting_booking_id");
const QString kInviteTitle = QStringLiteral("Приглашение в переговорную");
constexpr int kSyncAttempts = 5;

bool messagingAvailable(const FcmServiceDeps &deps)
{
    if (deps.messaging && deps.messaging->isAvailable())
        return true;
    qCInfo(lcFcm).noquote() << QStringLiteral("Firebase.initializeApp: ")
                                   + QStringLiteral("no push messaging client on this platform");
    return false;
}

// Gives empty text in three cases: no client getter, a getter that returns null, or nobody signed
// in. Callers treat empty as "no member" and skip work that needs one.
QString signedInUserId(const FcmServiceDeps &deps)
{
    supabase::SupabaseClient *client = deps.client ? deps.client() : nullptr;
    const auto user = client ? client->currentUser() : std::nullopt;
    return user ? user->id : QString();
}

} // namespace

// Takes its dependencies by value and needs no FcmService object. Without route targets it ends at
// once, so even a meeting invitation is not stored then.
QCoro::Task<void> firebaseMessagingBackgroundHandler(FcmServiceDeps deps, PushMessage message)
{
    // The messaging client's state does not matter here: the entry works from the message alone.
    const bool initialised = deps.messaging && deps.messaging->isAvailable();
    Q_UNUSED(initialised);
    const std::shared_ptr<PushRouteTargets> targets = deps.targets;
    if (!targets)
        co_return;
    // Awaited before the kind is examined, so call notifications are set up before the VoiceCall
    // branch may show one.
    co_await targets->ensureCallNotificationsInitialized();
    switch (pushMessageKind(message)) {
    case PushMessageKind::VoiceCallEnd:
        if (const auto id = extractVoiceCallEndId(message))
            co_await targets->endCallLocally(*id);
        break;
    case PushMessageKind::VoiceCall: {
        const auto id = extractVoiceCallId(message);
        if (!id)
            break;
        // No in-call or freshness test here: the notification stores the call as pending and the
        // foreground processing checks it when it offers it.
        const bool allowed = co_await targets->incomingCallPushAllowed(message.data);
        if (allowed && !targets->isCallDismissedLocally(*id)) {
            const std::optional<QString> title = pushCallTitle(message);
            const std::optional<QString> body = pushCallBody(message);
            co_await targets->showIncomingCallNotification(*id, title, body);
        }
        break;
    }
    case PushMessageKind::ChatMessage: {
        const bool allowed = co_await targets->chatMessagePushAllowed();
        if (!allowed)
            break;
        const ChatMessagePush chat = chatMessagePushOf(message);
        const QString member = signedInUserId(deps);
        // The notification is shown for a particular member, so a message with missing parts or
        // one arriving with nobody signed in is dropped.
        if (chat.complete() && !member.isEmpty())
            co_await targets->showChatMessage(chat, member);
        break;
    }
    case PushMessageKind::MeetingInvite:
        // Nothing is displayed here; the booking id waits in the preferences until
        // drainPendingMeetingInvite opens it. A newer invitation overwrites an older one, as there
        // is a single key.
        if (const auto booking = extractMeetingBookingId(message); booking && deps.preferences)
            deps.preferences->setString(kPendingMeetingKey, *booking);
        break;
    case PushMessageKind::Other: break;
    }
}

const state::Provider<std::shared_ptr<FcmService>> fcmServiceProvider{
    QStringLiteral("fcmServiceProvider"), [](state::Ref) {
        // Just the messaging dependency is filled in, with the unavailable client; the other
        // dependencies keep their defaults, which is why the service tests them for null before
        // use.
        FcmServiceDeps deps;
        deps.messaging = std::make_shared<UnavailablePushMessaging>();
        return std::make_shared<FcmService>(std::move(deps));
    }};

// m_tokens is built from m_deps because the parameter has been moved from, so m_deps must be
// initialised, and thus declared, before m_tokens.
FcmService::FcmService(FcmServiceDeps deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_tokens(m_deps.client, m_deps.registerViaApi)
{
}

namespace {
FcmServiceDeps messagingOnly(std::shared_ptr<PushMessaging> messaging)
{
    FcmServiceDeps deps;
    deps.messaging = std::move(messaging);
    return deps;
}
} // namespace

FcmService::FcmService(std::shared_ptr<PushMessaging> messaging, QObject *parent)
    : FcmService(messagingOnly(std::move(messaging)), parent)
{
}

// Asks the getter on every call instead of keeping the pointer, which lets followSignInState
// notice that the client has been replaced.
supabase::SupabaseClient *FcmService::client() const
{
    return m_deps.client ? m_deps.client() : nullptr;
}

QString FcmService::currentUserId() const
{
    return signedInUserId(m_deps);
}

router::RootNavigator *FcmService::navigator() const
{
    return m_deps.navigator ? m_deps.navigator() : nullptr;
}

bool FcmService::initializeMessaging()
{
    return messagingAvailable(m_deps);
}

// True means set-up is complete. False means that messaging is unavailable, that another call is
// still setting up, or that the service went away during the wait. An error in set-up is passed on
// to the caller after the flag is reset, so a later call can try again.
QCoro::Task<bool> FcmService::ensureStarted()
{
    if (m_ready)
        co_return true;
    if (!initializeMessaging()) {
        qCInfo(lcFcm).noquote() << QStringLiteral("Firebase недоступен в этой сборке");
        co_return false;
    }
    if (m_settingUp)
        co_return false; // the running set-up syncs when it is done
    QPointer<FcmService> self(this);
    // Set before the first wait: calls arriving while runSetUp is suspended see it and do not
    // start a second set-up.
    m_settingUp = true;
    try {
        co_await runSetUp();
    } catch (...) {
        if (self)
            m_settingUp = false;
        throw;
    }
    if (!self)
        co_return false;
    m_settingUp = false;
    co_return true;
}

QCoro::Task<bool> FcmService::runSetUp()
{
    QPointer<FcmService> self(this);
    const std::shared_ptr<PushMessaging> messaging = m_deps.messaging;
    if (m_deps.targets)
        co_await m_deps.targets->ensureCallNotificationsInitialized();
    co_await messaging->start();
    co_await messaging->requestPermission();
    if (!self)
        co_return false;
    // This flag is separate from m_ready because a later step may throw. The retry then runs
    // set-up again, and without the flag it would register the three callbacks twice.
    if (!m_subscribed) {
        m_subscribed = true;
        messaging->onForegroundMessage([self](PushMessage message) {
            async::fireAndForget(
                [self, message]() -> QCoro::Task<void> {
                    // Tested inside the coroutine as well as captured weakly, because the
                    // messaging client can hold the callback longer than the service lives.
                    if (self)
                        co_await self->onForegroundMessage(message);
                },
                [](std::exception_ptr e) {
                    qCWarning(lcFcm).noquote() << QStringLiteral("foreground message: ") + errorText(e);
                });
        });
        messaging->onMessageOpenedApp([self](PushMessage message) {
            async::fireAndForget(
                [self, message]() -> QCoro::Task<void> {
                    if (self)
                        co_await self->onOpenedFromNotification(message);
                },
                [](std::exception_ptr e) {
                    qCWarning(lcFcm).noquote() << QStringLiteral("opened message: ") + errorText(e);
                });
        });
        messaging->onTokenRefresh([self](QString token) {
            if (!self)
                return;
            const QString userId = self->currentUserId();
            // With nobody signed in there is no row to write to; a sync after sign-in reads the
            // token afresh.
            if (userId.isEmpty())
                return;
            // Not retried: the next sync writes the token again.
            async::fireAndForget(
                [tokens = self->m_tokens, token, userId]() { return tokens.upsertToken(token, userId); },
                [](std::exception_ptr e) {
                    qCWarning(lcFcm).noquote() << QStringLiteral("token refresh not stored: ") + errorText(e);
                });
        });
    }
    // The message that launched the application is stored first and drained at the end of set-up,
    // so it follows the same route as an invitation left by the background entry.
    const std::optional<PushMessage> initial = co_await messaging->initialMessage();
    if (!self)
        co_return false;
    if (initial)
        stashPending(*initial);
    followSignInState();
    // Set before the drain: if opening the pending invitation throws, set-up still counts as done
    // and is not repeated.
    m_ready = true;
    co_await drainPendingMeetingInvite();
    co_return true;
}

void FcmService::followSignInState()
{
    supabase::SupabaseClient *current = client();
    // Calling this again for the same client changes nothing, which avoids a second connection and
    // double syncs. A replaced client is disconnected before the new one is followed.
    if (!current || m_followedClient == current)
        return;
    if (m_followedClient)
        disconnect(m_followedClient, nullptr, this, nullptr);
    m_followedClient = current;
    connect(current, &supabase::SupabaseClient::authStateChanged, this, [this](const supabase::AuthState &state) {
        // Every event other than SignedOut leads to a sync. Sign-out has no member to register;
        // clearTokenOnSignOut handles the removal.
        if (state.event == supabase::AuthChangeEvent::SignedOut)
            return;
        QPointer<FcmService> self(this);
        async::fireAndForget(
            [self]() -> QCoro::Task<void> {
                if (self)
                    co_await self->ensureReadyAndSync();
            },
            [](std::exception_ptr e) {
                qCWarning(lcFcm).noquote() << QStringLiteral("ensureReadyAndSync: ") + errorText(e);
            });
    });
}

// The two ids are tested independently and a message without one leaves the stored value as it is,
// so an unrelated push does not erase a call or meeting still waiting.
void FcmService::stashPending(const PushMessage &message)
{
    if (!m_deps.preferences)
        return;
    if (const auto call = extractVoiceCallId(message))
        m_deps.preferences->setString(kPendingCallKey, *call);
    if (const auto booking = extractMeetingBookingId(message))
        m_deps.preferences->setString(kPendingMeetingKey, *booking);
}

QCoro::Task<void> FcmService::ensureReadyAndSync()
{
    QPointer<FcmService> self(this);
    const bool started = co_await ensureStarted();
    if (!started || !self)
        co_return;
    co_await syncTokenForCurrentUser();
}

// Writes the token and reads it back until the server confirms it, for at most five attempts. The
// member is fixed at the start, and tokenSyncFinished reports the outcome, except when nobody is
// signed in, the member changes or the service goes away: those end without a signal.
QCoro::Task<void> FcmService::syncTokenForCurrentUser()
{
    QPointer<FcmService> self(this);
    const QString userId = currentUserId();
    if (userId.isEmpty())
        co_return;
    const std::shared_ptr<PushMessaging> messaging = m_deps.messaging;
    // Copies let an attempt finish its write and check even if the service is destroyed while it
    // waits.
    const FcmTokenRepository tokens = m_tokens;
    const std::chrono::milliseconds step = m_deps.retryStep;
    std::exception_ptr failure;
    for (int n = 1; n <= kSyncAttempts; ++n) {
        try {
            const QString read = co_await messaging->token();
            const QString token = read.trimmed();
            if (token.isEmpty()) {
                // An empty token counts as a failed attempt and is not written; the loop waits and
                // asks again.
                failure = std::make_exception_ptr(StateError(QStringLiteral("пустой FCM token")));
            } else {
                co_await tokens.upsertToken(token, userId);
                // A write that returns without error is not taken as proof: success needs the same
                // token to be found in the member's data.
                const bool confirmed = co_await tokens.serverHasToken(userId, token);
                if (confirmed) {
                    if (self) {
                        m_confirmedToken = token;
                        Q_EMIT tokenSyncFinished(true);
                    }
                    co_return;
                }
                failure =
                    std::make_exception_ptr(StateError(QStringLiteral("токен не появился в profiles после записи")));
            }
        } catch (const std::exception &e) {
            qCWarning(lcFcm).noquote() << QStringLiteral("sync attempt %1 failed: ").arg(n) + errorText(e);
            failure = std::current_exception();
        }
        // The wait grows with the attempt number: 1, 2, 3, 4 and 5 steps, so five failures take 15
        // steps of waiting before the failure is reported.
        co_await async::delay(step * n);
        // Another member signed in meanwhile (or nobody): this member's sync is over.
        if (!self || currentUserId() != userId)
            co_return;
    }
    // Reached only after five failed attempts, each of which has set failure, so the exception
    // pointer is not null here.
    qCWarning(lcFcm).noquote() << QStringLiteral("регистрация push не удалась: ") + userFacingErrorMessage(failure);
    Q_EMIT tokenSyncFinished(false);
}

QCoro::Task<void> FcmService::clearTokenOnSignOut()
{
    QPointer<FcmService> self(this);
    const QString userId = currentUserId();
    const std::shared_ptr<PushMessaging> messaging = m_deps.messaging;
    QString token = m_confirmedToken;
    try {
        // The token last confirmed by the server is preferred; the messaging client is asked just
        // when there is none. If that fails, the token stays empty and the server step below is
        // skipped.
        if (token.isEmpty() && messaging && messaging->isAvailable()) {
            const QString read = co_await messaging->token();
            token = read.trimmed();
        }
    } catch (...) {
    }
    // The server's registration goes first, while the sign-in that may change the row still holds.
    if (!userId.isEmpty() && !token.isEmpty()) {
        try {
            co_await m_tokens.clearRegistration(userId, token);
        } catch (const std::exception &e) {
            qCWarning(lcFcm).noquote() << QStringLiteral("clear registration failed: ") + errorText(e);
        }
    }
    if (self)
        m_confirmedToken.clear();
    // Attempted even when the registration could not be cleared on the server. Errors are
    // swallowed so that they do not stop the sign-out.
    try {
        if (messaging)
            co_await messaging->deleteToken();
    } catch (...) {
    }
}

// Applies stricter tests than the background entry: a call is also checked for an ongoing call and
// for freshness before it is offered. The targets are held by a local shared pointer, so branches
// that need nothing else go on if the service is destroyed.
QCoro::Task<void> FcmService::onForegroundMessage(PushMessage message)
{
    const std::shared_ptr<PushRouteTargets> targets = m_deps.targets;
    if (!targets)
        co_return;
    QPointer<FcmService> self(this);
    switch (pushMessageKind(message)) {
    case PushMessageKind::VoiceCallEnd:
        if (const auto id = extractVoiceCallEndId(message))
            co_await targets->endCallLocally(*id);
        break;
    case PushMessageKind::ChatMessage: {
        const bool allowed = co_await targets->chatMessagePushAllowed();
        if (!allowed)
            break;
        // Refreshed before the message is checked for completeness, so the hub updates even if no
        // notification follows; a second refresh comes after one is shown.
        targets->refreshHub();
        const ChatMessagePush chat = chatMessagePushOf(message);
        const QString member = self ? currentUserId() : QString();
        if (!chat.complete() || member.isEmpty())
            break;
        const bool shown = co_await targets->showChatMessage(chat, member);
        if (shown)
            targets->refreshHub();
        break;
    }
    case PushMessageKind::VoiceCall: {
        const auto id = extractVoiceCallId(message);
        if (!id || targets->isInCall())
            break;
        const bool allowed = co_await targets->incomingCallPushAllowed(message.data);
        if (!allowed || targets->isCallDismissedLocally(*id))
            break;
        const bool fresh = co_await targets->isCallStillRingingFresh(*id);
        // A call that no longer rings is dismissed locally instead of being shown late.
        if (!fresh) {
            co_await targets->dismissCallLocally(*id);
            break;
        }
        // Outside the resumed state a notification is used without asking further. In the resumed
        // state the targets may still prefer one; otherwise the call is presented directly.
        bool notify = !targets->isResumed();
        if (!notify)
            notify = co_await targets->incomingCallPreferNotifyOnly(message.data);
        const std::optional<QString> title = pushCallTitle(message);
        const std::optional<QString> body = pushCallBody(message);
        if (notify)
            co_await targets->showIncomingCallNotification(*id, title, body);
        else
            co_await targets->presentIncomingCall(*id);
        break;
    }
    case PushMessageKind::MeetingInvite: {
        // Comes before the permission question: a member who does not allow invitation pushes gets
        // no dialog, but the hub is still refreshed.
        targets->refreshHub();
        const bool allowed = co_await targets->meetingInvitePushAllowed();
        if (allowed && self)
            co_await showMeetingInviteDialog(message);
        break;
    }
    case PushMessageKind::Other: break;
    }
}

QCoro::Task<void> FcmService::showMeetingInviteDialog(PushMessage message)
{
    QPointer<router::RootNavigator> nav = navigator();
    // A dialog needs a navigator with a context; without one the invitation is dropped here, not
    // stored.
    if (!nav || !nav->hasContext())
        co_return;
    router::DialogSpec spec;
    spec.title = kInviteTitle;
    spec.text = message.notificationBody.value_or(kInviteTitle);
    spec.actions = {{QStringLiteral("Позже"), QStringLiteral("later"), false},
                    {QStringLiteral("Открыть"), QStringLiteral("open"), true}};
    QPointer<FcmService> self(this);
    const QVariant answer = co_await nav->showDialog(spec);
    // Closing the dialog without an answer counts as "later", since anything but "open" ends here.
    if (!self || answer.toString() != QLatin1String("open"))
        co_return;
    const auto booking = extractMeetingBookingId(message);
    router::Router *router = m_deps.router ? m_deps.router() : nullptr;
    if (!router)
        co_return;
    // Without a booking id the list of meetings is opened instead of a single booking.
    const QString path = booking ? app::AppRoutes::meetingBookingPath(*booking) : QStringLiteral("/meetings");
    QPointer<router::Router> target(router);
    async::fireAndForget([target, path]() -> QCoro::Task<void> {
        if (target)
            co_await target->push(path);
    });
}

QCoro::Task<void> FcmService::onOpenedFromNotification(PushMessage message)
{
    QPointer<FcmService> self(this);
    const std::shared_ptr<PushRouteTargets> targets = m_deps.targets;
    // An ended call is closed first, before the pending call is processed below.
    if (const auto ended = extractVoiceCallEndId(message); ended && targets)
        co_await targets->endCallLocally(*ended);
    if (!self)
        co_return;
    // Must precede the drain, which takes the booking id from the preferences and not from the
    // message.
    stashPending(message);
    if (targets)
        targets->processPendingCall();
    co_await drainPendingMeetingInvite();
}

QCoro::Task<void> FcmService::drainPendingMeetingInvite()
{
    // With nobody signed in the stored id is left untouched for a later drain.
    if (currentUserId().isEmpty() || !m_deps.preferences)
        co_return;
    if (m_deps.targets)
        m_deps.targets->refreshHub();
    const QString id = m_deps.preferences->getString(kPendingMeetingKey).value_or(QString()).trimmed();
    if (id.isEmpty())
        co_return;
    // Taken out before navigating so that one invitation opens once; it is put back below when
    // there is no context to navigate in.
    m_deps.preferences->remove(kPendingMeetingKey);
    QPointer<router::RootNavigator> nav = navigator();
    if (!nav || !nav->hasContext()) {
        m_deps.preferences->setString(kPendingMeetingKey, id);
        co_return;
    }
    QPointer<router::Router> router(m_deps.router ? m_deps.router() : nullptr);
    // The push waits for the next pass of the event loop, so navigator and router are tested
    // again: either may have gone by then.
    QTimer::singleShot(0, this, [nav, router, id] {
        if (!nav || !nav->hasContext() || !router)
            return;
        async::fireAndForget([router, id]() -> QCoro::Task<void> {
            const QString path = app::AppRoutes::meetingBookingPath(id);
            if (router)
                co_await router->push(path);
        });
    });
}

AppBackgroundGate::AppBackgroundGate(Clock clock) : m_clock(std::move(clock)) {}

QDateTime AppBackgroundGate::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

// Keeps the first moment of a trip to the background. Hidden at 0 ms, Paused at 200 ms and Resumed
// at 900 ms count as 900 ms away, not 700. Inactive neither starts nor ends a trip, and Resumed
// leaves the time for consumeResumedFromBackground to read.
void AppBackgroundGate::onLifecycle(State state)
{
    switch (state) {
    case State::Detached:
    case State::Hidden:
    case State::Paused:
        if (!m_backgroundSince)
            m_backgroundSince = now();
        break;
    case State::Resumed:
    case State::Inactive: break;
    }
}

// Reading clears the start time, so one trip answers true at most once and a short one is not
// added to the next. An absence of 799 ms gives false, 800 ms gives true.
bool AppBackgroundGate::consumeResumedFromBackground()
{
    const std::optional<QDateTime> since = m_backgroundSince;
    m_backgroundSince.reset();
    if (!since)
        return false;
    return since->msecsTo(now()) >= 800;
}

} // namespace verta::push
