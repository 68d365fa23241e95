import QtQuick
import QtQuick.Templates as T
import Verta.Theme

// One tab of a composer: its label in the app bar's foreground colour, the indicator under the
// chosen one, the overlay while pressed or hovered.
T.TabButton {
    id: tab

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 48
    padding: 12
    font.pixelSize: Theme.labelSize
    font.weight: Font.DemiBold
    contentItem: Text {
        text: tab.text
        textFormat: Text.PlainText
        font: tab.font
        color: tab.checked ? Theme.tabSelectedLabel : Theme.tabUnselectedLabel
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        color: tab.down || tab.hovered || tab.visualFocus ? Theme.tabOverlay : "transparent"
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 3
            visible: tab.checked
            color: Theme.tabIndicator
        }
    }
}
