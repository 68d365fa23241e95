#pragma once

#include "platform/state/provider_container.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;

namespace verta::audio {

enum class PermissionStatus { Granted, Denied, Undetermined };

// How a recording is encoded: AAC-LC in an MP4 container at these rates. The desktop capture
// applies no gain control, echo cancellation or noise suppression of its own; the flags say so
// and a recorder that cannot honour a `true` refuses to start.
struct RecordingSettings {
    int bitRate = 128000;
    int sampleRate = 44100;
    int channels = 2;
    bool autoGain = false;
    bool echoCancel = false;
    bool noiseSuppress = false;
};

// The platform's microphone recorder: the microphone permission, whether recording is possible
// now, and one recording at a time into a file. Owned by its user (one per voice recorder).
// Errors: start() raises StateError "audio_record_failed: <reason>" and records nothing.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;

    virtual PermissionStatus microphonePermission() const = 0;
    virtual QCoro::Task<PermissionStatus> requestMicrophonePermission() = 0;
    // Whether a recording could start now (a microphone is there and may be used).
    virtual QCoro::Task<bool> hasPermission() = 0;
    virtual QCoro::Task<void> start(RecordingSettings settings, QString path) = 0;
    // Ends the recording; the path of the file written, or none.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Ends the recording and forgets its path (the file is left to the caller).
    virtual QCoro::Task<void> cancel() = 0;
    virtual bool isRecording() const = 0;
};

// The recorder on Qt Multimedia: the default audio input into a QMediaRecorder. Desktop systems
// ask no runtime permission, so the permission is granted; recording is possible when the system
// has an audio input.
class QtAudioRecorder final : public QObject, public AudioRecorder {
    Q_OBJECT
public:
    explicit QtAudioRecorder(QObject *parent = nullptr);
    ~QtAudioRecorder() override;

    PermissionStatus microphonePermission() const override { return PermissionStatus::Granted; }
    QCoro::Task<PermissionStatus> requestMicrophonePermission() override;
    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<void> start(RecordingSettings settings, QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;
    QCoro::Task<void> cancel() override;
    bool isRecording() const override;

private:
    void ensureSession();

    std::unique_ptr<QMediaCaptureSession> m_session;
    QAudioInput *m_input = nullptr;
    QMediaRecorder *m_recorder = nullptr;
    QString m_path;
};

// Makes the recorder of each voice recorder: one per user, owned by it.
class AudioRecorderFactory {
public:
    virtual ~AudioRecorderFactory() = default;
    virtual std::unique_ptr<AudioRecorder> create() = 0;
};

// The recorders of the application: the desktop's capture (QtAudioRecorder). Tests override it
// with a fake capture.
extern const state::Provider<std::shared_ptr<AudioRecorderFactory>> audioRecorderFactoryProvider;

} // namespace verta::audio
