import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Verta.Theme
import Verta.Controls

// A round icon button of the call pages with a tool tip.
T.Button {
    id: control

    property string iconName
    property color iconColor: "white"
    property string toolTipText
    property color fill: Theme.callAccent

    implicitWidth: 64
    implicitHeight: 64
    hoverEnabled: true

    Accessible.name: control.toolTipText

    background: Rectangle {
        radius: width / 2
        color: control.fill
        opacity: control.enabled ? (control.down ? 0.8 : 1) : 0.4
    }
    contentItem: Item {
        VIcon {
            anchors.centerIn: parent
            size: 30
            name: control.iconName
            color: control.iconColor
        }
    }

    Basic.ToolTip.visible: control.hovered && control.toolTipText.length > 0
    Basic.ToolTip.text: control.toolTipText
    Basic.ToolTip.delay: 500
}
