import QtQuick
import QtQuick.Templates as T
import Verta.Theme

// The kit's push button. `variant`: "filled" (the theme's button colours; a disabled filled button
// keeps its full background), "outlined" (border and label in the outline colours), "tonal" (a
// tint of the primary colour under a label in the on-surface colour) or "text".
T.Button {
    id: control

    property string variant: "filled"
    // An icon of the set before the label, in the label's colour.
    property string iconName: ""
    // The label's name, for a screen whose tests read it.
    property string labelObjectName: "label"
    readonly property bool isFilled: variant === "filled"
    readonly property bool isOutlined: variant === "outlined"
    readonly property bool isTonal: variant === "tonal"
    property color labelColor: !enabled ? Theme.buttonDisabledForeground
                                        : isFilled ? Theme.buttonForeground
                                        : isOutlined ? Theme.outlinedButtonForeground
                                        : isTonal ? Theme.onSurface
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

    // The content refers to its parts by id, so it is made at once rather than deferred: it is
    // declared as a child and named as the content item.
    contentItem: content

    Item {
        id: content
        implicitWidth: (buttonIcon.visible ? buttonIcon.width + (label.visible ? 8 : 0) : 0)
                       + (label.visible ? label.implicitWidth : 0)
        implicitHeight: Math.max(buttonIcon.visible ? buttonIcon.height : 0, label.implicitHeight)

        Row {
            anchors.centerIn: parent
            width: Math.min(parent.width, parent.implicitWidth)
            spacing: 8
            VIcon {
                id: buttonIcon
                objectName: "icon"
                visible: control.iconName !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: control.iconName
                size: 18
                color: control.labelColor
            }
            Text {
                id: label
                objectName: control.labelObjectName
                visible: control.text !== "" || !buttonIcon.visible
                width: parent.width - (buttonIcon.visible ? buttonIcon.width + parent.spacing : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                textFormat: Text.PlainText
                font: control.font
                color: control.labelColor
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }
    }

    background: Rectangle {
        objectName: "background"
        implicitWidth: 64
        implicitHeight: 44
        radius: Theme.buttonRadius
        color: control.isFilled ? (control.down ? Theme.buttonPressedBackground : Theme.buttonBackground)
             : control.isTonal ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b,
                                         control.enabled ? (control.down ? 0.30 : 0.18) : 0.08)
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
