import QtQuick
import Verta.Theme

// One row of the about page: a mark, a title and a subtitle that may span several lines. It only
// shows; it takes no input.
Item {
    id: row

    property string glyph
    property string title
    property string subtitle

    implicitHeight: texts.implicitHeight + 20

    Text {
        id: mark
        x: 16
        y: 12
        width: 28
        horizontalAlignment: Text.AlignHCenter
        text: row.glyph
        color: Theme.primary
        font.pixelSize: 20
        textFormat: Text.PlainText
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
