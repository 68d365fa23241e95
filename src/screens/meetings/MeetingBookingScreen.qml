pragma ComponentBehavior: Bound

import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.Screens.Meetings

// One booking ("/meetings/booking/<id>"): its window, the member's role with the answer buttons of
// an invitation, the seats live (the organizer taps a free seat to invite), and at the bottom the
// video button of a seated member or the organizer's "Снять бронь"; the app bar's camera opens the
// video or says why it cannot.
Rectangle {
    id: screen
    objectName: "meetingBookingScreen"

    property RouterPage routePage
    property MeetingBookingScreenState booking: MeetingBookingScreenState {}

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    // The booking comes with the page (the route's path parameter, empty when missing).
    onRoutePageChanged: {
        if (!screen.routePage)
            return
        const id = screen.routePage.arguments["bookingId"]
        screen.booking.bookingId = id === undefined || id === null ? "" : String(id)
        screen.booking.start()
    }

    Connections {
        target: screen.booking
        function onCloseRequested() { AppNavigation.back(screen.routePage) }
    }

    VAppBar {
        id: appBar
        scrollBody: content
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: screen.booking.title
        titleObjectName: "meetingBookingTitle"
        backVisible: true
        backObjectName: "meetingBookingBack"
        onBackClicked: AppNavigation.back(screen.routePage)

        Item {
            width: 48
            height: 48
            visible: screen.booking.status === MeetingBookingScreenState.Status.Booking
            VIconButton {
                id: camera
                objectName: "meetingBookingCamera"
                anchors.fill: parent
                iconName: screen.booking.videoBusy ? "" : "videocam"
                iconColor: Theme.appBarForeground
                enabled: !screen.booking.videoBusy
                toolTipText: screen.booking.videoToolTip
                onClicked: screen.booking.videoRequested()
            }
            VSpinner {
                objectName: "meetingBookingCameraProgress"
                anchors.centerIn: parent
                width: 20
                height: 20
                color: Theme.appBarForeground
                visible: screen.booking.videoBusy
                running: visible
            }
        }
    }

    VSpinner {
        objectName: "meetingBookingProgress"
        anchors.centerIn: parent
        width: 40
        height: 40
        visible: screen.booking.status === MeetingBookingScreenState.Status.Loading
        running: visible
    }

    VErrorView {
        messageObjectName: "meetingBookingError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        visible: screen.booking.status === MeetingBookingScreenState.Status.Error
        message: screen.booking.errorText
        onRetry: screen.booking.reload()
    }

    Flickable {
        id: content
        objectName: "meetingBookingContent"
        anchors.top: appBar.bottom
        anchors.bottom: bottomBar.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 760)
        visible: screen.booking.status === MeetingBookingScreenState.Status.Booking
        clip: true
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 16
            y: 16
            width: content.width - 32
            spacing: 12

            Text {
                objectName: "meetingBookingWindow"
                width: parent.width
                visible: text !== ""
                text: screen.booking.windowText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textBody
                font.pixelSize: Theme.bodyMediumSize
            }
            Text {
                objectName: "meetingBookingRole"
                width: parent.width
                text: screen.booking.roleText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textTitle
                font.pixelSize: Theme.bodyLargeSize
                font.weight: Font.DemiBold
            }
            Row {
                visible: !screen.booking.isOrganizer && screen.booking.hasInvitation
                spacing: 8
                VFilledButton {
                    objectName: "meetingBookingAccept"
                    iconName: "check"
                    text: "Принять"
                    enabled: !screen.booking.responding
                    onClicked: screen.booking.respond("accept")
                }
                VOutlinedButton {
                    objectName: "meetingBookingDecline"
                    iconName: "close"
                    text: "Отклонить"
                    enabled: !screen.booking.responding
                    onClicked: screen.booking.respond("decline")
                }
            }
            Text {
                objectName: "meetingBookingSeatsHeading"
                width: parent.width
                text: screen.booking.seatsHeading
                textFormat: Text.PlainText
                color: Theme.textTitle
                font.pixelSize: Theme.bodyLargeSize
                font.weight: Font.DemiBold
            }
            GridView {
                id: seatGrid
                objectName: "meetingBookingSeats"
                width: parent.width + 10
                height: Math.ceil(count / 3) * cellHeight
                interactive: false
                cellWidth: width / 3
                cellHeight: (cellWidth - 10) / 0.82 + 10
                model: screen.booking.seats
                delegate: Item {
                    id: seatCell
                    required property int index
                    required property int seatIndex
                    required property string seatState
                    required property string label
                    required property string stateWord
                    required property bool mine
                    required property bool tappable
                    required property bool busy
                    width: seatGrid.cellWidth
                    height: seatGrid.cellHeight
                    MeetingSeatChip {
                        objectName: "meetingSeat_" + seatCell.seatIndex
                        x: 0
                        y: 0
                        width: parent.width - 10
                        height: parent.height - 10
                        label: seatCell.label
                        stateWord: seatCell.stateWord
                        seatState: seatCell.seatState
                        mine: seatCell.mine
                        tappable: seatCell.tappable
                        busy: seatCell.busy
                        onTapped: {
                            if (screen.booking.canInvite(seatCell.seatIndex))
                                picker.pick(seatCell.seatIndex)
                        }
                    }
                }
            }
            VCard {
                objectName: "meetingBookingNotice"
                width: parent.width
                height: noticeText.implicitHeight + 24
                visible: screen.booking.noticeText !== ""
                Text {
                    id: noticeText
                    objectName: "meetingBookingNoticeText"
                    x: 12
                    y: 12
                    width: parent.width - 24
                    text: screen.booking.noticeText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textBody
                    font.pixelSize: Theme.bodyMediumSize
                }
            }
        }
    }

    Rectangle {
        id: bottomBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        readonly property bool videoShown: screen.booking.status === MeetingBookingScreenState.Status.Booking
                                           && screen.booking.videoActive && !screen.booking.isOrganizer
        readonly property bool releaseShown: screen.booking.status === MeetingBookingScreenState.Status.Booking
                                             && screen.booking.isOrganizer && !screen.booking.released
        height: videoShown || releaseShown ? 72 : 0
        visible: height > 0
        color: Theme.pageBackground

        VFilledButton {
            objectName: "meetingBookingVideo"
            anchors.centerIn: parent
            width: Math.min(parent.width - 32, 480)
            visible: bottomBar.videoShown
            iconName: "videocam"
            text: L10n.meetingVideo
            enabled: !screen.booking.videoBusy && screen.booking.seatReadyForVideo
            onClicked: screen.booking.openVideo()
        }
        VOutlinedButton {
            objectName: "meetingBookingRelease"
            anchors.centerIn: parent
            width: Math.min(parent.width - 32, 480)
            visible: bottomBar.releaseShown
            iconName: screen.booking.cancelling ? "" : "event_busy"
            text: screen.booking.cancelling ? "Снимаем…" : "Снять бронь"
            enabled: !screen.booking.cancelling
            onClicked: screen.booking.cancelBooking()
        }
        VSpinner {
            anchors.verticalCenter: parent.verticalCenter
            x: parent.width / 2 - 80
            width: 18
            height: 18
            visible: bottomBar.releaseShown && screen.booking.cancelling
            running: visible
        }
    }

    MeetingMemberPicker {
        id: picker
        onFinished: (seatIndex, userId) => {
            if (userId !== "")
                screen.booking.invite(seatIndex, userId)
        }
    }
}
