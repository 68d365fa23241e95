/*
 * Reads and writes the dismissed call ids and the pending-call keys straight through the
 * preference store, with no copy in memory, so a lookup sees the latest stored list.
 */
#include "features/voice_calls/data/voice_call_prefs_helper.h"

#include "platform/prefs/preference_store.h"

namespace verta::voice_calls {

VoiceCallPrefs::VoiceCallPrefs(std::shared_ptr<prefs::PreferenceStore> store) : m_store(std::move(store)) {}

QStringList VoiceCallPrefs::dismissedIds() const
{
    return m_store->getStringList(keys::kDismissedIds).value_or(QStringList());
}

void VoiceCallPrefs::rememberDismissed(const QString &callId) const
{
    const QString id = callId.trimmed();
    if (id.isEmpty())
        return;
    QStringList ids = dismissedIds();
    if (ids.contains(id))
        return;
    ids.append(id);
    // With 40 ids stored, appending a 41st drops the first. The loop also cuts down a stored list
    // that was already longer than the limit.
    while (ids.size() > kMaxDismissed)
        ids.removeFirst();
    m_store->setStringList(keys::kDismissedIds, ids);
}

bool VoiceCallPrefs::isDismissed(const QString &callId) const
{
    const QString id = callId.trimmed();
    if (id.isEmpty())
        return true;
    return dismissedIds().contains(id);
}

void VoiceCallPrefs::clearPending() const
{
    m_store->remove(keys::kPendingCallId);
    m_store->remove(keys::kPendingAutoAccept);
    m_store->remove(keys::kPendingAutoAcceptAt);
    m_store->remove(keys::kPendingReject);
}

} // namespace verta::voice_calls
