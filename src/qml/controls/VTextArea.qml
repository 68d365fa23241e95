import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Verta.Theme

// The kit's multi-line text field: the text field's box and floating label around a text area
// that grows with its lines between `minLines` and `maxLines` and scrolls beyond. Return breaks
// the line; with `submitOnReturn`, Return (or Enter) emits submitted() and Shift+Return breaks it.
Item {
    id: field

    property alias text: area.text
    property string label
    property int minLines: 1
    property int maxLines: 4
    property alias input: area
    property bool submitOnReturn: false

    signal submitted()

    readonly property real lineHeight: fontMetrics.lineSpacing
    readonly property real boxPadding: area.topPadding + area.bottomPadding

    implicitWidth: 200
    implicitHeight: Math.max(56, Math.min(Math.max(area.contentHeight, lineHeight * minLines),
                                          lineHeight * maxLines) + boxPadding)
    activeFocusOnTab: false

    FontMetrics {
        id: fontMetrics
        font: area.font
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.inputRadius
        color: Theme.inputFill
        opacity: field.enabled ? 1 : 0.6
        border.width: area.activeFocus ? Theme.inputFocusedBorderWidth : Theme.inputBorderWidth
        border.color: area.activeFocus ? Theme.inputFocusedBorder : Theme.inputBorder
    }

    Text {
        objectName: "label"
        x: 12
        width: parent.width - 24
        y: area.text.length > 0 || area.activeFocus ? 6 : Math.min(18, (parent.height - height) / 2)
        text: field.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.inputLabel
        font.pixelSize: area.text.length > 0 || area.activeFocus ? Theme.bodySmallSize : Theme.bodyLargeSize
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        clip: true
        // While the text fits, the wheel scrolls the page that holds the field, not the field.
        wheelEnabled: scroller.overflows
        readonly property bool overflows: area.implicitHeight > scroller.height + 1
        // The lines wrap, so nothing scrolls sideways; a bar is there only while the text
        // overflows. (A bar, drawn or not, takes the presses on its strip of the box.)
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical.policy: scroller.overflows ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        Binding {
            target: scroller.contentItem
            property: "interactive"
            value: scroller.overflows
        }

        T.TextArea {
            id: area
            objectName: "input"
            enabled: field.enabled
            topPadding: 24
            bottomPadding: 8
            leftPadding: 12
            rightPadding: 12
            color: Theme.textBody
            selectionColor: Theme.primary
            selectedTextColor: Theme.onPrimary
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: Theme.bodyLargeSize
            Accessible.name: field.label
            Keys.onReturnPressed: event => area.returnKey(event)
            Keys.onEnterPressed: event => area.returnKey(event)

            function returnKey(event) {
                if (field.submitOnReturn && !(event.modifiers & Qt.ShiftModifier)) {
                    event.accepted = true
                    field.submitted()
                } else {
                    event.accepted = false
                }
            }
        }
    }
}
