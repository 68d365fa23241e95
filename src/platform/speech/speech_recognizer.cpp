/*
 * Shares one speech engine between sessions by routing its callbacks through the recognizer.
 * initialize makes a session the current one, which receives status and errors; listen also makes
 * it the listener, which receives results. The recognizer refers to both weakly, and sessions
 * refer weakly to it. The platform recognizer uses an engine that reports speech as unavailable.
 */
#include "platform/speech/speech_recognizer.h"

#include "platform/errors/errors.h"

namespace verta::speech {

QCoro::Task<bool> UnavailableSpeechEngine::initialize(StatusCallback, ErrorCallback onError)
{
    if (onError)
        onError(QStringLiteral("speech_unavailable"));
    co_return false;
}

QCoro::Task<void> UnavailableSpeechEngine::listen(ListenOptions, ResultCallback)
{
    co_return;
}

QCoro::Task<void> UnavailableSpeechEngine::stop()
{
    co_return;
}

SpeechRecognizer::SpeechRecognizer(std::unique_ptr<SpeechEngine> engine) : m_engine(std::move(engine)) {}

std::shared_ptr<SpeechRecognizer> SpeechRecognizer::createPlatformRecognizer()
{
    return std::make_shared<SpeechRecognizer>(std::make_unique<UnavailableSpeechEngine>());
}

std::shared_ptr<SpeechSession> SpeechRecognizer::openSession()
{
    auto session = std::make_shared<SpeechSession>();
    // The recognizer must be owned by a shared_ptr; otherwise this stays empty, and the session's
    // initialize returns false while listen and stop do nothing.
    session->m_recognizer = weak_from_this();
    return session;
}

void SpeechRecognizer::routeStatus(const QString &status) const
{
    if (const auto s = m_current.lock(); s && s->m_onStatus)
        s->m_onStatus(status);
}

void SpeechRecognizer::routeError(const QString &error) const
{
    if (const auto s = m_current.lock(); s && s->m_onError)
        s->m_onError(error);
}

void SpeechRecognizer::routeResult(const SpeechResult &result) const
{
    if (const auto s = m_listener.lock(); s && s->m_onResult)
        s->m_onResult(result);
}

QCoro::Task<bool> SpeechSession::initialize(StatusCallback onStatus, ErrorCallback onError)
{
    // The strong references to the session and the recognizer are held across the co_await, so
    // neither goes away during the wait if the caller drops it.
    const auto self = shared_from_this();
    const auto recognizer = m_recognizer.lock();
    if (!recognizer)
        co_return false;
    m_onStatus = std::move(onStatus);
    m_onError = std::move(onError);
    recognizer->m_current = self;
    // A ready engine is not initialized again. Its callbacks still reach this session, because
    // they look up the current session at each call.
    if (recognizer->m_ready)
        co_return true;
    // The callbacks hold the recognizer weakly: it owns the engine, so a strong reference kept
    // there would be a cycle.
    const std::weak_ptr<SpeechRecognizer> weak = recognizer;
    auto init = recognizer->m_engine->initialize(
        [weak](const QString &status) {
            if (const auto r = weak.lock())
                r->routeStatus(status);
        },
        [weak](const QString &error) {
            if (const auto r = weak.lock())
                r->routeError(error);
        });
    const bool ready = co_await std::move(init);
    // A failed start leaves this false, so the next initialize asks the engine again.
    recognizer->m_ready = ready;
    co_return ready;
}

QCoro::Task<void> SpeechSession::listen(ListenOptions options, ResultCallback onResult)
{
    const auto self = shared_from_this();
    const auto recognizer = m_recognizer.lock();
    if (!recognizer)
        co_return;
    m_onResult = std::move(onResult);
    recognizer->m_current = self;
    recognizer->m_listener = self;
    const std::weak_ptr<SpeechRecognizer> weak = recognizer;
    auto listening = recognizer->m_engine->listen(std::move(options), [weak](const SpeechResult &result) {
        if (const auto r = weak.lock())
            r->routeResult(result);
    });
    co_await std::move(listening);
}

QCoro::Task<void> SpeechSession::stop()
{
    const auto self = shared_from_this();
    const auto recognizer = m_recognizer.lock();
    // If session A listens and then B does, B is the listener, and A's stop() returns here without
    // cutting B off.
    if (!recognizer || recognizer->m_listener.lock() != self)
        co_return;
    // Cleared before the engine is asked to stop, so results arriving from then on are dropped.
    recognizer->m_listener.reset();
    auto stopping = recognizer->m_engine->stop();
    co_await std::move(stopping);
}

bool SpeechSession::isListening() const
{
    const auto recognizer = m_recognizer.lock();
    return recognizer && recognizer->m_engine->isListening() && recognizer->m_listener.lock().get() == this;
}

const state::Provider<std::shared_ptr<SpeechRecognizer>> speechRecognizerProvider{
    QStringLiteral("speechRecognizerProvider"),
    [](state::Ref) { return SpeechRecognizer::createPlatformRecognizer(); }};

} // namespace verta::speech
