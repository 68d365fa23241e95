#pragma once

#include "features/voice_calls/data/voice_call_prefs_helper.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>

namespace verta::voice_calls {

class VoiceCallBackend;

// The device's call state: the call the member is in (not persisted) and the calls dismissed on
// this device with the pending-call keys (in the preference store). One per process, made by the
// composition root and shared through voiceCallActiveSessionProvider.
//
// enter() makes a call the active one, asks the incoming-call parts to forget their alert and
// release their presentation lock (entered()), rejects (rejectCallById) and dismisses every other
// ringing call of the member (the busy rule) and asks the hub counters to refresh
// (hubRefreshRequested()). leave() clears the active call when it is that one. rejectCallById()
// is the one rejection of a call on this device: the calls API is told (a failure is logged as
// "[incoming_call] reject failed: ..."), the call ends locally and the hub counters refresh;
// without a sign-in it does nothing. dismissVoiceCallLocally() remembers the id
// and clears the pending keys; the alert, the presentation lock and the incoming-call
// notification follow its dismissed() signal. Blank ids do nothing anywhere. A failure of the
// ringing-calls query is logged ("[voice_call] spurious ringing cleanup: ..."), never raised.
class VoiceCallActiveSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString activeCallId READ activeCallId NOTIFY activeCallIdChanged)
    Q_PROPERTY(bool inCall READ isInCall NOTIFY activeCallIdChanged)
public:
    VoiceCallActiveSession(std::shared_ptr<prefs::PreferenceStore> store, std::shared_ptr<VoiceCallBackend> backend,
                           QObject *parent = nullptr);
    ~VoiceCallActiveSession() override;

    QString activeCallId() const { return m_activeCallId; }
    bool isInCall() const { return !m_activeCallId.trimmed().isEmpty(); }

    QCoro::Task<void> enter(QString callId);
    QCoro::Task<void> leave(QString callId);

    // The local end of a call: leave it, then dismiss it. Logs "[voice_call] ended locally call=".
    QCoro::Task<void> handleVoiceCallEndedLocally(QString callId);
    QCoro::Task<void> dismissVoiceCallLocally(QString callId);
    QCoro::Task<void> rejectCallById(QString callId);
    bool isVoiceCallDismissedLocally(const QString &callId) const { return m_prefs.isDismissed(callId); }

    const VoiceCallPrefs &prefs() const { return m_prefs; }
    VoiceCallBackend *backend() const { return m_backend.get(); }

Q_SIGNALS:
    void activeCallIdChanged();
    // A call began on this device: the alert forgets its last rung call, the presentation lock is
    // released, the incoming-call notification is cancelled.
    void entered(const QString &callId);
    // A call was dismissed on this device (new or not): the same parts forget that call.
    void dismissed(const QString &callId);
    // The hub counters should read again.
    void hubRefreshRequested();

private:
    QCoro::Task<void> endSpuriousRinging(QString activeId);

    VoiceCallPrefs m_prefs;
    std::shared_ptr<VoiceCallBackend> m_backend;
    QString m_activeCallId;
};

// The process's call state. The application's composition builds it over the installation's
// preference store and the hosted back end's client; tests override it.
extern const state::Provider<std::shared_ptr<VoiceCallActiveSession>> voiceCallActiveSessionProvider;

// The clean-up request that precedes every look at ringing calls: with a signed-in member and a
// token, cleanupStaleCalls on a client of the portal's base URL. Never fails, logs nothing.
QCoro::Task<void> syncVoiceCallsWithServer(VoiceCallBackend &backend, QString portalBaseUrl);

} // namespace verta::voice_calls
