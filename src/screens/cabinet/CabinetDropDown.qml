pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Verta.Theme
import Verta.Controls

// A labelled drop-down of {text, value} options; `value` is the chosen value (another value shows
// no selection). Choosing an option emits chosen(value). Options are named `<optionPrefix><value>`.
T.ComboBox {
    id: control

    property string label
    property string value: ""
    property var options: []
    property string optionPrefix: "option_"

    signal chosen(string value)

    model: control.options
    textRole: "text"
    valueRole: "value"
    currentIndex: {
        for (let i = 0; i < control.options.length; ++i) {
            if (control.options[i].value === control.value)
                return i
        }
        return -1
    }
    displayText: currentIndex < 0 ? "" : control.options[currentIndex].text
    implicitWidth: 200
    implicitHeight: 56
    leftPadding: 12
    rightPadding: 36
    focusPolicy: Qt.StrongFocus
    Accessible.name: control.label
    onActivated: (index) => control.chosen(control.options[index].value)

    contentItem: Item {
        Text {
            objectName: "label"
            x: 0
            y: control.displayText !== "" ? 6 : (parent.height - height) / 2
            text: control.label
            textFormat: Text.PlainText
            color: Theme.inputLabel
            font.pixelSize: control.displayText !== "" ? Theme.bodySmallSize : Theme.bodyLargeSize
        }
        Text {
            objectName: "value"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            text: control.displayText
            textFormat: Text.PlainText
            color: Theme.textBody
            font.pixelSize: Theme.bodyLargeSize
        }
    }

    indicator: VIcon {
        x: control.width - width - 12
        y: (control.height - height) / 2
        name: "arrow_drop_down"
        color: Theme.textMuted
        size: 18
    }

    background: Rectangle {
        radius: Theme.inputRadius
        color: Theme.inputFill
        border.width: control.activeFocus ? Theme.inputFocusedBorderWidth : Theme.inputBorderWidth
        border.color: control.activeFocus ? Theme.inputFocusedBorder : Theme.inputBorder
    }

    delegate: T.ItemDelegate {
        id: option
        required property int index
        required property var modelData
        objectName: control.optionPrefix + option.modelData.value
        width: ListView.view ? ListView.view.width : 200
        implicitHeight: 44
        leftPadding: 12
        highlighted: option.ListView.isCurrentItem
        contentItem: Text {
            text: option.modelData.text
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            color: Theme.textBody
            font.pixelSize: Theme.bodyLargeSize
        }
        background: Rectangle {
            color: option.highlighted || option.down ? Theme.pressedOverlay : "transparent"
        }
    }

    popup: T.Popup {
        y: control.height
        width: ListView.view ? ListView.view.width : 200
        implicitHeight: contentItem.implicitHeight + 8
        padding: 4
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
        }
        background: Rectangle {
            color: Theme.cardBackground
            border.color: Theme.cardBorder
            radius: 4
        }
    }
}
