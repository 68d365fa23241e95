import QtQuick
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
        VIcon {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron_right"
            color: Theme.textMuted
            size: 22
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
            VIcon {
                anchors.centerIn: parent
                size: 36
                visible: card.logoUrl === ""
                name: "event"
                color: Theme.textMuted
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
            VIcon {
                anchors.centerIn: parent
                visible: card.logoUrl !== "" && logo.failed
                name: "image_not_supported"
                color: Theme.textMuted
                size: 28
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
                VIconButton {
                    id: star
                    objectName: "eventCardStar"
                    anchors.right: parent.right
                    anchors.top: parent.top
                    visible: card.signedIn
                    iconName: card.favorite ? "star" : "star_border"
                    iconColor: card.favorite ? "#FFB300" : Theme.textMuted
                    toolTipText: card.favorite ? "Убрать из избранного" : "В избранное"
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
