import QtQuick
import QtQuick.Templates as T
import Verta.Theme
import Verta.Controls

// An extended floating action button: an icon and a label on the primary colour.
T.Button {
    id: control

    property string iconName
    property color iconColor: Theme.onPrimary

    implicitWidth: Math.max(120, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 52
    leftPadding: 18
    rightPadding: 22
    hoverEnabled: true
    Accessible.name: control.text

    // The content refers to its parts by id, so it is made at once rather than deferred.
    contentItem: content

    Item {
        id: content
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 10
            VIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 22
                name: control.iconName
                color: control.iconColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                textFormat: Text.PlainText
                color: Theme.onPrimary
                font.pixelSize: Theme.labelSize
                font.weight: Font.DemiBold
            }
        }
    }

    background: Rectangle {
        radius: 16
        color: Theme.primary
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.pressedOverlay
            visible: control.down || control.hovered
        }
    }
}
