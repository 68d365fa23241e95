import QtQuick
import Verta.Theme
import Verta.Controls

// A settings row with a switch at its end; a press anywhere on the row asks for the other value
// (toggled), which the screen's state applies. A disabled row keeps showing its value.
VListTile {
    id: row

    property bool switchedOn: false
    signal toggled(bool on)

    leftPadding: 56
    onClicked: row.toggled(!row.switchedOn)
    Accessible.role: Accessible.CheckBox
    Accessible.checked: row.switchedOn

    trailing: Component {
        Rectangle {
            objectName: "switchTrack"
            implicitWidth: 44
            implicitHeight: 24
            radius: 12
            opacity: row.enabled ? 1 : 0.5
            color: row.switchedOn ? Theme.primary : "transparent"
            border.width: 2
            border.color: row.switchedOn ? Theme.primary : Theme.outline

            Rectangle {
                width: 16
                height: 16
                radius: 8
                anchors.verticalCenter: parent.verticalCenter
                x: row.switchedOn ? parent.width - width - 4 : 4
                color: row.switchedOn ? Theme.onPrimary : Theme.outline
                Behavior on x {
                    NumberAnimation { duration: 120 }
                }
            }
        }
    }
}
