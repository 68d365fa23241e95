import QtQuick
import QtQuick.Templates as T
import Verta.Theme

// A filter or choice chip; `checkable` chips toggle `checked` and show a check mark when checked.
// `iconName` puts an icon of the set before the label (in place of the check mark when checked).
T.AbstractButton {
    id: control

    property string iconName: ""

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    spacing: 6
    checkable: true

    contentItem: Row {
        spacing: control.spacing
        VIcon {
            visible: control.checked || control.iconName !== ""
            name: control.checked ? "check" : control.iconName
            size: 18
            color: control.checked ? Theme.chipCheckmark : Theme.primary
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "label"
            text: control.text
            textFormat: Text.PlainText
            color: control.checked ? Theme.chipSecondaryLabel : Theme.chipLabel
            font.pixelSize: Theme.bodyMediumSize
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    background: Rectangle {
        implicitHeight: 32
        radius: Theme.buttonRadius
        color: control.checked ? Theme.chipSelected : "transparent"
        border.width: 1
        border.color: Theme.chipBorder
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.pressedOverlay
            visible: control.down
        }
    }
}
