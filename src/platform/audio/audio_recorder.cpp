/*
 * Records the default audio input into an AAC-in-MP4 file with Qt Multimedia, offering each step
 * as a coroutine. start() checks what the system can do, builds the capture objects on first use,
 * configures them and suspends until the recorder reports that it is recording; stop() suspends in
 * the same way until it reports that it has stopped. Both waits go through waitForState(), which
 * is bounded in time. The requested path stays in m_path from start() until stop() or cancel()
 * clears it. The factory at the end hands out a new recorder for each create().
 */
#include "platform/audio/audio_recorder.h"

#include "platform/errors/errors.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>
#include <QCoro/QCoroSignal>
#include <chrono>

namespace verta::audio {

using namespace std::chrono_literals;

namespace {

// Waits until the recorder reaches `wanted`, an error was reported (`failure` set), or 5 seconds.
QCoro::Task<void> waitForState(QMediaRecorder *recorder, QMediaRecorder::RecorderState wanted, const QString *failure)
{
    // One deadline covers the whole wait, however many state changes come in between: a change
    // after 2 s leaves 3 s for the next one.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // A state change may lead to some other state than the wanted one, so the condition is tested
    // again after each wake-up. It is also tested before the first wait, because the recorder may
    // already be there and would then send no signal.
    while (recorder->recorderState() != wanted && !(failure && !failure->isEmpty())) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms)
            co_return;
        auto changed = qCoro(recorder, &QMediaRecorder::recorderStateChanged, left);
        // The awaited result is empty when the time ran out. The caller is not told which way the
        // wait ended and has to look at recorderState() itself, as start() does.
        if (!(co_await std::move(changed)))
            co_return;
    }
}

} // namespace

QtAudioRecorder::QtAudioRecorder(QObject *parent) : QObject(parent) {}

QtAudioRecorder::~QtAudioRecorder()
{
    // Null when start() never got as far as ensureSession().
    if (m_recorder)
        m_recorder->stop();
}

// Runs once, from start(), after its checks have passed, so a refused start creates no capture
// objects. The session is a member and the other two are children of this object; members are
// destroyed before QObject deletes the children, so the session goes first.
void QtAudioRecorder::ensureSession()
{
    if (m_session)
        return;
    m_session = std::make_unique<QMediaCaptureSession>();
    m_input = new QAudioInput(QMediaDevices::defaultAudioInput(), this);
    m_recorder = new QMediaRecorder(this);
    m_session->setAudioInput(m_input);
    m_session->setRecorder(m_recorder);
}

QCoro::Task<PermissionStatus> QtAudioRecorder::requestMicrophonePermission()
{
    co_return PermissionStatus::Granted;
}

QCoro::Task<bool> QtAudioRecorder::hasPermission()
{
    co_return !QMediaDevices::audioInputs().isEmpty();
}

QCoro::Task<void> QtAudioRecorder::start(RecordingSettings settings, QString path)
{
    // The checks come before any member is touched: a start refused here leaves m_path and the
    // recorder as they were.
    if (settings.autoGain || settings.echoCancel || settings.noiseSuppress)
        throw StateError(QStringLiteral("audio_record_failed: audio processing is not available"));
    if (QMediaDevices::audioInputs().isEmpty())
        throw StateError(QStringLiteral("audio_record_failed: no audio input"));
    // The media backend encodes AAC in MP4 only with its encoders installed (on Linux the
    // GStreamer MP4 muxer and an AAC encoder).
    if (!QMediaFormat(QMediaFormat::MPEG4)
             .supportedAudioCodecs(QMediaFormat::Encode)
             .contains(QMediaFormat::AudioCodec::AAC))
        throw StateError(QStringLiteral("audio_record_failed: AAC in MP4 cannot be encoded here"));
    ensureSession();
    // The session is reused between recordings, so the default input is looked up again each time;
    // it may have changed since the last one.
    m_input->setDevice(QMediaDevices::defaultAudioInput());
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    m_recorder->setMediaFormat(format);
    m_recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    m_recorder->setAudioBitRate(settings.bitRate);
    m_recorder->setAudioSampleRate(settings.sampleRate);
    m_recorder->setAudioChannelCount(settings.channels);
    m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
    m_path = path;

    QString failure;
    // Connected before record(), so that an error raised during that call is caught too. The
    // handler writes to a local of this coroutine and has to be disconnected before the coroutine
    // ends. An empty text is replaced because an empty `failure` means that no error came.
    QMetaObject::Connection onError = connect(m_recorder, &QMediaRecorder::errorOccurred, this,
                                              [&failure](QMediaRecorder::Error, const QString &text) {
                                                  failure = text.isEmpty() ? QStringLiteral("recorder error") : text;
                                              });
    m_recorder->record();
    auto started = waitForState(m_recorder, QMediaRecorder::RecordingState, &failure);
    co_await std::move(started);
    disconnect(onError);
    // Two ways to fail: an error was reported, whatever the state, or the wait ran out without
    // one, which gives the "did not start" text.
    if (!failure.isEmpty() || m_recorder->recorderState() != QMediaRecorder::RecordingState) {
        m_recorder->stop();
        m_path.clear();
        throw StateError(QStringLiteral("audio_record_failed: ")
                         + (failure.isEmpty() ? QStringLiteral("the recording did not start") : failure));
    }
}

QCoro::Task<std::optional<QString>> QtAudioRecorder::stop()
{
    if (!m_recorder || m_recorder->recorderState() == QMediaRecorder::StoppedState) {
        co_return std::nullopt;
    }
    m_recorder->stop();
    // Without a failure string, only the stopped state or the time limit ends this wait.
    auto stopped = waitForState(m_recorder, QMediaRecorder::StoppedState, nullptr);
    co_await std::move(stopped);
    // The recorder may settle on another location than the one asked for, for example with a file
    // extension added, so its own answer comes first and m_path is the fallback.
    const QString actual = m_recorder->actualLocation().toLocalFile();
    const QString path = actual.isEmpty() ? m_path : actual;
    m_path.clear();
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

QCoro::Task<void> QtAudioRecorder::cancel()
{
    // Unlike stop(), this does not wait for the stopped state.
    if (m_recorder)
        m_recorder->stop();
    m_path.clear();
    co_return;
}

bool QtAudioRecorder::isRecording() const
{
    return m_recorder && m_recorder->recorderState() == QMediaRecorder::RecordingState;
}

namespace {
class QtAudioRecorderFactory final : public AudioRecorderFactory {
public:
    // The recorder gets no QObject parent, so the returned pointer is its only owner.
    std::unique_ptr<AudioRecorder> create() override { return std::make_unique<QtAudioRecorder>(); }
};
} // namespace

const state::Provider<std::shared_ptr<AudioRecorderFactory>> audioRecorderFactoryProvider{
    QStringLiteral("audioRecorderFactoryProvider"),
    [](state::Ref) -> std::shared_ptr<AudioRecorderFactory> { return std::make_shared<QtAudioRecorderFactory>(); },
    state::Lifetime::KeepAlive};

} // namespace verta::audio
