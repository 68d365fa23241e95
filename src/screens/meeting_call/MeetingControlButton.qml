import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Verta.Theme
import Verta.Controls

// A filled icon button of the meeting call's control row, in the application's rounded shape.
T.Button {
    id: control

    property string iconName
    property color iconColor: "white"
    property string toolTipText
    property color fill: Theme.callAccent

    implicitWidth: 64
    implicitHeight: 48
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.name: control.toolTipText

    background: Rectangle {
        radius: Theme.buttonRadius
        color: control.fill
        opacity: control.enabled ? (control.down ? 0.8 : 1) : 0.38
        border.width: control.visualFocus ? 2 : 0
        border.color: Theme.onCallAccent
    }
    contentItem: Item {
        VIcon {
            anchors.centerIn: parent
            size: 26
            name: control.iconName
            color: control.iconColor
        }
    }

    Basic.ToolTip.visible: control.hovered && control.toolTipText.length > 0
    Basic.ToolTip.text: control.toolTipText
    Basic.ToolTip.delay: 500
}
