import QtQuick
import QtQuick.Templates as T
import Verta.Theme
import Verta.Controls

// A full-width button of the incoming-call page: an icon and a label on a coloured ground.
T.Button {
    id: control

    property string iconName
    property color iconColor: "white"
    property color fill: "#2e7d32"

    implicitWidth: Math.max(200, implicitContentWidth + 48)
    implicitHeight: 52
    font.pixelSize: Theme.labelSize + 1
    font.weight: Font.DemiBold

    background: Rectangle {
        radius: Theme.buttonRadius
        color: control.fill
        opacity: control.enabled ? (control.down ? 0.8 : 1) : 0.4
        border.width: control.visualFocus ? 2 : 0
        border.color: "white"
    }
    // The content sizes itself by its row, named for that.
    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: iconAndLabel.implicitWidth
        implicitHeight: iconAndLabel.implicitHeight
        Row {
            id: iconAndLabel
            anchors.centerIn: parent
            spacing: 10
            VIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 24
                name: control.iconName
                color: control.iconColor
            }
            Text {
                objectName: "label"
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                textFormat: Text.PlainText
                font: control.font
                color: "white"
            }
        }
    }
}
