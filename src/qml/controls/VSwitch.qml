import QtQuick
import QtQuick.Templates as T
import Verta.Theme

// The kit's switch: the text, then the track with its knob at the end of the row; on in the
// primary colour.
T.Switch {
    id: control

    implicitWidth: implicitContentWidth + spacing + implicitIndicatorWidth + leftPadding + rightPadding
    implicitHeight: Math.max(implicitIndicatorHeight, implicitContentHeight) + topPadding + bottomPadding
    padding: 6
    spacing: 12
    font.pixelSize: Theme.bodyLargeSize

    indicator: Rectangle {
        objectName: "track"
        x: control.width - width - control.rightPadding
        y: (control.height - height) / 2
        implicitWidth: 52
        implicitHeight: 32
        radius: height / 2
        color: control.checked ? Theme.primary : "transparent"
        border.width: 2
        border.color: control.checked ? Theme.primary : Theme.outline
        opacity: control.enabled ? 1 : 0.38

        Rectangle {
            readonly property real size: control.checked || control.down ? 24 : 16
            x: control.checked ? parent.width - width - 4 : 4 + (24 - size) / 2
            anchors.verticalCenter: parent.verticalCenter
            width: size
            height: size
            radius: size / 2
            color: control.checked ? Theme.onPrimary : Theme.outline
            Behavior on x { NumberAnimation { duration: 120 } }
        }
    }

    contentItem: Text {
        objectName: "label"
        rightPadding: control.indicator.width + control.spacing
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.enabled ? Theme.textBody : Theme.textMuted
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
}
