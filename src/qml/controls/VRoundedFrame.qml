import QtQuick
import Qt5Compat.GraphicalEffects as Effects

// A frame with rounded corners (`radius`) that its content keeps too: the frame and everything in
// it (a video, a picture) are drawn as one layer through a mask of a rounded rectangle, so what
// lies behind shows in the corners. `color` fills the frame under the content.
Item {
    id: frame

    property real radius: 0
    property alias color: inner.color
    default property alias content: inner.data

    Rectangle {
        id: inner
        anchors.fill: parent
        color: "transparent"
        layer.enabled: frame.radius > 0
        layer.effect: Effects.OpacityMask {
            maskSource: mask // qmllint disable unqualified
        }
    }

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: frame.radius
        antialiasing: true
        visible: false
    }
}
