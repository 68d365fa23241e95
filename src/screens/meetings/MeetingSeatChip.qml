import QtQuick
import Verta.Theme
import Verta.Controls

// One seat of a booking: a chair, "Место N" and the state word, coloured by the state; the member's
// own seat has its chair in the primary colour. Taps only while `tappable` (the organizer's free
// or declined seat).
Rectangle {
    id: chip

    property string label
    property string stateWord
    property string seatState
    property bool mine: false
    property bool tappable: false
    property bool busy: false

    signal tapped()

    function wash(over: color, amount: real): color {
        return Qt.tint(Theme.cardBackground, Qt.rgba(over.r, over.g, over.b, amount))
    }

    radius: Theme.cardRadius
    border.width: 1
    border.color: Theme.cardBorder
    color: chip.seatState === "invited" ? chip.wash(Theme.secondary, 0.28)
         : (chip.seatState === "accepted" || chip.seatState === "occupied") ? chip.wash(Theme.primary, 0.24)
         : chip.seatState === "declined" ? chip.wash(Theme.textMuted, 0.3)
         : chip.wash(Theme.outline, 0.06)

    // The texts lie inside the tap area, so that a tap anywhere on the chip reaches it.
    MouseArea {
        objectName: chip.objectName + "Tap"
        anchors.fill: parent
        enabled: chip.tappable
        cursorShape: chip.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: chip.tapped()

        Column {
            anchors.centerIn: parent
            width: parent.width - 12
            spacing: 4
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\u{1FA91}"
                font.pixelSize: 28
                color: chip.mine ? Theme.primary : Theme.textMuted
            }
            Text {
                objectName: chip.objectName + "Label"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: chip.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: chip.mine ? Theme.primary : Theme.textBody
                font.pixelSize: Theme.bodyMediumSize
                font.weight: Font.DemiBold
            }
            Text {
                objectName: chip.objectName + "State"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: chip.stateWord
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.textBodyMedium
                font.pixelSize: Theme.bodySmallSize
            }
            VSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 16
                height: 16
                visible: chip.busy
                running: chip.busy
            }
        }
    }
}
