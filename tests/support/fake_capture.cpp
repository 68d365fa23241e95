/*
 * Imitates a capture device by writing real files, with the state of a recording kept in the
 * FakeCapture that made the recorder. start() writes the beginning of a file and makes its path
 * current; stop() completes the file and hands the path back, while cancel() only forgets it. All
 * recorders of one FakeCapture share its single current path.
 */
#include "fake_capture.h"

#include "platform/errors/errors.h"

#include <QFile>

namespace verta::testing {

// Holds a bare pointer, so the FakeCapture must outlive its recorders.
class FakeCaptureRecorder final : public audio::AudioRecorder {
public:
    explicit FakeCaptureRecorder(FakeCapture *device) : m_device(device) {}

    audio::PermissionStatus microphonePermission() const override { return m_device->permission; }
    QCoro::Task<audio::PermissionStatus> requestMicrophonePermission() override { co_return m_device->permission; }
    QCoro::Task<bool> hasPermission() override { co_return m_device->microphone; }
    QCoro::Task<void> start(audio::RecordingSettings, QString path) override
    {
        if (m_device->failStart || !m_device->microphone)
            throw StateError(QStringLiteral("audio_record_failed: no audio input"));
        QFile file(path);
        // The explicit length 12 keeps the leading zero bytes, and the split literal stops the hex
        // escape from taking the f of ftyp as a digit. With the filler the file begins at 2060
        // bytes.
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray("\0\0\0\x1c"
                                  "ftypM4A ",
                                  12)
                       + QByteArray(2048, '\x11'));
        m_device->paths.append(path);
        m_device->m_current = path;
        m_device->m_unplugged = false;
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        // Copied before the clearing below. A normal stop brings the file to 3084 bytes; an
        // unplugged one leaves it at 2060 and yields no path.
        const QString path = m_device->m_current;
        const bool unplugged = m_device->m_unplugged;
        m_device->m_current.clear();
        if (path.isEmpty() || unplugged)
            co_return std::nullopt;
        QFile file(path);
        if (file.open(QIODevice::Append))
            file.write(QByteArray(1024, '\x22')); // the finished file
        co_return path;
    }
    QCoro::Task<void> cancel() override
    {
        m_device->m_current.clear();
        co_return;
    }
    bool isRecording() const override { return m_device->capturing(); }

private:
    FakeCapture *m_device;
};

std::unique_ptr<audio::AudioRecorder> FakeCapture::create()
{
    return std::make_unique<FakeCaptureRecorder>(this);
}

} // namespace verta::testing
