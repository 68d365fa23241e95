import QtQuick
import QtQuick.Templates as T
import Verta.Theme
import Verta.Controls

// One entry of the cabinet's menu: an icon, the title and an optional subtitle. Emits clicked().
T.ItemDelegate {
    id: tile

    property string iconName
    property string title
    property string subtitle

    implicitWidth: 320
    implicitHeight: Math.max(48, textColumn.implicitHeight + 20)
    leftPadding: 16
    rightPadding: 16
    contentItem: content

    Item {
        id: content
        VIcon {
            id: glyphText
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            name: tile.iconName
            color: Theme.primary
        }
        Column {
            id: textColumn
            anchors.left: glyphText.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "title"
                width: parent.width
                text: tile.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textBody
                font.pixelSize: Theme.bodyLargeSize
            }
            Text {
                objectName: "subtitle"
                width: parent.width
                visible: text !== ""
                text: tile.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.pixelSize: Theme.bodyMediumSize
            }
        }
    }

    background: Rectangle {
        color: tile.down || tile.hovered ? Theme.pressedOverlay : "transparent"
    }
}
