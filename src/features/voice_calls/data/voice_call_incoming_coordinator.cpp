/*
 * Holds the lock for the incoming call being presented; the call id and its start time are set and
 * reset together, and both queries drop a lapsed lock before answering.
 */
#include "features/voice_calls/data/voice_call_incoming_coordinator.h"

namespace verta::voice_calls {

void VoiceCallIncomingCoordinator::expireStaleLock()
{
    // Strictly greater: a lock aged exactly 45000 ms still holds, one aged 45001 ms lapses.
    if (m_callId && m_since && m_since->msecsTo(m_clock()) > kLapseMs) {
        m_callId.reset();
        m_since.reset();
    }
}

bool VoiceCallIncomingCoordinator::isPresenting()
{
    expireStaleLock();
    return m_callId.has_value();
}

std::optional<QString> VoiceCallIncomingCoordinator::presentingCallId()
{
    expireStaleLock();
    return m_callId;
}

void VoiceCallIncomingCoordinator::markPresenting(const QString &callId)
{
    m_callId = callId;
    m_since = m_clock();
}

void VoiceCallIncomingCoordinator::clearPresenting(const QString &callId)
{
    if (m_callId == callId) {
        m_callId.reset();
        m_since.reset();
    }
}

void VoiceCallIncomingCoordinator::forceClear()
{
    m_callId.reset();
    m_since.reset();
}

} // namespace verta::voice_calls
