import QtQuick
import QtQuick.Shapes
import Verta.Theme
import Verta.Controls

// A member's picture in a circle of `diameter`, loaded through the network image cache; a person
// mark while there is none or it fails. The corners outside the circle are painted in `backdrop`,
// the colour the avatar lies on.
Item {
    id: avatar

    property url source
    property real diameter: 96
    property color backdrop: Theme.pageBackground
    readonly property int imageStatus: image.status

    implicitWidth: diameter
    implicitHeight: diameter

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: width / 2
        color: Theme.cardBackground
        visible: image.failed || image.loading
        VIcon {
            anchors.centerIn: parent
            visible: image.failed
            name: "person"
            color: Theme.textMuted
            size: avatar.diameter * 0.55
        }
    }

    VNetworkImage {
        id: image
        objectName: "avatarImage"
        anchors.fill: parent
        source: avatar.source
        visible: !image.failed && !image.loading
    }

    Shape {
        anchors.fill: parent
        visible: image.visible
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            fillRule: ShapePath.OddEvenFill
            fillColor: avatar.backdrop
            strokeColor: "transparent"
            startX: 0
            startY: 0
            PathLine { x: avatar.width; y: 0 }
            PathLine { x: avatar.width; y: avatar.height }
            PathLine { x: 0; y: avatar.height }
            PathLine { x: 0; y: 0 }
            PathMove { x: avatar.width / 2; y: 0 }
            PathArc { x: avatar.width / 2; y: avatar.height; radiusX: avatar.width / 2; radiusY: avatar.height / 2 }
            PathArc { x: avatar.width / 2; y: 0; radiusX: avatar.width / 2; radiusY: avatar.height / 2 }
        }
    }
}
