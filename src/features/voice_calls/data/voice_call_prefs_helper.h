#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace verta::prefs {
class PreferenceStore;
}

namespace verta::voice_calls {

// The call keys of the preference store (no version suffix).
namespace keys {
inline const QString kDismissedIds = QStringLiteral("voice_call_dismissed_ids");
inline const QString kPendingCallId = QStringLiteral("pending_voice_call_id");
inline const QString kPendingAutoAccept = QStringLiteral("pending_voice_call_auto_accept");
inline const QString kPendingAutoAcceptAt = QStringLiteral("pending_voice_call_auto_accept_at");
inline const QString kPendingReject = QStringLiteral("pending_voice_call_reject");
inline const QString kLastIncomingNotifCallId = QStringLiteral("last_incoming_call_notif_call_id");
} // namespace keys

// The calls dismissed on this device and the pending-call keys, in the preference store. The
// dismissed list holds at most 40 ids, oldest first. Each change reads, changes and writes the
// store without yielding, so concurrent dismissals never lose an id. Store failures on write
// (AppException) reach the caller.
class VoiceCallPrefs {
public:
    static constexpr int kMaxDismissed = 40;

    explicit VoiceCallPrefs(std::shared_ptr<prefs::PreferenceStore> store);

    // Appends the trimmed id unless it is blank or stored already (it then keeps its place),
    // dropping the oldest beyond 40.
    void rememberDismissed(const QString &callId) const;
    // A blank id counts as dismissed.
    bool isDismissed(const QString &callId) const;
    QStringList dismissedIds() const;
    // Removes the four pending keys, whatever call they name.
    void clearPending() const;

    const std::shared_ptr<prefs::PreferenceStore> &store() const { return m_store; }

private:
    std::shared_ptr<prefs::PreferenceStore> m_store;
};

} // namespace verta::voice_calls
