import QtQuick
import QtQuick.Templates as T
import Verta.Theme

// A square-ish navigation tile: an icon above a title on a card, with an optional badge count.
T.AbstractButton {
    id: control

    property url iconSource
    property string glyph: ""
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
            Image {
                anchors.centerIn: parent
                width: 36
                height: 36
                source: control.iconSource
                visible: String(control.iconSource) !== ""
                sourceSize.width: 72
                sourceSize.height: 72
                fillMode: Image.PreserveAspectFit
            }
            Text {
                anchors.centerIn: parent
                visible: String(control.iconSource) === "" && control.glyph !== ""
                text: control.glyph
                textFormat: Text.PlainText
                color: Theme.primary
                font.pixelSize: 30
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
