import QtQuick
import Verta.Theme
import Verta.Controls

// One room of the rooms list: the icon beside the title, the occupancy line, the member's relation
// to the room, and at the bottom either one button or, for an invitation, "Принять" and
// "Отклонить" side by side. A tap anywhere on the card runs the main action; a highlighted card
// (an invitation) has a border in the primary colour.
Rectangle {
    id: tile

    property string title
    property string subtitle
    property string statusLine
    property string iconName
    property string actionLabel
    property bool actionEnabled: true
    property string declineLabel
    property bool highlighted: false

    signal action()
    signal declined()

    function wash(base: color, over: color, amount: real): color {
        return Qt.tint(base, Qt.rgba(over.r, over.g, over.b, amount))
    }

    radius: Theme.cardRadius
    border.width: tile.highlighted ? 2 : 1
    border.color: tile.highlighted ? Theme.primary : Theme.cardBorder
    gradient: Gradient {
        GradientStop { position: 0; color: tile.highlighted ? tile.wash(Theme.cardBackground, Theme.primary, 0.22) : Theme.cardBackground }
        GradientStop { position: 1; color: tile.highlighted ? tile.wash(Theme.cardBackground, Theme.secondary, 0.22) : tile.wash(Theme.cardBackground, Theme.outline, 0.08) }
    }

    MouseArea {
        objectName: tile.objectName + "Card"
        anchors.fill: parent
        enabled: tile.actionEnabled
        onClicked: tile.action()
    }

    Column {
        id: topColumn
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 8

        Row {
            width: parent.width
            spacing: 10
            VIcon {
                id: iconText
                objectName: tile.objectName + "Icon"
                name: tile.iconName
                size: 32
                color: Theme.primary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: tile.objectName + "Title"
                width: parent.width - iconText.width - parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                text: tile.title
                textFormat: Text.PlainText
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                color: Theme.textTitle
                font.pixelSize: Theme.bodyLargeSize
                font.weight: Font.Bold
            }
        }
        Text {
            objectName: tile.objectName + "Status"
            width: parent.width
            text: tile.statusLine
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.primary
            font.pixelSize: Theme.labelSize
            font.weight: Font.DemiBold
        }
        Text {
            objectName: tile.objectName + "Subtitle"
            width: parent.width
            text: tile.subtitle
            textFormat: Text.PlainText
            maximumLineCount: 3
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            color: Theme.textBodyMedium
            font.pixelSize: Theme.bodySmallSize
        }
    }

    Row {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        spacing: 8
        readonly property real half: (width - spacing) / 2

        VButton {
            objectName: tile.objectName + "Action"
            width: tile.declineLabel !== "" ? parent.half : parent.width
            text: tile.actionLabel
            enabled: tile.actionEnabled
            onClicked: tile.action()
        }
        VOutlinedButton {
            objectName: tile.objectName + "Decline"
            visible: tile.declineLabel !== ""
            width: parent.half
            text: tile.declineLabel
            onClicked: tile.declined()
        }
    }
}
