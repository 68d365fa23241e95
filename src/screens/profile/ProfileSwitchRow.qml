import QtQuick
import QtQuick.Templates as T
import Verta.Theme

// A row with a title, an optional subtitle and a switch at its end; the whole row toggles
// `checked` on a press or Space, and emits toggled().
T.Switch {
    id: control

    property string subtitle

    implicitWidth: 320
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 4
    rightPadding: 4
    topPadding: 8
    bottomPadding: 8
    focusPolicy: Qt.StrongFocus
    Accessible.name: control.text

    indicator: Rectangle {
        objectName: "switchTrack"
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
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }

    contentItem: Column {
        rightPadding: 60
        spacing: 2
        Text {
            objectName: "switchTitle"
            width: control.availableWidth - 60
            text: control.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: control.enabled ? Theme.textBody : Theme.textMuted
            font.pixelSize: Theme.bodyLargeSize
        }
        Text {
            objectName: "switchSubtitle"
            width: control.availableWidth - 60
            visible: control.subtitle !== ""
            text: control.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.pixelSize: Theme.bodySmallSize
        }
    }

    background: Rectangle {
        color: control.down || control.visualFocus ? Theme.pressedOverlay : "transparent"
        radius: 4
    }
}
