#pragma once

#include "platform/state/provider_container.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace verta::speech {

// One recognised piece of speech: the words heard so far and whether the engine will change
// them no more.
struct SpeechResult {
    QString recognizedWords;
    bool finalResult = false;
};

// Speech recognition as the application uses it: one recogniser for the whole process, shared by
// the features that take dictation. initialize() installs the status and error callbacks (a later
// initialize() replaces them) and reports whether recognition can be used; listen() starts a
// session in a locale ("ru_RU") and delivers its results to the result callback; stop() ends it.
// Statuses are the words "listening", "notListening" and "done". Callbacks run on the thread of
// the event loop. A failure of initialize() counts as not available.
class SpeechRecognizer {
public:
    using StatusCallback = std::function<void(const QString &status)>;
    using ErrorCallback = std::function<void(const QString &message)>;
    using ResultCallback = std::function<void(const SpeechResult &result)>;

    virtual ~SpeechRecognizer() = default;

    virtual QCoro::Task<bool> initialize(StatusCallback onStatus, ErrorCallback onError) = 0;
    virtual QCoro::Task<void> listen(ResultCallback onResult, QString localeId) = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual bool isListening() const = 0;
};

// The recogniser of a desktop without a Russian recognition engine: never available, and a
// listen() that is asked anyway reports the error "speech_not_available".
class UnavailableSpeechRecognizer : public SpeechRecognizer {
public:
    QCoro::Task<bool> initialize(StatusCallback onStatus, ErrorCallback onError) override;
    QCoro::Task<void> listen(ResultCallback onResult, QString localeId) override;
    QCoro::Task<void> stop() override;
    bool isListening() const override { return false; }

private:
    ErrorCallback m_onError;
};

// A recogniser driven by its owner, for demonstrations and tests: availability is chosen up front;
// hear() delivers a result to the listening session, finish() ends the session as the engine does
// ("notListening", then "done"), fail() reports an error. Remembers the locale it was asked for.
class ScriptedSpeechRecognizer : public SpeechRecognizer {
public:
    explicit ScriptedSpeechRecognizer(bool available = true) : m_available(available) {}

    QCoro::Task<bool> initialize(StatusCallback onStatus, ErrorCallback onError) override;
    QCoro::Task<void> listen(ResultCallback onResult, QString localeId) override;
    QCoro::Task<void> stop() override;
    bool isListening() const override { return m_listening; }

    void setAvailable(bool available) { m_available = available; }
    // Delivers a result while listening; false (nothing delivered) otherwise.
    bool hear(const QString &words, bool final = true);
    void finish();
    void fail(const QString &message);

    QString lastLocale() const { return m_locale; }
    int initializeCount() const { return m_initializeCount; }
    int stopCount() const { return m_stopCount; }

private:
    bool m_available;
    bool m_listening = false;
    QString m_locale;
    int m_initializeCount = 0;
    int m_stopCount = 0;
    StatusCallback m_onStatus;
    ErrorCallback m_onError;
    ResultCallback m_onResult;
};

// The process's one recogniser: on this desktop build the unavailable one. Kept alive.
extern const state::Provider<std::shared_ptr<SpeechRecognizer>> speechRecognizerProvider;

} // namespace verta::speech
