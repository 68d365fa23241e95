import QtQuick
import QtQuick.Templates as T
import Verta.Theme
import Verta.Controls

// A tinted card of the hub's notifications block: an icon, a title, a subtitle and, with
// `chevron`, an arrow at the end. Emits clicked() when tapped.
T.ItemDelegate {
    id: control

    property string iconName
    property color iconColor: Theme.primary
    property string title
    property string subtitle
    property bool chevron: false

    implicitHeight: Math.max(64, content.implicitHeight + topPadding + bottomPadding)
    padding: 12
    leftPadding: 16
    rightPadding: 16

    contentItem: content

    Item {
        id: content
        implicitHeight: Math.max(texts.implicitHeight, 32)

        VIcon {
            id: icon
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            size: 28
            name: control.iconName
            color: control.iconColor
        }
        Column {
            id: texts
            anchors.left: icon.right
            anchors.leftMargin: 16
            anchors.right: arrow.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "title"
                width: parent.width
                text: control.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textBody
                font.pixelSize: Theme.bodyLargeSize
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "subtitle"
                width: parent.width
                text: control.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textBodyMedium
                font.pixelSize: Theme.bodyMediumSize
            }
        }
        VIcon {
            id: arrow
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: control.chevron
            width: control.chevron ? implicitWidth : 0
            name: "chevron_right"
            color: Theme.textMuted
            size: 24
        }
    }

    background: Rectangle {
        radius: Theme.cardRadius
        color: Qt.tint(Theme.cardBackground, Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.12))
        border.width: 1
        border.color: Theme.cardBorder
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.pressedOverlay
            visible: control.down
        }
    }
}
