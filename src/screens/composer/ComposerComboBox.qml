pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Verta.Theme
import Verta.Controls

// A drop-down of the composers in the theme's input colours: the chosen option's text and an
// arrow in the field's box, and the options in a card under it, each named `<optionPrefix><index>`
// when a prefix is given. The options are texts, or objects whose `textRole` holds the text.
T.ComboBox {
    id: control

    property string optionPrefix

    implicitWidth: 200
    implicitHeight: 40
    leftPadding: 12
    rightPadding: 36
    font.pixelSize: Theme.bodyLargeSize

    contentItem: Text {
        text: control.displayText
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: Theme.textBody
        font: control.font
        opacity: control.enabled ? 1 : 0.6
    }

    indicator: VIcon {
        x: control.width - width - 8
        y: (control.height - height) / 2
        name: "arrow_drop_down"
        color: Theme.textMuted
        size: 24
    }

    background: Rectangle {
        radius: Theme.inputRadius
        color: Theme.inputFill
        opacity: control.enabled ? 1 : 0.6
        border.width: control.visualFocus || control.popup.visible ? Theme.inputFocusedBorderWidth : Theme.inputBorderWidth
        border.color: control.visualFocus || control.popup.visible ? Theme.inputFocusedBorder : Theme.inputBorder
    }

    // The options keep the keyboard focus where it was (the body's selection stays for a heading).
    delegate: T.ItemDelegate {
        id: option
        required property int index
        required property var modelData
        objectName: control.optionPrefix !== "" ? control.optionPrefix + option.index : ""
        width: ListView.view ? ListView.view.width : control.width
        implicitHeight: 40
        leftPadding: 12
        rightPadding: 12
        focusPolicy: Qt.NoFocus
        highlighted: control.highlightedIndex === option.index
        contentItem: Text {
            text: control.textRole !== "" ? String(option.modelData[control.textRole]) : String(option.modelData)
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: Theme.textBody
            font: control.font
        }
        background: Rectangle {
            color: option.highlighted || option.down ? Theme.pressedOverlay : "transparent"
        }
    }

    popup: T.Popup {
        y: control.height
        width: control.width
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 320)
        padding: 4
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            boundsBehavior: Flickable.StopAtBounds
            model: control.delegateModel
            currentIndex: control.highlightedIndex
        }
        background: Rectangle {
            color: Theme.cardBackground
            border.color: Theme.cardBorder
            radius: 4
        }
    }
}
