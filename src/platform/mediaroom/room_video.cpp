/*
 * Captures from the default camera and passes its frames on. The capture session draws into a sink
 * owned by the same object, and each frame the sink receives is forwarded through frame(). The
 * session and sink last as long as the object, while the camera exists only between start() and
 * stop().
 */
#include "platform/mediaroom/room_video.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoSink>
#include <memory>

namespace verta::mediaroom {

namespace {

// The default video input through a capture session drawing into a sink of our own.
class CameraInput : public RoomVideoInput {
public:
    bool start() override
    {
        if (m_camera)
            return true;
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull())
            return false;
        m_camera = std::make_unique<QCamera>(device);
        m_session.setCamera(m_camera.get());
        m_session.setVideoSink(&m_sink);
        // The sink outlives stop(), so a restart meets the old connection; without
        // UniqueConnection each frame would then arrive twice.
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, this, &CameraInput::frame, Qt::UniqueConnection);
        m_camera->start();
        if (m_camera->error() != QCamera::NoError) {
            // Clears m_camera, so a later start() tries again instead of reporting success.
            stop();
            return false;
        }
        return true;
    }
    void stop() override
    {
        if (!m_camera)
            return;
        m_camera->stop();
        // Detached before the camera is destroyed, so the session lets go of it first.
        m_session.setCamera(nullptr);
        m_camera.reset();
    }

private:
    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    std::unique_ptr<QCamera> m_camera;
};

} // namespace

std::unique_ptr<RoomVideoInput> makeSystemCamera()
{
    return std::make_unique<CameraInput>();
}

} // namespace verta::mediaroom
