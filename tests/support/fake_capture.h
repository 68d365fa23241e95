#pragma once

#include "platform/audio/audio_recorder.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace verta::testing {

// A microphone for tests: each recorder it makes writes a few bytes where it is told to record,
// as a capture device would, and keeps the paths it was given. `microphone` false: no device
// (the recorder may not record); `failStart`: the device refuses to start; unplug() makes the
// running capture end by itself, as when the device goes away mid-recording (its unfinished
// file stays on disk).
class FakeCapture final : public audio::AudioRecorderFactory {
public:
    bool microphone = true;
    audio::PermissionStatus permission = audio::PermissionStatus::Granted;
    bool failStart = false;
    QStringList paths; // every path a recording was started at, in order

    std::unique_ptr<audio::AudioRecorder> create() override;
    void unplug() { m_unplugged = true; }
    bool capturing() const { return !m_current.isEmpty() && !m_unplugged; }

private:
    friend class FakeCaptureRecorder;
    QString m_current;
    bool m_unplugged = false;
};

} // namespace verta::testing
