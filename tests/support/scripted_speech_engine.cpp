/*
 * Keeps the callbacks it is handed and calls them when a test reports something: statuses and
 * errors from the first successful initialize() on, results only between listen() and stop().
 */
#include "scripted_speech_engine.h"

#include "platform/errors/errors.h"

namespace verta::speech {

QCoro::Task<bool> ScriptedSpeechEngine::initialize(StatusCallback onStatus, ErrorCallback onError)
{
    ++initializeCalls;
    // A repeated call succeeds without taking its callbacks; the first pair stays in use.
    if (m_initialized)
        co_return true;
    if (!initializeSucceeds) {
        // Called but not stored, so a later initialize() can still succeed with callbacks of its
        // own.
        if (onError)
            onError(QStringLiteral("speech_unavailable"));
        co_return false;
    }
    m_onStatus = std::move(onStatus);
    m_onError = std::move(onError);
    m_initialized = true;
    co_return true;
}

QCoro::Task<void> ScriptedSpeechEngine::listen(ListenOptions options, ResultCallback onResult)
{
    // Noted before the throw, so failed attempts are listed too; an earlier listener then stays in
    // place.
    listenCalls.append(options);
    if (listenFails)
        throw StateError(QStringLiteral("speech_listen_failed"));
    m_onResult = std::move(onResult);
    m_listening = true;
    co_return;
}

QCoro::Task<void> ScriptedSpeechEngine::stop()
{
    m_listening = false;
    m_onResult = nullptr;
    co_return;
}

void ScriptedSpeechEngine::reportStatus(const QString &status) const
{
    if (m_onStatus)
        m_onStatus(status);
}

void ScriptedSpeechEngine::reportError(const QString &error) const
{
    if (m_onError)
        m_onError(error);
}

void ScriptedSpeechEngine::reportResult(const QString &words, bool isFinal) const
{
    if (m_listening && m_onResult)
        m_onResult(SpeechResult{words, isFinal});
}

} // namespace verta::speech
