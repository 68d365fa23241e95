import QtQuick
import QtQuick.Templates as T
import Verta.Theme

// One button of the body editor's toolbar: a glyph, highlighted while its format is on. It takes
// no focus, so the editor keeps its caret and selection.
T.AbstractButton {
    id: control

    property string glyph: ""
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
    contentItem: Text {
        text: control.glyph
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: control.enabled ? Theme.textBody : Theme.textMuted
        font.pixelSize: 16
    }
}
