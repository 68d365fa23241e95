#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace verta::voice_calls {

// The presentation lock: one incoming call is presented at a time. A lock older than 45 seconds
// lapses at the next look. Times come from the owner's clock and are compared as instants.
class VoiceCallIncomingCoordinator {
public:
    static constexpr qint64 kLapseMs = 45'000;
    explicit VoiceCallIncomingCoordinator(std::function<QDateTime()> clock) : m_clock(std::move(clock)) {}

    bool isPresenting();
    std::optional<QString> presentingCallId();
    void markPresenting(const QString &callId);
    void clearPresenting(const QString &callId); // only when it holds that call
    void forceClear();

private:
    void expireStaleLock();
    std::function<QDateTime()> m_clock;
    std::optional<QString> m_callId;
    std::optional<QDateTime> m_since;
};

} // namespace verta::voice_calls
