import QtQuick
import QtQuick.Templates as T
import Verta.Theme
import Verta.Controls

// A row of the home drawer: a symbol, a title and an optional subtitle, in `tint` when given.
T.ItemDelegate {
    id: row

    property string iconName: ""
    property string title: ""
    property string subtitle: ""
    property color tint: Theme.textBody

    implicitWidth: 280
    implicitHeight: Math.max(48, texts.implicitHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 16
    topPadding: 10
    bottomPadding: 10

    // The content refers to its parts by id, so it is made at once rather than deferred: it is
    // declared as a child and named as the content item.
    contentItem: content

    Item {
        id: content
        VIcon {
            id: symbol
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            size: 24
            name: row.iconName
            color: row.tint
        }
        Column {
            id: texts
            anchors.left: symbol.right
            anchors.leftMargin: 20
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "title"
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                color: row.tint
                font.pixelSize: Theme.bodyLargeSize
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "subtitle"
                width: parent.width
                visible: text !== ""
                text: row.subtitle
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: Theme.bodyMediumSize
                wrapMode: Text.Wrap
            }
        }
    }

    background: Rectangle {
        color: row.down ? Theme.pressedOverlay : "transparent"
    }
}
