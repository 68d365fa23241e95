import QtQuick
import Verta.Theme

// A small label in a rounded frame: an event's status or its organiser kind. Takes no input.
Rectangle {
    id: chip

    property string text

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: Theme.buttonRadius
    color: "transparent"
    border.width: 1
    border.color: Theme.chipBorder

    Text {
        id: label
        objectName: "label"
        anchors.centerIn: parent
        text: chip.text
        textFormat: Text.PlainText
        color: Theme.chipLabel
        font.pixelSize: Theme.bodySmallSize
    }
}
