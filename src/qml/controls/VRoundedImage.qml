import QtQuick
import Qt5Compat.GraphicalEffects as Effects

// A picture with the rounded corners (`radius`) of the placeholder it replaces: an Image (the
// properties below are its own) whose loaded picture, while the radius is above 0, is drawn
// through a mask of a rounded rectangle over the part it is painted in, so what lies behind
// shows in its corners.
Item {
    id: root

    property real radius: 0
    property alias source: picture.source
    property alias fillMode: picture.fillMode
    property alias asynchronous: picture.asynchronous
    property alias cache: picture.cache
    property alias sourceSize: picture.sourceSize
    property alias status: picture.status
    property alias paintedWidth: picture.paintedWidth
    property alias paintedHeight: picture.paintedHeight
    readonly property bool rounded: root.radius > 0 && picture.status === Image.Ready
    // The loaded picture's width over its height; 0 until it has loaded.
    readonly property real pictureAspect: picture.status === Image.Ready && picture.implicitHeight > 0
                                          ? picture.implicitWidth / picture.implicitHeight : 0

    Image {
        id: picture
        anchors.fill: parent
        smooth: root.smooth
        visible: !root.rounded
    }

    // The rounded rectangle lies over the part the picture is painted in (all of it when cropped
    // or stretched, the middle when fitted).
    Item {
        id: mask
        anchors.fill: parent
        visible: false
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width, picture.paintedWidth)
            height: Math.min(parent.height, picture.paintedHeight)
            radius: root.radius
            antialiasing: true
        }
    }

    Effects.OpacityMask {
        anchors.fill: parent
        source: picture
        maskSource: mask
        visible: root.rounded
    }
}
