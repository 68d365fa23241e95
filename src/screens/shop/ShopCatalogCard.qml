import QtQuick
import QtQuick.Templates as T
import Verta.Theme
import Verta.Controls

// One card of a catalogue: the picture (or the image icon), title, description and price.
T.ItemDelegate {
    id: card

    required property int index
    required property string itemId
    required property string title
    required property string description
    required property string price
    required property string imageUrl

    objectName: "shopCard_" + index
    implicitHeight: Math.max(row.implicitHeight, 56) + 24
    padding: 0

    background: VCard {
        color: card.down ? Theme.pressedOverlay : Theme.cardBackground
    }

    Item {
        anchors.fill: parent

        Row {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 12

            Item {
                width: 56
                height: 56
                anchors.verticalCenter: parent.verticalCenter

                VNetworkImage {
                    objectName: "shopCardImage"
                    anchors.fill: parent
                    visible: card.imageUrl !== ""
                    radius: 8
                    source: card.imageUrl
                }
                VIcon {
                    objectName: "shopCardImageIcon"
                    anchors.centerIn: parent
                    visible: card.imageUrl === ""
                    name: "image"
                    size: 40
                    color: Theme.textMuted
                }
            }

            Column {
                width: row.width - 56 - priceText.width - 2 * row.spacing
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    objectName: "shopCardTitle"
                    width: parent.width
                    text: card.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textTitle
                    font.pixelSize: Theme.bodyLargeSize
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "shopCardDescription"
                    width: parent.width
                    visible: text !== ""
                    text: card.description
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    color: Theme.textBodyMedium
                    font.pixelSize: Theme.bodyMediumSize
                }
            }

            Text {
                id: priceText
                objectName: "shopCardPrice"
                anchors.verticalCenter: parent.verticalCenter
                text: card.price
                textFormat: Text.PlainText
                color: Theme.textBody
                font.pixelSize: Theme.bodyLargeSize
                font.weight: Font.DemiBold
            }
        }
    }
}
