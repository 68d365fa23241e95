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

    // The container colours of the theme's scheme, as its tonal palettes give them: the primary's
    // hue (and the tertiary's, a third of the way round) at a light tone in a light theme and a
    // dark one in a dark theme; the surface containers a neutral tone above or below the surface.
    function container(hue: real, saturation: real): color {
        return Qt.hsla(hue - Math.floor(hue), saturation, Theme.dark ? 0.20 : 0.88, 1)
    }
    readonly property real primaryHue: Math.max(0, Theme.primary.hslHue)
    readonly property real primarySaturation: Math.min(0.9, Theme.primary.hslSaturation)
    readonly property color primaryContainer: container(primaryHue, primarySaturation)
    readonly property color tertiaryContainer: container(primaryHue + 1 / 3, primarySaturation * 0.6)
    readonly property color surfaceContainerHighest: Qt.tint(Theme.surface, Qt.rgba(Theme.onSurface.r, Theme.onSurface.g,
                                                                                    Theme.onSurface.b, 0.16))
    readonly property color surfaceContainerLow: Qt.tint(Theme.surface, Qt.rgba(Theme.onSurface.r, Theme.onSurface.g,
                                                                                Theme.onSurface.b, 0.05))

    radius: Theme.cardRadius
    border.width: 1
    border.color: Theme.cardBorder
    color: chip.seatState === "invited" ? chip.tertiaryContainer
         : (chip.seatState === "accepted" || chip.seatState === "occupied") ? chip.primaryContainer
         : chip.seatState === "declined" ? chip.surfaceContainerHighest
         : chip.surfaceContainerLow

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
            VIcon {
                objectName: chip.objectName + "Chair"
                anchors.horizontalCenter: parent.horizontalCenter
                name: "chair"
                size: 28
                color: chip.mine ? Theme.primary : Theme.textMuted
            }
            Text {
                objectName: chip.objectName + "Label"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: chip.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                // In the body's colour on every seat: the member's own is told by its chair, and
                // primary letters would sink into the primary container of a taken seat.
                color: Theme.textBody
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
