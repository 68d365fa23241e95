import QtQuick
import QtQuick.Templates as T
import Verta.Theme

// A form row of the composer: its title and a switch at the end; the whole row toggles.
T.Switch {
    id: control

    implicitWidth: 320
    implicitHeight: 44
    leftPadding: 0
    rightPadding: 4
    focusPolicy: Qt.StrongFocus
    Accessible.name: control.text

    indicator: Rectangle {
        x: control.width - width - control.rightPadding
        y: (control.height - height) / 2
        implicitWidth: 48
        implicitHeight: 26
        radius: 13
        color: control.checked ? Theme.primary : "transparent"
        border.width: 2
        border.color: control.checked ? Theme.primary : Theme.outline
        opacity: control.enabled ? 1 : 0.5

        Rectangle {
            x: control.checked ? parent.width - width - 4 : 4
            anchors.verticalCenter: parent.verticalCenter
            width: control.checked ? 18 : 14
            height: width
            radius: width / 2
            color: control.checked ? Theme.onPrimary : Theme.outline
        }
    }
    contentItem: Text {
        rightPadding: 60
        text: control.text
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        color: control.enabled ? Theme.textBody : Theme.textMuted
        font.pixelSize: Theme.bodyLargeSize
    }
    background: Rectangle {
        color: control.down || control.visualFocus ? Theme.pressedOverlay : "transparent"
        radius: 4
    }
}
