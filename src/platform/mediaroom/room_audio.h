#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace verta::mediaroom {

// The sound a room sends: 16-bit mono PCM at 48 kHz, delivered by frame() in pieces of any
// length while started. start() answers false when there is nothing to capture from (no
// microphone). Lives on the room's thread.
class RoomAudioInput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static constexpr int kSampleRate = 48000;
    virtual bool start() = 0;
    virtual void stop() = 0;
    // Whether the sound is a microphone's, to be cleaned (echo cancellation, noise suppression,
    // gain control) before it is sent; a generated sound is sent as it is.
    virtual bool wantsVoiceProcessing() const { return true; }

Q_SIGNALS:
    void frame(const QByteArray &pcm);
};

// Where a room plays what it receives: interleaved 16-bit PCM of one remote participant.
// play() is called on the room's thread; release() when that participant's sound ends.
class RoomAudioOutput {
public:
    virtual ~RoomAudioOutput() = default;
    virtual void play(const QString &identity, const QByteArray &pcm, int sampleRate, int channels) = 0;
    virtual void release(const QString &identity) = 0;
};

class RoomVideoInput;

// The devices of rooms: the default microphone, speaker and camera (Qt Multimedia) unless a
// caller (a test, a benchmark) brings its own. A missing maker means no such device; present()
// says whether a call may use the microphone and the camera now (the system's: an input exists;
// unset: when the maker is there).
struct RoomDevices {
    std::function<std::unique_ptr<RoomAudioInput>()> makeInput;
    std::shared_ptr<RoomAudioOutput> output;
    std::function<std::unique_ptr<RoomVideoInput>()> makeCamera;
    std::function<bool()> microphonePresent;
    std::function<bool()> cameraPresent;

    static RoomDevices system();
};

} // namespace verta::mediaroom
