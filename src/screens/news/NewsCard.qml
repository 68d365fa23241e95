import QtQuick
import QtQuick.Templates as T
import Verta.Theme
import Verta.Controls
import Verta.Screens.News

// One news item of the list: an 88 by 88 picture on the left; the title (semi-bold), the
// author and date line, and up to three lines of the excerpt on the right. Emits clicked().
T.AbstractButton {
    id: card

    // Given by the list's model roles.
    required property string newsId
    required property string title
    required property string meta
    required property string excerpt
    required property string imageUrl

    objectName: "newsCard_" + newsId
    implicitWidth: 360
    implicitHeight: Math.max(88, texts.implicitHeight) + topPadding + bottomPadding
    padding: 12

    background: VCard {
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.pressedOverlay
            visible: card.down
        }
    }

    // The content refers to its parts by id, so it is made at once rather than deferred: it is
    // declared as a child and named as the content item.
    contentItem: content

    Item {
        id: content
        NewsImage {
            id: thumb
            objectName: "newsCardThumb"
            anchors.left: parent.left
            anchors.top: parent.top
            width: 88
            height: 88
            source: card.imageUrl
        }
        Column {
            id: texts
            anchors.left: thumb.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: 4

            Text {
                objectName: "newsCardTitle"
                width: parent.width
                text: card.title
                textFormat: Text.PlainText
                color: Theme.textTitle
                font.pixelSize: Theme.bodyLargeSize
                font.weight: Font.DemiBold
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                maximumLineCount: 4
                elide: Text.ElideRight
            }
            Text {
                objectName: "newsCardMeta"
                width: parent.width
                visible: text !== ""
                text: card.meta
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: Theme.bodySmallSize
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                objectName: "newsCardExcerpt"
                width: parent.width
                visible: text !== ""
                text: card.excerpt
                textFormat: Text.PlainText
                color: Theme.textBodyMedium
                font.pixelSize: Theme.bodyMediumSize
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }
    }
}
