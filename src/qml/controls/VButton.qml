import QtQuick
import QtQuick.Templates as T
import Verta.Theme

// The kit's push button. `variant`: "filled" (the theme's button colours; a disabled filled button
// keeps its full background), "outlined" (border and label in the outline colours) or "text".
T.Button {
    id: control

    property string variant: "filled"
    readonly property bool isFilled: variant === "filled"
    readonly property bool isOutlined: variant === "outlined"
    property color labelColor: !enabled ? Theme.buttonDisabledForeground
                                        : isFilled ? Theme.buttonForeground
                                        : isOutlined ? Theme.outlinedButtonForeground
                                        : Theme.textButtonForeground

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    leftPadding: variant === "text" ? 12 : 24
    rightPadding: leftPadding
    topPadding: 10
    bottomPadding: 10
    font.pixelSize: Theme.labelSize
    font.weight: Font.DemiBold

    contentItem: Text {
        objectName: "label"
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.labelColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        objectName: "background"
        implicitWidth: 64
        implicitHeight: 44
        radius: Theme.buttonRadius
        color: control.isFilled ? (control.down ? Theme.buttonPressedBackground : Theme.buttonBackground)
                                : "transparent"
        border.width: control.isOutlined ? Theme.outlinedBorderWidth : 0
        border.color: Theme.outlinedButtonBorder

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.pressedOverlay
            visible: control.enabled && (control.down || control.visualFocus)
        }
    }
}
