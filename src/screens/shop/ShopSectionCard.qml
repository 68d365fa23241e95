import QtQuick
import QtQuick.Templates as T
import Verta.Theme
import Verta.Controls

// One section of the shop hub: a large icon, the title, the subtitle and a chevron.
T.ItemDelegate {
    id: card

    required property string key
    required property string title
    required property string subtitle
    required property string iconName

    objectName: "shopSection_" + key
    implicitHeight: Math.max(textColumn.implicitHeight, 40) + 32

    background: VCard {
        color: card.down ? Theme.pressedOverlay : Theme.cardBackground
    }

    VIcon {
        id: sectionIcon
        objectName: "shopSectionIcon"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: card.iconName
        size: 40
        color: Theme.primary
    }
    Column {
        id: textColumn
        anchors.left: sectionIcon.right
        anchors.leftMargin: 16
        anchors.right: chevron.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "shopSectionTitle"
            width: parent.width
            text: card.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textTitle
            font.pixelSize: Theme.bodyLargeSize
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            text: card.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.pixelSize: Theme.bodyMediumSize
        }
    }
    VIcon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron_right"
        color: Theme.textMuted
    }
}
