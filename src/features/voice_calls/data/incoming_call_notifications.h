#pragma once

#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace verta::notifications {
class LocalNotifications;
}
namespace verta::prefs {
class PreferenceStore;
}
namespace verta::supabase {
class SupabaseClient;
class SessionStorage;
} // namespace verta::supabase

namespace verta::voice_calls {

// The local notification that stands for a ringing call, and the member's answer to it. One
// notification at a time ("last_incoming_call_notif_call_id" names its call); its id is fixed per
// call and the same in every process (77001..77900). Its actions are "accept_call" and
// "reject_call"; the payload is the call id. Showing waits for the service's initialisation and
// lets a failure reach the caller after the call has been stored as pending
// ("pending_voice_call_id"); cancelling logs failures ("[incoming_call] cancel notification: ...",
// "[incoming_call] cancel default id: ..."). An answer with a blank payload is ignored; a reject
// is handed to rejectRequested() at once; a tap or an accept is stored in the preference store
// (an accept with its time) and, while the application is in front (`inForeground`),
// processingRequested() asks the incoming-call pipeline to take it. Nothing is ever accepted here.
// Owns nothing but the notification service's connections; the service and the store are shared.
class IncomingCallNotifications : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstId = 77001;
    static constexpr int kIdRange = 900;
    static constexpr int kDefaultId = 77000; // cancelled when no call is remembered
    static const QString kAcceptAction;      // "accept_call"
    static const QString kRejectAction;      // "reject_call"

    IncomingCallNotifications(std::shared_ptr<notifications::LocalNotifications> service,
                              std::shared_ptr<prefs::PreferenceStore> preferences,
                              std::function<bool()> inForeground = {}, QObject *parent = nullptr);

    // 77001 plus |h(call id)| mod 900, with a hash of the id's UTF-16 text that does not depend
    // on the process.
    static int notificationIdFor(const QString &callId);
    static bool isIncomingCallId(int id) { return id >= kDefaultId && id < kFirstId + kIdRange; }

    QCoro::Task<void> ensureInitialized();
    QCoro::Task<void> showIncomingCall(QString callId, std::optional<QString> title = std::nullopt,
                                       std::optional<QString> body = std::nullopt);
    QCoro::Task<void> cancelForCall(QString callId);
    QCoro::Task<void> cancelIncomingCall();

    // A tap (no action id) or an action on one of the notifications.
    void handleNotificationResponse(const QString &payload, const QString &actionId);

Q_SIGNALS:
    // The member rejected the call from its notification.
    void rejectRequested(const QString &callId);
    // A tap or an accept was stored while the application is in front.
    void processingRequested();

private:
    std::shared_ptr<notifications::LocalNotifications> m_service;
    std::shared_ptr<prefs::PreferenceStore> m_preferences;
    std::function<bool()> m_inForeground;
    bool m_initialized = false;
};

class VoiceCallActiveSession;

// What the reject from a notification needs: the shared preference store, the back-end client
// (none: this process's, initialised from the build's configuration and `sessionStorage` when it
// is not yet), the portal's base URL of the calls API and, in the running application, its own
// call state (none: an empty one of this entry's over the shared store).
struct BackgroundRejectDeps {
    std::shared_ptr<prefs::PreferenceStore> preferences;
    QPointer<supabase::SupabaseClient> client;
    std::shared_ptr<supabase::SessionStorage> sessionStorage; // where this entry finds the sign-in
    QString portalBaseUrl;
    std::shared_ptr<VoiceCallActiveSession> calls;
};

// Rejects a call from its notification without any screen: the call is ended on this device
// first (dismissed, pending keys cleared; through the application's call state when it runs, so
// that its presentation lock, alert and notification follow), then rejected through the calls API with the stored
// sign-in. Logs "[incoming_call] background reject: no session", "... ok call=<id>" or
// "... failed: <error>"; never fails.
QCoro::Task<void> rejectVoiceCallFromBackground(BackgroundRejectDeps deps, QString callId);

// The entry the notification facility runs when the application does not: a reject is carried
// out at once, a tap or an accept only stored for the next launch. Shares only the preference
// store with the application.
QCoro::Task<void> notificationTapBackground(BackgroundRejectDeps deps, QString payload, QString actionId);

// The process's incoming-call notifications over the process's notification service.
extern const state::Provider<std::shared_ptr<IncomingCallNotifications>> incomingCallNotificationsProvider;

} // namespace verta::voice_calls
