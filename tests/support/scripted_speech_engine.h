#pragma once

#include "platform/speech/speech_recognizer.h"

#include <QList>
#include <QString>

namespace verta::speech {

// An engine whose behaviour a test scripts: the outcome of initialisation, and the statuses,
// errors and results it reports while listening.
class ScriptedSpeechEngine final : public SpeechEngine {
public:
    QCoro::Task<bool> initialize(StatusCallback onStatus, ErrorCallback onError) override;
    bool isListening() const override { return m_listening; }
    QCoro::Task<void> listen(ListenOptions options, ResultCallback onResult) override;
    QCoro::Task<void> stop() override;

    bool initializeSucceeds = true;
    bool listenFails = false; // listen() throws
    int initializeCalls = 0;
    QList<ListenOptions> listenCalls;

    void reportStatus(const QString &status) const;
    void reportError(const QString &error) const;
    // Delivers a result to the current listener (ignored while not listening).
    void reportResult(const QString &words, bool isFinal) const;

private:
    StatusCallback m_onStatus;
    ErrorCallback m_onError;
    ResultCallback m_onResult;
    bool m_initialized = false;
    bool m_listening = false;
};

} // namespace verta::speech
