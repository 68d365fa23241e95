import QtQuick
import QtQuick.Templates as T
import Verta.Theme

// A list row: an optional leading item, a title with an optional subtitle, an optional trailing
// item. Emits clicked() when tapped.
T.ItemDelegate {
    id: control

    property string title: ""
    property string subtitle: ""
    // At most this many lines each of the title and the subtitle, cut with an ellipsis (0: all).
    property int maximumLines: 0
    property Component leading
    property Component trailing

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 16
    topPadding: 10
    bottomPadding: 10
    spacing: 16
    // The content refers to its parts by id, so it is made at once rather than deferred: it is
    // declared as a child and named as the content item.
    contentItem: content

    Item {
        id: content
        implicitHeight: Math.max(textColumn.implicitHeight, leadingLoader.implicitHeight,
                                 trailingLoader.implicitHeight, 40)
        implicitWidth: textColumn.implicitWidth + leadingLoader.width + trailingLoader.width + 2 * control.spacing

        Loader {
            id: leadingLoader
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: control.leading
        }
        // The title and the subtitle placed by hand, not by a positioner: a Column here took its
        // width from its own children and could polish itself without end in a resizing list.
        Item {
            id: textColumn
            anchors.left: leadingLoader.right
            anchors.leftMargin: leadingLoader.item ? control.spacing : 0
            anchors.right: trailingLoader.left
            anchors.rightMargin: trailingLoader.item ? control.spacing : 0
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: Math.max(titleText.implicitWidth, subtitleText.visible ? subtitleText.implicitWidth : 0)
            implicitHeight: titleText.height + (subtitleText.visible ? 2 + subtitleText.height : 0)
            height: implicitHeight
            Text {
                id: titleText
                objectName: "title"
                width: parent.width
                text: control.title
                textFormat: Text.PlainText
                color: Theme.textBody
                font.pixelSize: Theme.bodyLargeSize
                wrapMode: Text.Wrap
                maximumLineCount: control.maximumLines > 0 ? control.maximumLines : 100000
                elide: control.maximumLines > 0 ? Text.ElideRight : Text.ElideNone
            }
            Text {
                id: subtitleText
                objectName: "subtitle"
                y: titleText.height + 2
                width: parent.width
                visible: text !== ""
                text: control.subtitle
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: Theme.bodyMediumSize
                wrapMode: Text.Wrap
                maximumLineCount: control.maximumLines > 0 ? control.maximumLines : 100000
                elide: control.maximumLines > 0 ? Text.ElideRight : Text.ElideNone
            }
        }
        Loader {
            id: trailingLoader
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: control.trailing
        }
    }

    background: Rectangle {
        color: control.down ? Theme.pressedOverlay : "transparent"
    }
}
