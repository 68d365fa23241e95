import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Verta.Theme
import Verta.Controls

// A small icon button of the member lists with a tool tip: plain, or `filled` (a round button in
// the primary colour). With `busy` it shows a small progress indicator instead of its icon.
T.Button {
    id: control

    property string iconName
    property color iconColor: control.filled ? Theme.onPrimary : Theme.textMuted
    property string toolTipText
    property bool filled: false
    property bool busy: false

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.TabFocus

    Accessible.name: control.toolTipText

    background: Rectangle {
        radius: width / 2
        color: control.filled ? Theme.primary : (control.down || control.hovered ? Theme.pressedOverlay : "transparent")
        opacity: control.enabled ? (control.down ? 0.8 : 1) : 0.38
    }
    contentItem: iconBox

    Item {
        id: iconBox
        VIcon {
            anchors.centerIn: parent
            visible: !control.busy
            size: 22
            name: control.iconName
            opacity: control.enabled ? 1 : 0.45
            color: control.iconColor
        }
        VSpinner {
            objectName: "busyIndicator"
            anchors.centerIn: parent
            visible: control.busy
            width: 20
            height: 20
            lineWidth: 2
            color: control.filled ? Theme.onPrimary : Theme.primary
        }
    }

    Basic.ToolTip.visible: control.hovered && control.toolTipText.length > 0
    Basic.ToolTip.text: control.toolTipText
    Basic.ToolTip.delay: 500
}
