/*
 * Connects rooms to the system's sound devices through Qt Multimedia. Captured microphone data
 * goes out through frame() as it becomes readable, and received PCM is written to a separate sink
 * for each participant, opened at the first piece and kept until release(). RoomDevices::system()
 * bundles both with the camera maker and the presence checks.
 */
#include "platform/mediaroom/room_audio.h"

#include "platform/mediaroom/room_video.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QAudioSource>
#include <QCameraDevice>
#include <QIODevice>
#include <QMediaDevices>
#include <map>

namespace verta::mediaroom {

namespace {

QAudioFormat pcmFormat(int sampleRate, int channels)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// The default audio input, read in push mode.
class MicrophoneInput : public RoomAudioInput {
public:
    bool start() override
    {
        if (m_source)
            return true;
        // Looked up at each fresh start, so a changed default input is picked up after stop() and
        // start().
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return false;
        m_source = std::make_unique<QAudioSource>(device, pcmFormat(kSampleRate, 1));
        QIODevice *io = m_source->start();
        if (!io) {
            // A set m_source means "started", so it is cleared here; otherwise the next start()
            // would return true without capturing.
            m_source.reset();
            return false;
        }
        // The device belongs to the source, so resetting m_source in stop() also ends this
        // connection and the use of the captured pointer.
        QObject::connect(io, &QIODevice::readyRead, this, [this, io] { Q_EMIT frame(io->readAll()); });
        return true;
    }
    void stop() override { m_source.reset(); }

private:
    std::unique_ptr<QAudioSource> m_source;
};

// One audio sink per remote participant on the default output device.
class SpeakerOutput : public RoomAudioOutput {
public:
    void play(const QString &identity, const QByteArray &pcm, int sampleRate, int channels) override
    {
        auto found = m_sinks.find(identity);
        if (found == m_sinks.end()) {
            const QAudioDevice device = QMediaDevices::defaultAudioOutput();
            // Nothing is stored here, so the next piece looks for an output again.
            if (device.isNull())
                return;
            Sink sink;
            sink.sink = std::make_unique<QAudioSink>(device, pcmFormat(sampleRate, channels));
            sink.io = sink.sink->start();
            found = m_sinks.emplace(identity, std::move(sink)).first;
        }
        // Null when the sink did not start; the entry stays, and this participant's sound is
        // dropped until release().
        if (found->second.io)
            found->second.io->write(pcm);
    }
    void release(const QString &identity) override { m_sinks.erase(identity); }

private:
    struct Sink {
        std::unique_ptr<QAudioSink> sink;
        QIODevice *io = nullptr;
    };
    std::map<QString, Sink> m_sinks;
};

} // namespace

RoomDevices RoomDevices::system()
{
    // The makers build a new input or camera per call, while the one speaker object is shared by
    // all copies of this RoomDevices.
    return {[] { return std::make_unique<MicrophoneInput>(); }, std::make_shared<SpeakerOutput>(), &makeSystemCamera,
            [] { return !QMediaDevices::audioInputs().isEmpty(); },
            [] { return !QMediaDevices::videoInputs().isEmpty(); }};
}

} // namespace verta::mediaroom
