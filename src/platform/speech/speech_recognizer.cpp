#include "platform/speech/speech_recognizer.h"

namespace verta::speech {

QCoro::Task<bool> UnavailableSpeechRecognizer::initialize(StatusCallback, ErrorCallback onError)
{
    m_onError = std::move(onError);
    co_return false;
}

QCoro::Task<void> UnavailableSpeechRecognizer::listen(ResultCallback, QString)
{
    if (m_onError)
        m_onError(QStringLiteral("speech_not_available"));
    co_return;
}

QCoro::Task<void> UnavailableSpeechRecognizer::stop()
{
    co_return;
}

QCoro::Task<bool> ScriptedSpeechRecognizer::initialize(StatusCallback onStatus, ErrorCallback onError)
{
    ++m_initializeCount;
    m_onStatus = std::move(onStatus);
    m_onError = std::move(onError);
    co_return m_available;
}

QCoro::Task<void> ScriptedSpeechRecognizer::listen(ResultCallback onResult, QString localeId)
{
    m_onResult = std::move(onResult);
    m_locale = std::move(localeId);
    m_listening = true;
    if (m_onStatus)
        m_onStatus(QStringLiteral("listening"));
    co_return;
}

QCoro::Task<void> ScriptedSpeechRecognizer::stop()
{
    ++m_stopCount;
    if (m_listening) {
        m_listening = false;
        if (m_onStatus)
            m_onStatus(QStringLiteral("notListening"));
    }
    co_return;
}

bool ScriptedSpeechRecognizer::hear(const QString &words, bool final)
{
    if (!m_listening || !m_onResult)
        return false;
    const ResultCallback deliver = m_onResult;
    deliver(SpeechResult{words, final});
    return true;
}

void ScriptedSpeechRecognizer::finish()
{
    m_listening = false;
    const StatusCallback status = m_onStatus;
    if (status) {
        status(QStringLiteral("notListening"));
        status(QStringLiteral("done"));
    }
}

void ScriptedSpeechRecognizer::fail(const QString &message)
{
    const ErrorCallback error = m_onError;
    if (error)
        error(message);
}

const state::Provider<std::shared_ptr<SpeechRecognizer>> speechRecognizerProvider{
    QStringLiteral("speechRecognizerProvider"),
    [](state::Ref) -> std::shared_ptr<SpeechRecognizer> { return std::make_shared<UnavailableSpeechRecognizer>(); },
    state::Lifetime::KeepAlive};

} // namespace verta::speech
