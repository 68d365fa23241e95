import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Verta.Theme

// The kit's icon button: one icon of the set (`iconName`, `iconSize`, `iconColor`) on a round
// ground that shows hover and press, with a tool tip (`toolTipText`, also its accessible name).
// `filled` puts it on a round ground of `fillColor` (the primary colour unless given).
T.Button {
    id: control

    property string iconName
    property int iconSize: 24
    property color iconColor: control.filled ? Theme.onPrimary : Theme.onSurface
    property string toolTipText
    property bool filled: false
    property color fillColor: Theme.primary

    implicitWidth: 40
    implicitHeight: 40
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: control.toolTipText

    background: Rectangle {
        radius: width / 2
        color: control.filled ? control.fillColor
                              : (control.down || control.hovered || control.visualFocus ? Theme.pressedOverlay
                                                                                         : "transparent")
        opacity: control.enabled ? (control.filled && control.down ? 0.8 : 1) : 0.38
    }
    contentItem: Item {
        VIcon {
            objectName: "icon"
            anchors.centerIn: parent
            name: control.iconName
            size: control.iconSize
            color: control.iconColor
            opacity: control.enabled ? 1 : 0.45
        }
    }

    Basic.ToolTip.visible: control.hovered && control.toolTipText.length > 0
    Basic.ToolTip.text: control.toolTipText
    Basic.ToolTip.delay: 500
}
