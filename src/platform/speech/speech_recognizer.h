#pragma once

#include "platform/state/provider_container.h"

#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <vector>

namespace verta::speech {

// One recognition result: the words heard so far in this utterance, and whether they are final.
struct SpeechResult {
    QString words;
    bool isFinal = false;
};

enum class ListenMode { Dictation, Confirmation, Search };

struct ListenOptions {
    QString localeId = QStringLiteral("ru_RU");
    ListenMode mode = ListenMode::Dictation;
    bool partialResults = true;
    bool onDevice = false; // recognition limited to the device
    bool cancelOnError = false;
};

using StatusCallback = std::function<void(const QString &status)>;
using ErrorCallback = std::function<void(const QString &error)>;
using ResultCallback = std::function<void(const SpeechResult &result)>;

// The platform's speech recognition engine. Like the engines it stands for, it takes its status
// and error callbacks once, at its first successful initialisation.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    // True when the engine is ready; false (after reporting an error) when there is none.
    virtual QCoro::Task<bool> initialize(StatusCallback onStatus, ErrorCallback onError) = 0;
    virtual bool isListening() const = 0;
    virtual QCoro::Task<void> listen(ListenOptions options, ResultCallback onResult) = 0;
    virtual QCoro::Task<void> stop() = 0;
};

// No speech engine is packaged for this platform: initialisation reports "speech_unavailable"
// through the error callback and answers false; listening does nothing.
class UnavailableSpeechEngine final : public SpeechEngine {
public:
    QCoro::Task<bool> initialize(StatusCallback onStatus, ErrorCallback onError) override;
    bool isListening() const override { return false; }
    QCoro::Task<void> listen(ListenOptions options, ResultCallback onResult) override;
    QCoro::Task<void> stop() override;
};

class SpeechRecognizer;

// One user of the process-wide recogniser (the voice recorder of a channel screen, the news
// composer's dictation). Its callbacks receive what the engine reports while this user is the
// recogniser's current one: the one that last initialised or started listening. Made by
// SpeechRecognizer::openSession(); it may outlive the recogniser (then it does nothing).
class SpeechSession : public std::enable_shared_from_this<SpeechSession> {
public:
    // Initialises the engine once for the whole process (again after a failure) and makes this
    // session current for status and error reports. True when the engine is ready.
    QCoro::Task<bool> initialize(StatusCallback onStatus, ErrorCallback onError);
    // Starts listening for this session; a session listening before it stops hearing results.
    QCoro::Task<void> listen(ListenOptions options, ResultCallback onResult);
    // Stops the engine when this session is the one listening; else does nothing.
    QCoro::Task<void> stop();
    // Whether the engine is listening for this session.
    bool isListening() const;

private:
    friend class SpeechRecognizer;
    std::weak_ptr<SpeechRecognizer> m_recognizer;
    StatusCallback m_onStatus;
    ErrorCallback m_onError;
    ResultCallback m_onResult;
};

// The process-wide speech recogniser: one engine, shared by every session, with its reports
// routed to the session that is current. Made once by the composition root and handed to its
// users through the state container.
class SpeechRecognizer : public std::enable_shared_from_this<SpeechRecognizer> {
public:
    explicit SpeechRecognizer(std::unique_ptr<SpeechEngine> engine);
    // The recogniser of this platform (no engine here: UnavailableSpeechEngine).
    static std::shared_ptr<SpeechRecognizer> createPlatformRecognizer();

    std::shared_ptr<SpeechSession> openSession();
    SpeechEngine &engine() const { return *m_engine; }
    bool isReady() const { return m_ready; }

private:
    friend class SpeechSession;
    void routeStatus(const QString &status) const;
    void routeError(const QString &error) const;
    void routeResult(const SpeechResult &result) const;

    std::unique_ptr<SpeechEngine> m_engine;
    bool m_ready = false;
    std::weak_ptr<SpeechSession> m_current;  // receives status and error reports
    std::weak_ptr<SpeechSession> m_listener; // receives results
};

// The process's one recogniser (SpeechRecognizer::createPlatformRecognizer), kept for the life of
// the container; tests override it with one over a ScriptedSpeechEngine.
extern const state::Provider<std::shared_ptr<SpeechRecognizer>> speechRecognizerProvider;

} // namespace verta::speech
