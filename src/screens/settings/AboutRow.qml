import QtQuick
import Verta.Theme
import Verta.Controls

// One row of the about page: an icon, a title and a subtitle that may span several lines. It only
// shows; it takes no input.
Item {
    id: row

    property string iconName
    property string title
    property string subtitle

    implicitHeight: texts.implicitHeight + 20

    VIcon {
        id: mark
        x: 18
        y: 12
        name: row.iconName
        color: Theme.primary
    }

    Column {
        id: texts
        anchors.left: mark.right
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 10
        spacing: 2

        Text {
            objectName: "title"
            width: parent.width
            wrapMode: Text.Wrap
            color: Theme.textBody
            font.pixelSize: Theme.bodyLargeSize
            textFormat: Text.PlainText
            text: row.title
        }
        Text {
            objectName: "subtitle"
            width: parent.width
            visible: text !== ""
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.pixelSize: Theme.bodyMediumSize
            textFormat: Text.PlainText
            text: row.subtitle
        }
    }
}
