import QtQuick
import QtQuick.Templates as T
import Verta.Theme

// A square-ish navigation tile: an icon above a title on a card, with an optional badge count.
T.AbstractButton {
    id: control

    property string iconName: ""
    property int badgeCount: 0

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, 160,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, 120,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 12

    contentItem: Column {
        spacing: 8
        Item {
            width: parent.width
            height: 40
            VIcon {
                anchors.centerIn: parent
                visible: control.iconName !== ""
                name: control.iconName
                size: 36
                color: Theme.primary
            }
            VBadge {
                anchors.right: parent.right
                anchors.top: parent.top
                count: control.badgeCount
            }
        }
        Text {
            objectName: "title"
            width: parent.width
            text: control.text
            textFormat: Text.PlainText
            color: Theme.textBody
            font.pixelSize: Theme.bodyLargeSize
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    background: VCard {
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.pressedOverlay
            visible: control.down
        }
    }
}
