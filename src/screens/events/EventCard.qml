import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Verta.Theme
import Verta.Controls

// One event of the catalogue: a 72 by 72 logo (or an event mark), the title with the favourite
// star for signed-in members, the status chip (and "Стороннее" for outside organisers), the dates
// and the place. Emits clicked() and starToggled().
T.AbstractButton {
    id: card

    // Given by the list's model roles.
    required property string eventId
    required property string title
    required property string statusLabel
    required property bool thirdParty
    required property string dateLine
    required property string location
    required property string logoUrl
    required property bool favorite
    property bool signedIn: false

    signal starToggled()

    objectName: "eventCard_" + card.eventId
    implicitWidth: 360
    implicitHeight: Math.max(72, texts.implicitHeight) + topPadding + bottomPadding
    padding: 12
    rightPadding: 36

    background: VCard {
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.pressedOverlay
            visible: card.down
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "\u203A"
            color: Theme.textMuted
            font.pixelSize: 22
        }
    }

    contentItem: content

    Item {
        id: content

        Rectangle {
            id: thumb
            objectName: "eventCardThumb"
            anchors.left: parent.left
            anchors.top: parent.top
            width: 72
            height: 72
            radius: 8
            color: card.logoUrl === "" ? Theme.cardBorder : Theme.cardBackground
            Image {
                anchors.centerIn: parent
                width: 36
                height: 36
                sourceSize.width: 72
                sourceSize.height: 72
                visible: card.logoUrl === ""
                source: "icons/calendar.svg"
            }
            VNetworkImage {
                id: logo
                anchors.fill: parent
                visible: card.logoUrl !== ""
                source: card.logoUrl
                fillMode: Image.PreserveAspectFit
                radius: 8
            }
            VSpinner {
                anchors.centerIn: parent
                width: 20
                height: 20
                visible: card.logoUrl !== "" && logo.loading
            }
            Text {
                anchors.centerIn: parent
                visible: card.logoUrl !== "" && logo.failed
                text: "\u2298"
                color: Theme.textMuted
                font.pixelSize: 28
            }
        }

        Column {
            id: texts
            anchors.left: thumb.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: 4

            Item {
                width: parent.width
                height: Math.max(titleText.implicitHeight, star.visible ? star.implicitHeight : 0)
                Text {
                    id: titleText
                    objectName: "eventCardTitle"
                    anchors.left: parent.left
                    anchors.right: star.visible ? star.left : parent.right
                    anchors.rightMargin: star.visible ? 4 : 0
                    text: card.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textTitle
                    font.pixelSize: Theme.titleSize
                    font.weight: Font.DemiBold
                }
                VTextButton {
                    id: star
                    objectName: "eventCardStar"
                    anchors.right: parent.right
                    anchors.top: parent.top
                    visible: card.signedIn
                    text: card.favorite ? "\u2605" : "\u2606"
                    labelColor: card.favorite ? "#FFB300" : Theme.textMuted
                    font.pixelSize: 22
                    Accessible.name: card.favorite ? "Убрать из избранного" : "В избранное"
                    Basic.ToolTip.visible: star.hovered
                    Basic.ToolTip.text: card.favorite ? "Убрать из избранного" : "В избранное"
                    Basic.ToolTip.delay: 500
                    onClicked: card.starToggled()
                }
            }
            Row {
                spacing: 6
                EventStatusChip {
                    objectName: "eventCardStatus"
                    text: card.statusLabel
                }
                EventStatusChip {
                    objectName: "eventCardThirdParty"
                    visible: card.thirdParty
                    text: "Стороннее"
                }
            }
            Text {
                objectName: "eventCardDates"
                width: parent.width
                text: card.dateLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textBody
                font.pixelSize: Theme.bodyMediumSize
            }
            Text {
                objectName: "eventCardLocation"
                width: parent.width
                visible: card.location !== ""
                text: card.location
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.textMuted
                font.pixelSize: Theme.bodySmallSize
            }
        }
    }
}
