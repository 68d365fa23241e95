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
            id: track
            objectName: "switchTrack"
            // The row's values, reached from the track's component (a Loader in Qt 6.4 cannot load
            // a bound one).
            readonly property bool on: row.switchedOn // qmllint disable unqualified
            readonly property bool active: row.enabled // qmllint disable unqualified
            implicitWidth: 44
            implicitHeight: 24
            radius: 12
            opacity: track.active ? 1 : 0.5
            color: track.on ? Theme.primary : "transparent"
            border.width: 2
            border.color: track.on ? Theme.primary : Theme.outline

            Rectangle {
                width: 16
                height: 16
                radius: 8
                anchors.verticalCenter: parent.verticalCenter
                x: track.on ? parent.width - width - 4 : 4
                color: track.on ? Theme.onPrimary : Theme.outline
                Behavior on x {
                    NumberAnimation { duration: 120 }
                }
            }
        }
    }
}
