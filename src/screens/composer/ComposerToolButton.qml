import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Verta.Theme
import Verta.Controls

// One button of the body editor's toolbar: an icon of the set, with its text as tool tip, highlighted while its format is on. It takes
// no focus, so the editor keeps its caret and selection.
T.AbstractButton {
    id: control

    property string iconName: ""
    property bool on: false

    implicitWidth: 34
    implicitHeight: 34
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    Accessible.name: control.text

    background: Rectangle {
        radius: 6
        color: control.on ? Theme.chipSelected : (control.down ? Theme.pressedOverlay : (control.hovered ? Theme.tabOverlay : "transparent"))
        border.width: control.on ? 1 : 0
        border.color: Theme.chipBorder
    }
    contentItem: Item {
        VIcon {
            anchors.centerIn: parent
            name: control.iconName
            size: 20
            color: control.enabled ? Theme.textBody : Theme.textMuted
        }
    }

    Basic.ToolTip.visible: control.hovered
    Basic.ToolTip.text: control.text
    Basic.ToolTip.delay: 500
}
