import QtQuick
import Qt5Compat.GraphicalEffects as Effects
import Verta.Theme
import Verta.Controls

// A member's picture in a circle of `diameter`, loaded through the network image cache; a person
// mark while there is none or it fails.
Item {
    id: avatar

    property url source
    property real diameter: 96
    readonly property int imageStatus: image.status

    implicitWidth: diameter
    implicitHeight: diameter

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: width / 2
        color: Theme.cardBackground
        visible: image.failed || image.loading
        Text {
            anchors.centerIn: parent
            visible: image.failed
            text: "\u263A"
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: avatar.diameter * 0.45
        }
    }

    VNetworkImage {
        id: image
        objectName: "avatarImage"
        anchors.fill: parent
        source: avatar.source
        visible: !image.failed && !image.loading
        layer.enabled: true
        layer.effect: Effects.OpacityMask {
            maskSource: Rectangle {
                width: avatar.diameter
                height: avatar.diameter
                radius: avatar.diameter / 2
            }
        }
    }
}
