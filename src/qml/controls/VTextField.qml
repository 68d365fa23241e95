import QtQuick
import QtQuick.Templates as T
import Verta.Theme

// The kit's text field: a filled box with a floating label, the theme's border (thicker when
// focused), and an error line under it when `errorText` is set. `maxLength` with
// `showCounter` shows "n/max" under the field. Its implicit size comes from the box (56 high,
// wide enough for the label) and the line under it, so a layout gives it room without help.
Item {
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

    implicitWidth: input.implicitWidth
    implicitHeight: input.implicitHeight + (footer.visible ? 4 + footer.height : 0)
    activeFocusOnTab: false

    T.TextField {
        id: input
        objectName: "input"
        width: parent.width
        enabled: field.enabled
        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                labelText.implicitWidth + leftPadding + rightPadding,
                                contentWidth + leftPadding + rightPadding)
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                 contentHeight + topPadding + bottomPadding)
        topPadding: 24
        bottomPadding: 8
        leftPadding: 12
        rightPadding: 12
        color: Theme.textBody
        selectionColor: Theme.primary
        selectedTextColor: Theme.onPrimary
        selectByMouse: true
        font.pixelSize: Theme.bodyLargeSize
        verticalAlignment: TextInput.AlignBottom
        clip: true
        Accessible.name: field.label
        onAccepted: field.accepted()
        // A one-line field: line breaks that come in with a paste become spaces, nothing is lost.
        onTextChanged: {
            if (/[\r\n]/.test(text)) {
                const at = cursorPosition;
                text = text.replace(/\r\n|\r|\n/g, " ");
                cursorPosition = Math.min(at, text.length);
            }
        }

        Text {
            id: labelText
            objectName: "label"
            x: input.leftPadding
            width: input.width - input.leftPadding - input.rightPadding
            y: input.text.length > 0 || input.activeFocus ? 6 : (input.height - height) / 2
            text: field.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: field.hasError ? Theme.error : Theme.inputLabel
            font.pixelSize: input.text.length > 0 || input.activeFocus ? Theme.bodySmallSize : Theme.bodyLargeSize
        }

        background: Rectangle {
            implicitWidth: 200
            implicitHeight: 56
            radius: Theme.inputRadius
            color: Theme.inputFill
            opacity: input.enabled ? 1 : 0.6
            border.width: input.activeFocus ? Theme.inputFocusedBorderWidth : Theme.inputBorderWidth
            border.color: field.hasError ? Theme.error : input.activeFocus ? Theme.inputFocusedBorder : Theme.inputBorder
        }
    }

    Item {
        id: footer
        y: input.height + 4
        width: parent.width
        height: Math.max(errorLine.visible ? errorLine.implicitHeight : 0,
                         counter.visible ? counter.implicitHeight : 0)
        visible: field.hasError || field.showCounter

        Text {
            id: errorLine
            objectName: "error"
            anchors.left: parent.left
            anchors.right: counter.visible ? counter.left : parent.right
            anchors.leftMargin: 12
            anchors.rightMargin: 8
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
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: Theme.bodySmallSize
        }
    }
}
