import QtQuick
import QtQuick.Templates as T
import Verta.Theme

// The kit's check box: the box before the text.
T.CheckBox {
    id: control

    implicitWidth: implicitIndicatorWidth + spacing + implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(implicitIndicatorHeight, implicitContentHeight) + topPadding + bottomPadding
    padding: 6
    spacing: 10
    font.pixelSize: Theme.bodyMediumSize

    indicator: Rectangle {
        objectName: "box"
        x: control.leftPadding
        y: (control.height - height) / 2
        implicitWidth: 20
        implicitHeight: 20
        radius: 3
        color: control.checked ? Theme.primary : "transparent"
        border.width: 2
        // Unchecked, the box is drawn in the muted on-surface colour (Material's on-surface variant
        // role for it): the scheme's outline sinks into a black surface.
        border.color: control.checked ? Theme.primary : Theme.textMuted
        opacity: control.enabled ? 1 : 0.5

        VIcon {
            anchors.centerIn: parent
            visible: control.checked
            name: "check"
            size: 16
            color: Theme.onPrimary
        }
    }

    contentItem: Text {
        objectName: "label"
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.enabled ? Theme.textBody : Theme.textMuted
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
}
