/*
 * Shows and withdraws the notification of an incoming call and routes the member's answer to it.
 * The call id travels as the notification's payload, and a hash of it is the notification's id, so
 * a call can be withdrawn knowing just its id. Taps and accepts are written to the preference
 * store for later processing, while a reject is passed on at once. The free functions handle an
 * answer without this object, using the same store keys, and carry out a reject themselves.
 */
#include "features/voice_calls/data/incoming_call_notifications.h"

#include "core/config/app_config.h"
#include "core/config/brakmoor_portal_config.h"
#include "features/voice_calls/data/voice_call_active_session.h"
#include "features/voice_calls/data/voice_call_prefs_helper.h"
#include "features/voice_calls/data/voice_calls_api_client.h"
#include "features/voice_calls/voice_calls_logging.h"
#include "platform/errors/errors.h"
#include "platform/lifecycle/lifecycle_service.h"
#include "platform/log/log.h"
#include "platform/notifications/local_notifications.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "platform/supabase/supabase_client.h"

#include <QDateTime>
#include <cstdlib>

namespace verta::voice_calls {

const QString IncomingCallNotifications::kAcceptAction = QStringLiteral("accept_call");
const QString IncomingCallNotifications::kRejectAction = QStringLiteral("reject_call");

namespace {

const QString kDefaultTitle = QStringLiteral("Входящий звонок");

// A tap or an accept waits in the store for the next processing.
void storeAnswer(prefs::PreferenceStore &store, const QString &callId, const QString &actionId, qint64 nowMs)
{
    // A plain tap records just the pending call and leaves the auto-accept keys as they are. An
    // accept adds the call id and the time of the answer, from which its age can be told.
    store.setString(keys::kPendingCallId, callId);
    if (actionId == IncomingCallNotifications::kAcceptAction) {
        store.setString(keys::kPendingAutoAccept, callId);
        store.setInt(keys::kPendingAutoAcceptAt, nowMs);
    }
}

} // namespace

IncomingCallNotifications::IncomingCallNotifications(std::shared_ptr<notifications::LocalNotifications> service,
                                                     std::shared_ptr<prefs::PreferenceStore> preferences,
                                                     std::function<bool()> inForeground, QObject *parent)
    : QObject(parent), m_service(std::move(service)), m_preferences(std::move(preferences)),
      m_inForeground(std::move(inForeground))
{
    // Without a service the object still exists, but hears no answers, and ensureInitialized
    // raises an error.
    if (!m_service)
        return;
    // The service also reports other notifications, so the id is checked first. A tap on the
    // notification itself has no action and passes an empty one. With this as the context object,
    // the connection ends when this object is destroyed.
    connect(m_service.get(), &notifications::LocalNotifications::tapped, this, [this](int id, const QString &payload) {
        if (isIncomingCallId(id))
            handleNotificationResponse(payload, QString());
    });
    connect(m_service.get(), &notifications::LocalNotifications::actionInvoked, this,
            [this](int id, const QString &actionId, const QString &payload) {
                if (isIncomingCallId(id))
                    handleNotificationResponse(payload, actionId);
            });
}

int IncomingCallNotifications::notificationIdFor(const QString &callId)
{
    // The 31-multiplier hash of the UTF-16 code units in 32-bit arithmetic: the same in every
    // process and on every platform (qHash is seeded per process).
    quint32 h = 0;
    // For "ab" the hash is 97 * 31 + 98 = 3105. Unsigned arithmetic wraps on longer ids, where
    // signed overflow would be undefined.
    for (const QChar c : callId)
        h = h * 31u + c.unicode();
    // Widened to 64 bits before the sign is dropped, because the absolute value of -2147483648
    // does not fit in 32. The result lies between kFirstId and kFirstId + kIdRange - 1.
    const qint64 signedHash = qint32(h);
    return kFirstId + int(std::llabs(signedHash) % kIdRange);
}

QCoro::Task<void> IncomingCallNotifications::ensureInitialized()
{
    if (m_initialized)
        co_return;
    if (!m_service)
        throw StateError(QStringLiteral("notifications_unavailable"));
    co_await m_service->initialize();
    // Set after initialize() has succeeded, so a failed start is tried again by the next call.
    m_initialized = true;
}

QCoro::Task<void> IncomingCallNotifications::showIncomingCall(QString callId, std::optional<QString> title,
                                                              std::optional<QString> body)
{
    const QString id = callId.trimmed();
    if (id.isEmpty())
        co_return;
    // Becomes null if this object is destroyed while the coroutine waits; it is tested after a
    // wait before members are used again.
    QPointer<IncomingCallNotifications> self(this);
    // The call is pending before anything can fail: the next processing offers it while fresh.
    const QString previous = m_preferences->getString(keys::kLastIncomingNotifCallId).value_or(QString()).trimmed();
    // The previous id had to be read first, since this write replaces it and the older
    // notification is found through it.
    m_preferences->setString(keys::kLastIncomingNotifCallId, id);
    m_preferences->setString(keys::kPendingCallId, id);
    co_await ensureInitialized();
    if (!self)
        co_return;
    // A repeat for the same call is not cancelled: it is shown again under the same notification
    // id.
    if (!previous.isEmpty() && previous != id) {
        co_await cancelForCall(previous);
        if (!self)
            co_return;
        // Written again so that the key names this call whatever ran during the wait.
        m_preferences->setString(keys::kLastIncomingNotifCallId, id);
    }
    notifications::LocalNotification n;
    n.id = notificationIdFor(id);
    // A missing or blank title gets the default; a given one is used untrimmed, whereas the body
    // is trimmed.
    n.title = title && !title->trimmed().isEmpty() ? *title : kDefaultTitle;
    n.body = body ? body->trimmed() : QString();
    // Comes back with the tap or action and is how the handlers learn which call was answered.
    n.payload = id;
    n.actions = {{kAcceptAction, QStringLiteral("Принять")}, {kRejectAction, QStringLiteral("Отклонить")}};
    co_await m_service->show(std::move(n));
}

QCoro::Task<void> IncomingCallNotifications::cancelForCall(QString callId)
{
    const QString id = callId.trimmed();
    if (id.isEmpty())
        co_return;
    QPointer<IncomingCallNotifications> self(this);
    try {
        // A missing service or failed start is logged here and not passed on, unlike in
        // showIncomingCall, where it reaches the caller.
        co_await ensureInitialized();
        if (!self)
            co_return;
        co_await m_service->cancel(notificationIdFor(id));
    } catch (const std::exception &e) {
        qCInfo(lcIncomingCall).noquote() << QStringLiteral("cancel notification: ") + errorText(e);
    }
    // Runs after a failed cancel too. The comparison protects a newer call: if the key already
    // names call B, cancelling call A leaves it alone.
    if (self && m_preferences->getString(keys::kLastIncomingNotifCallId).value_or(QString()) == id)
        m_preferences->remove(keys::kLastIncomingNotifCallId);
}

QCoro::Task<void> IncomingCallNotifications::cancelIncomingCall()
{
    const QString last = m_preferences->getString(keys::kLastIncomingNotifCallId).value_or(QString()).trimmed();
    // The recorded id leads to the exact notification; with none recorded, the one under
    // kDefaultId is cancelled instead.
    if (!last.isEmpty()) {
        co_await cancelForCall(last);
        co_return;
    }
    try {
        co_await ensureInitialized();
        co_await m_service->cancel(kDefaultId);
    } catch (const std::exception &e) {
        qCInfo(lcIncomingCall).noquote() << QStringLiteral("cancel default id: ") + errorText(e);
    }
}

void IncomingCallNotifications::handleNotificationResponse(const QString &payload, const QString &actionId)
{
    const QString id = payload.trimmed();
    if (id.isEmpty())
        return;
    qCInfo(lcIncomingCall).noquote() << QStringLiteral("notification action=") + actionId + QStringLiteral(" call=")
                                            + id;
    // A reject leaves nothing in the store, so later processing does not offer the call because of
    // it. Whoever is connected to rejectRequested has to carry it out.
    if (actionId == kRejectAction) {
        Q_EMIT rejectRequested(id);
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    storeAnswer(*m_preferences, id, actionId, now);
    // The answer is stored before the signal, since a directly connected slot runs at once and
    // must find it. In the background, or without a foreground test, the answer just waits in the
    // store.
    if (m_inForeground && m_inForeground())
        Q_EMIT processingRequested();
}

// Works in two steps: the call is ended on this device, then the portal is told. Both steps log
// their exceptions and do not rethrow them, so the caller cannot tell from the task whether the
// reject arrived.
QCoro::Task<void> rejectVoiceCallFromBackground(BackgroundRejectDeps deps, QString callId)
{
    const QString id = callId.trimmed();
    if (id.isEmpty() || !deps.preferences)
        co_return;
    try {
        // Ended on this device first: through the application's call state, or this entry's own
        // (empty) one over the shared store.
        if (deps.calls) {
            co_await deps.calls->handleVoiceCallEndedLocally(id);
        } else {
            VoiceCallActiveSession local(deps.preferences, nullptr);
            co_await local.handleVoiceCallEndedLocally(id);
        }
    } catch (const std::exception &e) {
        qCWarning(lcIncomingCall).noquote() << QStringLiteral("background reject failed: ") + errorText(e);
        // If the local step fails, the portal is not told either.
        co_return;
    }
    try {
        // Without the application's client, this entry's own over the shared session.
        std::shared_ptr<supabase::SupabaseClient> own;
        // A client is created just when none was given and there is a stored session to build it
        // on. own keeps it alive until the end of this block, past the reject request that needs
        // its token.
        if (!deps.client && deps.sessionStorage) {
            const config::AppConfig cfg = co_await config::AppConfig::load();
            own = co_await supabase::SupabaseClient::create(cfg.supabaseUrl(), cfg.supabaseAnonKey(),
                                                            supabase::ClientOptions{}, deps.sessionStorage);
            deps.client = own.get();
        }
        // The valid token of this client (refreshed first when stale): it may be one of its own.
        const QString token = co_await supabase::validAccessTokenOf(deps.client);
        // No request is sent without a token; the call stays ended on this device.
        if (token.isEmpty()) {
            qCWarning(lcIncomingCall).noquote() << QStringLiteral("background reject: no session");
            co_return;
        }
        // A base URL given in deps takes precedence over the one configured for this build.
        const VoiceCallsApiClient api(deps.portalBaseUrl.isEmpty() ? config::BrakmoorPortalConfig::baseUrl()
                                                                   : deps.portalBaseUrl);
        co_await api.rejectCall(token, id);
        qCInfo(lcIncomingCall).noquote() << QStringLiteral("background reject ok call=") + id;
    } catch (const std::exception &e) {
        qCWarning(lcIncomingCall).noquote() << QStringLiteral("background reject failed: ") + errorText(e);
    }
}

// The background counterpart of handleNotificationResponse. It has no signals to emit, so a reject
// is awaited here to its end, and a tap or accept stays in the store until something processes it.
QCoro::Task<void> notificationTapBackground(BackgroundRejectDeps deps, QString payload, QString actionId)
{
    const QString id = payload.trimmed();
    if (id.isEmpty() || !deps.preferences)
        co_return;
    qCInfo(lcIncomingCall).noquote() << QStringLiteral("notification action=") + actionId + QStringLiteral(" call=")
                                            + id;
    if (actionId == IncomingCallNotifications::kRejectAction) {
        // deps is moved away here and must not be used afterwards; the return keeps the storing
        // below out of this path.
        co_await rejectVoiceCallFromBackground(std::move(deps), id);
        co_return;
    }
    storeAnswer(*deps.preferences, id, actionId, QDateTime::currentMSecsSinceEpoch());
}

const state::Provider<std::shared_ptr<IncomingCallNotifications>> incomingCallNotificationsProvider{
    QStringLiteral("incomingCallNotificationsProvider"), [](state::Ref ref) {
        const std::shared_ptr<lifecycle::LifecycleService> lifecycle = ref.read(lifecycle::lifecycleServiceProvider);
        // The foreground test holds the lifecycle service weakly so as not to extend its life;
        // once the service is gone, the application counts as not in the foreground.
        std::weak_ptr<lifecycle::LifecycleService> weak = lifecycle;
        return std::make_shared<IncomingCallNotifications>(
            ref.read(notifications::localNotificationsProvider), ref.read(prefs::preferenceStoreProvider), [weak] {
                const auto l = weak.lock();
                return l && l->state() == lifecycle::LifecycleService::State::Resumed;
            });
    }};

} // namespace verta::voice_calls
