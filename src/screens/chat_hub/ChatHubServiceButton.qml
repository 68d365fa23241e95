import QtQuick
import Verta.Controls
import Verta.VoiceCalls

// A service button of the hub: a filled round icon button with its tool tip; a `badge` of 1 or
// more puts the number, uncapped, on its corner.
VoiceIconButton {
    id: control

    property int badge: 0

    filled: true
    implicitWidth: 56
    implicitHeight: 56

    VBadge {
        objectName: control.objectName + "Badge"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: -4
        anchors.topMargin: -4
        count: control.badge
        maxCount: 2147483647
    }
}
