import QtQuick
import QtQuick.Templates as T
import Verta

// The kit's text field: a filled box with a floating label, the theme's border (thicker when
// focused), and an error line under it when `errorText` is set. `maxLength` with
// `showCounter` shows "n/max" under the field.
Column {
    id: field

    property alias text: input.text
    property string label
    property string errorText
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property alias maximumLength: input.maximumLength
    property bool showCounter: false
    property alias input: input
    readonly property bool hasError: errorText.length > 0

    signal accepted()

    spacing: 4

    T.TextField {
        id: input
        objectName: "input"
        width: parent.width
        enabled: field.enabled
        topPadding: 24
        bottomPadding: 8
        leftPadding: 12
        rightPadding: 12
        color: Theme.textBody
        selectionColor: Theme.primary
        selectedTextColor: Theme.onPrimary
        font.pixelSize: Theme.bodyLargeSize
        verticalAlignment: TextInput.AlignBottom
        Accessible.name: field.label
        onAccepted: field.accepted()

        Text {
            objectName: "label"
            x: input.leftPadding
            y: input.text.length > 0 || input.activeFocus ? 6 : (input.height - height) / 2
            text: field.label
            textFormat: Text.PlainText
            color: field.hasError ? Theme.error : Theme.inputLabel
            font.pixelSize: input.text.length > 0 || input.activeFocus ? Theme.bodySmallSize : Theme.bodyLargeSize
        }

        background: Rectangle {
            implicitHeight: 56
            radius: Theme.inputRadius
            color: Theme.inputFill
            opacity: input.enabled ? 1 : 0.6
            border.width: input.activeFocus ? Theme.inputFocusedBorderWidth : Theme.inputBorderWidth
            border.color: field.hasError ? Theme.error : input.activeFocus ? Theme.inputFocusedBorder : Theme.inputBorder
        }
    }

    Item {
        width: parent.width
        height: Math.max(errorLine.implicitHeight, counter.implicitHeight)
        visible: field.hasError || field.showCounter

        Text {
            id: errorLine
            objectName: "error"
            anchors.left: parent.left
            anchors.right: counter.left
            anchors.leftMargin: 12
            visible: field.hasError
            text: field.errorText
            textFormat: Text.PlainText
            color: Theme.error
            font.pixelSize: Theme.bodySmallSize
            wrapMode: Text.Wrap
        }
        Text {
            id: counter
            objectName: "counter"
            anchors.right: parent.right
            anchors.rightMargin: 12
            visible: field.showCounter
            text: input.length + "/" + input.maximumLength
            color: Theme.textMuted
            font.pixelSize: Theme.bodySmallSize
        }
    }
}
