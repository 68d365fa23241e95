pragma ComponentBehavior: Bound

import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.Screens.Meetings

// The meeting rooms ("/meetings"): a card per room with where the member stands in it and its one
// action, under pull-to-refresh; the list follows the member's seats live.
Rectangle {
    id: screen
    objectName: "meetingsRoomsScreen"

    property RouterPage routePage
    property MeetingsRoomsScreenState rooms: MeetingsRoomsScreenState {}

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Component.onCompleted: screen.rooms.start()

    VAppBar {
        id: appBar
        scrollBody: grid
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: L10n.meetingRoomsTitle
        titleObjectName: "meetingsRoomsTitle"
        backVisible: true
        backObjectName: "meetingsRoomsBack"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    Item {
        id: body
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        VSpinner {
            objectName: "meetingsRoomsProgress"
            anchors.centerIn: parent
            width: 40
            height: 40
            running: visible
            visible: screen.rooms.status === MeetingsRoomsScreenState.Status.Loading
        }

        VErrorView {
            messageObjectName: "meetingsRoomsError"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 560)
            visible: screen.rooms.status === MeetingsRoomsScreenState.Status.Error
            message: screen.rooms.errorText
            onRetry: screen.rooms.reload()
        }

        Text {
            objectName: "meetingsRoomsEmpty"
            anchors.centerIn: parent
            visible: screen.rooms.status === MeetingsRoomsScreenState.Status.Empty
            text: L10n.meetingRoomsEmpty
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: Theme.bodyLargeSize
        }

        Column {
            id: roomsHeader
            anchors.top: parent.top
            anchors.horizontalCenter: parent.horizontalCenter
            visible: grid.visible
            width: grid.width
            spacing: 4
            topPadding: 10
            bottomPadding: 10
            leftPadding: 6
            rightPadding: 6
            Text {
                objectName: "meetingsRoomsHeader"
                width: parent.width - 12
                text: L10n.meetingRoomsSubtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textTitle
                font.pixelSize: Theme.titleSize
                font.weight: Theme.titleWeight
            }
            Text {
                objectName: "meetingsRoomsHint"
                width: parent.width - 12
                text: "Свободные комнаты и приглашения. Кнопки «Принять» / «Отклонить» — на карточке с приглашением."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.pixelSize: Theme.bodySmallSize
            }
        }

        GridView {
            id: grid
            objectName: "meetingsRoomsGrid"
            readonly property int columns: screen.width > 520 ? 2 : 1
            readonly property real ratio: columns === 2 ? 0.92 : 1.05
            anchors.top: roomsHeader.bottom
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 20, 760)
            visible: screen.rooms.status === MeetingsRoomsScreenState.Status.Rooms
            clip: true
            topMargin: 6
            bottomMargin: 16
            cellWidth: width / columns
            cellHeight: (cellWidth - 12) / ratio + 12
            model: screen.rooms.cards
            delegate: Item {
                id: cell
                required property int index
                required property string title
                required property string subtitle
                required property string statusLine
                required property string actionLabel
                required property string declineLabel
                required property bool actionEnabled
                required property bool highlighted
                required property int kind
                width: grid.cellWidth
                height: grid.cellHeight

                MeetingsRoomTile {
                    objectName: "meetingsRoom_" + cell.index
                    anchors.fill: parent
                    anchors.margins: 6
                    title: cell.title
                    subtitle: cell.subtitle
                    statusLine: cell.statusLine
                    actionLabel: cell.actionLabel
                    declineLabel: cell.declineLabel
                    actionEnabled: cell.actionEnabled
                    highlighted: cell.highlighted
                    // mine, invited, participant, busy, free
                    iconName: ["event_available", "mail", "event_seat", "lock", "meeting_room"][cell.kind] ?? ""
                    onAction: screen.rooms.activate(cell.index)
                    onDeclined: screen.rooms.decline(cell.index)
                }
            }
        }

        VPullToRefresh {
            target: grid
            visible: grid.visible
            onRefresh: screen.rooms.reload()
        }
    }
}
