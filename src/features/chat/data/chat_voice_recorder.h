#pragma once

#include "platform/audio/audio_recorder.h"
#include "platform/speech/speech_recognizer.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace verta::chat {

// A finished voice recording: the file (AAC in MP4, ".m4a"), its reported length and the
// transcript heard while it ran.
struct ChatVoiceRecordingResult {
    QString file;
    qint64 durationMs = 0;
    QString transcript;
    QString mimeType = QStringLiteral("audio/mp4");
};

// Records one voice message at a time into "<temp>/chat_voice_<ms>.m4a" (AAC-LC, 128 kbit/s,
// 44.1 kHz, two channels) while the process-wide speech recogniser, where there is one, writes a
// live Russian transcript. Idle or recording: start() moves to recording, stop() back to idle and
// keeps the file, cancel() back to idle and deletes it; dispose() cancels, so a stopped recording
// that was never sent is deleted too (its path stays stored until the next start or cancel).
//
// Errors: start() raises StateError "mic_unavailable" when the microphone may not be used (no
// file is made) and passes the audio recorder's own failure (the recording flag stays false). A
// recogniser that fails to listen leaves the recording running without a transcript; a deletion
// that fails is logged on verta.chat_voice ("cancel delete: ..."). A capture that ended by itself before
// stop() (the microphone went away) gives no result; its file stays until cancel() or dispose().
//
// One per open channel screen, which owns it and disposes it when it goes. The audio recorder is
// owned; the recogniser is shared (each recorder has its own session of it).
class ChatVoiceRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString liveTranscript READ liveTranscript NOTIFY liveTranscriptChanged)
    Q_PROPERTY(bool recording READ isRecording NOTIFY recordingChanged)
public:
    using Clock = std::function<qint64()>; // milliseconds since the Unix epoch

    ChatVoiceRecorder(std::unique_ptr<audio::AudioRecorder> recorder,
                      std::shared_ptr<speech::SpeechRecognizer> recognizer, QString tempDir = {}, Clock clock = {},
                      QObject *parent = nullptr);
    ~ChatVoiceRecorder() override;

    static constexpr qint64 kMinDurationMs = 500;
    static constexpr qint64 kMaxDurationMs = 600000;

    QCoro::Task<bool> ensureReady();
    QCoro::Task<void> start();
    QCoro::Task<std::optional<ChatVoiceRecordingResult>> stop();
    QCoro::Task<void> cancel();
    QCoro::Task<void> dispose();

    // The live text when not blank, else the committed transcript (both trimmed).
    QString liveTranscript() const;
    QString committedTranscript() const { return m_committed; }
    bool isRecording() const { return m_recording; }
    bool speechReady() const { return m_speechReady; }
    std::optional<QString> filePath() const { return m_filePath; }

    // The recording settings of every voice message.
    static audio::RecordingSettings recordingSettings();

Q_SIGNALS:
    void liveTranscriptChanged();
    void recordingChanged();

private:
    void onResult(const speech::SpeechResult &result);
    void setRecording(bool recording);
    void clearTranscripts();
    QCoro::Task<void> stopListening();

    std::unique_ptr<audio::AudioRecorder> m_recorder;
    std::shared_ptr<speech::SpeechRecognizer> m_recognizer;
    std::shared_ptr<speech::SpeechSession> m_speech;
    QString m_tempDir;
    Clock m_clock;
    bool m_speechReady = false;
    bool m_recording = false;
    std::optional<qint64> m_beganAtMs;
    QString m_committed;
    QString m_live;
    std::optional<QString> m_filePath;
};

} // namespace verta::chat
