import QtQuick
import QtQuick.Shapes
import Verta.Theme
import Verta.Controls

// A participant's picture in a circle of `diameter`, loaded through the network image cache; the
// name's initial while there is none, while it loads and when it fails. The corners outside the
// circle are painted in `backdrop`, the colour the picture lies on.
Item {
    id: avatar

    property url source
    property string initial: "?"
    // An icon of the set shown instead of the initial.
    property string iconName: ""
    property real diameter: 44
    property color backdrop: Theme.pageBackground
    readonly property int imageStatus: image.status

    implicitWidth: diameter
    implicitHeight: diameter

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: width / 2
        color: String(avatar.source) === "" ? Theme.chipSelected : Theme.cardBorder
        visible: image.failed || image.loading
        VIcon {
            anchors.centerIn: parent
            visible: avatar.iconName !== ""
            name: avatar.iconName
            color: Theme.textMuted
            size: avatar.diameter * 0.6
        }
        Text {
            anchors.centerIn: parent
            visible: avatar.iconName === ""
            text: avatar.initial
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: avatar.diameter * 0.45
        }
    }

    VNetworkImage {
        id: image
        objectName: "participantImage"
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
