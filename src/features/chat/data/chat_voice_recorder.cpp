/*
 * Captures a voice message to a temporary .m4a file while a speech session, when there is one,
 * builds a transcript beside it. A recording begins with start() and ends either in stop(), which
 * hands back the path, duration and transcript, or in cancel(), which deletes the file. Speech is
 * optional: if it is missing or fails to initialize, the audio is still recorded and the
 * transcript stays empty. The recording flag, file path and start time are shared by these calls
 * and carried across their suspension points, so the order in which they are set matters.
 */
#include "features/chat/data/chat_voice_recorder.h"

#include "features/chat/chat_logging.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <algorithm>

namespace verta::chat {

// An empty `tempDir` falls back to the system temporary directory and an empty `clock` to wall
// time in milliseconds. Without a recognizer no session is opened, and every later speech step is
// skipped.
ChatVoiceRecorder::ChatVoiceRecorder(std::unique_ptr<audio::AudioRecorder> recorder,
                                     std::shared_ptr<speech::SpeechRecognizer> recognizer, QString tempDir, Clock clock,
                                     QObject *parent)
    : QObject(parent), m_recorder(std::move(recorder)), m_recognizer(std::move(recognizer)),
      m_tempDir(tempDir.isEmpty() ? QDir::tempPath() : std::move(tempDir)),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
    if (m_recognizer)
        m_speech = m_recognizer->openSession();
}

ChatVoiceRecorder::~ChatVoiceRecorder() = default;

audio::RecordingSettings ChatVoiceRecorder::recordingSettings()
{
    return audio::RecordingSettings{.bitRate = 128000,
                                    .sampleRate = 44100,
                                    .channels = 2,
                                    .autoGain = false,
                                    .echoCancel = false,
                                    .noiseSuppress = false};
}

// True only when there is a recorder and it has permission. The outcome of speech initialization
// does not affect the answer; after a failure it is tried again at the next start().
QCoro::Task<bool> ChatVoiceRecorder::ensureReady()
{
    if (!m_recorder)
        co_return false;
    if (m_recorder->microphonePermission() != audio::PermissionStatus::Granted) {
        auto asking = m_recorder->requestMicrophonePermission();
        if (co_await std::move(asking) != audio::PermissionStatus::Granted)
            co_return false;
    }
    if (!m_speechReady && m_speech) {
        auto init = m_speech->initialize(
            [](const QString &) {},
            [](const QString &error) { qCWarning(lcChatVoice).noquote() << QStringLiteral("speech: ") + error; });
        m_speechReady = co_await std::move(init);
    }
    auto may = m_recorder->hasPermission();
    co_return co_await std::move(may);
}

QCoro::Task<void> ChatVoiceRecorder::start()
{
    if (m_recording)
        co_return;
    auto ready = ensureReady();
    if (!co_await std::move(ready))
        throw StateError(QStringLiteral("mic_unavailable"));
    const QString path =
        m_tempDir + QStringLiteral("/chat_voice_") + QString::number(m_clock()) + QStringLiteral(".m4a");
    // Stored before the recorder starts, so that if starting throws, cancel() can still find and
    // delete a partly written file.
    m_filePath = path;
    clearTranscripts();
    m_beganAtMs = m_clock();
    auto starting = m_recorder->start(recordingSettings(), path);
    co_await std::move(starting);
    // Set only once the recorder has started: an exception above leaves the flag false.
    setRecording(true);

    if (m_speechReady && m_speech && !m_speech->isListening()) {
        speech::ListenOptions options;
        options.localeId = QStringLiteral("ru_RU");
        options.mode = speech::ListenMode::Dictation;
        options.partialResults = true;
        options.onDevice = false;
        options.cancelOnError = false;
        const QPointer<ChatVoiceRecorder> self(this);
        const auto session = m_speech;
        // start() does not wait for listening. A failure here is only logged and the audio
        // recording goes on.
        async::fireAndForget(
            [session, options, self]() {
                // Results may arrive after this object is destroyed; the guarded pointer is then
                // null and they are dropped.
                return session->listen(options, [self](const speech::SpeechResult &r) {
                    if (self)
                        self->onResult(r);
                });
            },
            [](std::exception_ptr e) {
                qCWarning(lcChatVoice).noquote() << QStringLiteral("listen: ") + errorText(e);
            });
    }
}

void ChatVoiceRecorder::onResult(const speech::SpeechResult &result)
{
    const QString words = result.words.trimmed();
    if (words.isEmpty())
        return;
    // A partial result is shown but not committed, so the next one replaces it. With "a b"
    // committed, a partial "c" shows "a b c"; a final "c d" then commits "a b c d".
    const QString joined = (m_committed + QLatin1Char(' ') + words).trimmed();
    if (result.isFinal)
        m_committed = joined;
    m_live = joined;
    Q_EMIT liveTranscriptChanged();
}

QString ChatVoiceRecorder::liveTranscript() const
{
    const QString live = m_live.trimmed();
    return live.isEmpty() ? m_committed.trimmed() : live;
}

QCoro::Task<void> ChatVoiceRecorder::stopListening()
{
    if (m_speech && m_speech->isListening()) {
        auto stopping = m_speech->stop();
        co_await std::move(stopping);
    }
}

QCoro::Task<std::optional<ChatVoiceRecordingResult>> ChatVoiceRecorder::stop()
{
    if (!m_recording)
        co_return std::nullopt;
    // Cleared before the first suspension, so a second stop() meanwhile returns nothing.
    setRecording(false);
    // A capture that ended before it was asked to (the microphone went away meanwhile) wrote no
    // finished file: there is nothing usable to send.
    const bool capturing = m_recorder->isRecording();
    auto stopping = m_recorder->stop();
    const std::optional<QString> reported = co_await std::move(stopping);
    auto listening = stopListening();
    co_await std::move(listening);
    // Tested only after both the recorder and the speech session have been stopped, so neither is
    // left running on this path.
    if (!capturing) {
        qCInfo(lcChatVoice).noquote() << QStringLiteral("the capture ended before it was stopped");
        co_return std::nullopt;
    }

    const qint64 duration =
        m_beganAtMs ? std::clamp(m_clock() - *m_beganAtMs, kMinDurationMs, kMaxDurationMs) : qint64(0);
    // The path the recorder reports wins over the one requested in start().
    const QString path = reported && !reported->isEmpty() ? *reported : m_filePath.value_or(QString());
    if (path.isEmpty() || !QFile::exists(path))
        co_return std::nullopt;
    co_return ChatVoiceRecordingResult{path, duration, liveTranscript(), QStringLiteral("audio/mp4")};
}

QCoro::Task<void> ChatVoiceRecorder::cancel()
{
    if (m_recording) {
        setRecording(false);
        auto cancelling = m_recorder->cancel();
        co_await std::move(cancelling);
    }
    auto listening = stopListening();
    co_await std::move(listening);
    // Runs even when nothing is being recorded: after a stop(), which keeps the path, cancel()
    // deletes that finished file if it still exists.
    if (m_filePath && QFile::exists(*m_filePath)) {
        QFile file(*m_filePath);
        if (!file.remove())
            qCWarning(lcChatVoice).noquote() << QStringLiteral("cancel delete: ") + file.errorString();
    }
    clearTranscripts();
    m_beganAtMs.reset();
    m_filePath.reset();
}

QCoro::Task<void> ChatVoiceRecorder::dispose()
{
    auto cancelling = cancel();
    co_await std::move(cancelling);
    // With the recorder gone, a later start() throws "mic_unavailable".
    m_recorder.reset();
}

void ChatVoiceRecorder::setRecording(bool recording)
{
    if (m_recording == recording)
        return;
    m_recording = recording;
    Q_EMIT recordingChanged();
}

void ChatVoiceRecorder::clearTranscripts()
{
    const bool changed = !m_committed.isEmpty() || !m_live.isEmpty();
    m_committed.clear();
    m_live.clear();
    if (changed)
        Q_EMIT liveTranscriptChanged();
}

} // namespace verta::chat
