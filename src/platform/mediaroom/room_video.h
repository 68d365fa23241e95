#pragma once

#include <QObject>
#include <QVideoFrame>
#include <memory>

namespace verta::mediaroom {

// The pictures a room sends: frames of one camera, delivered by frame() while started. start()
// answers false when there is nothing to capture from (no camera, or it cannot be opened); the
// room then leaves the camera off. Lives on the room's thread.
class RoomVideoInput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool start() = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void frame(const QVideoFrame &frame);
};

// The default camera of this machine (Qt Multimedia).
std::unique_ptr<RoomVideoInput> makeSystemCamera();

} // namespace verta::mediaroom
