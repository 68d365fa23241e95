import QtQuick
import Verta.Theme

// A single-choice row: the title and a round mark, filled when `checked` (bind it; a tap only
// emits clicked()).
VListTile {
    id: control

    checkable: false

    leading: Component {
        Rectangle {
            objectName: "radioMark"
            // The tile's id, reached from the mark's component (a Loader in Qt 6.4 cannot load a bound one).
            readonly property bool marked: control.checked // qmllint disable unqualified
            width: 22
            height: 22
            radius: 11
            color: "transparent"
            border.width: 2
            border.color: marked ? Theme.primary : Theme.textMuted
            Rectangle {
                anchors.centerIn: parent
                width: 12
                height: 12
                radius: 6
                color: Theme.primary
                visible: parent.marked
            }
        }
    }
}
