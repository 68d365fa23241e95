pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Window
import Verta.Platform
import Verta.Theme
import Verta.Core
import Verta.Screens.MeetingCall

// The video meeting of one booking, pushed as a page with the arguments livekitUrl, token and
// title (the room's title, or none). Up to four other participants on the stage with one's own
// picture in its lower right corner; full screen, microphone, camera and hang-up below. Escape
// (the back action) closes the page; closing it in any way leaves the room.
Rectangle {
    id: screen
    objectName: "meetingCallScreen"

    property RouterPage routePage
    readonly property var args: routePage ? routePage.arguments : ({})
    property MeetingCallScreenState call: MeetingCallScreenState {
        livekitUrl: screen.args.livekitUrl !== undefined ? String(screen.args.livekitUrl) : ""
        token: screen.args.token !== undefined ? String(screen.args.token) : ""
        title: screen.args.title !== undefined && screen.args.title !== null ? String(screen.args.title) : ""
    }
    readonly property int shownCount: Math.min(call.tiles.count, 4)
    // The window put in full screen, and its mode before, given back when full screen ends or
    // the page goes (the page may have left the window by then).
    property var heldWindow: null
    property int visibilityBefore: Window.Windowed

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720
    focus: true

    function applyFullscreen(on) {
        if (on && !screen.heldWindow && screen.Window.window) {
            screen.heldWindow = screen.Window.window
            screen.visibilityBefore = screen.heldWindow.visibility
            screen.heldWindow.visibility = Window.FullScreen
        } else if (!on && screen.heldWindow) {
            screen.heldWindow.visibility = screen.visibilityBefore === Window.FullScreen ? Window.Windowed
                                                                                       : screen.visibilityBefore
            screen.heldWindow = null
        }
    }

    Keys.onEscapePressed: function(event) {
        event.accepted = true
        if (screen.routePage)
            screen.routePage.close(undefined)
    }

    Connections {
        target: screen.call
        function onCloseRequested() {
            if (screen.routePage)
                screen.routePage.close(undefined)
        }
        function onControlsChanged() { screen.applyFullscreen(screen.call.fullscreen) }
    }
    Component.onDestruction: screen.applyFullscreen(false)

    Rectangle {
        id: appBar
        objectName: "meetingCallAppBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: screen.call.fullscreen ? 0 : 56
        visible: !screen.call.fullscreen
        color: Theme.callAccent

        Text {
            objectName: "meetingCallTitle"
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            text: screen.call.title.length > 0 ? screen.call.title : L10n.meetingVideo
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.onCallAccent
            font.pixelSize: Theme.appBarTitleSize
            font.weight: Theme.appBarTitleWeight
        }
    }

    // The stage: the participants, or what stands in their place.
    Item {
        id: stage
        objectName: "meetingCallStage"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: controls.top

        Text {
            objectName: "meetingCallStageText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 32)
            visible: screen.call.connecting || screen.call.error.length > 0
            text: screen.call.connecting ? L10n.callConnecting : screen.call.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.textTitle
            font.pixelSize: Theme.bodyLargeSize
        }

        Item {
            id: mainArea
            objectName: "meetingCallMainArea"
            anchors.fill: parent
            visible: !screen.call.connecting && screen.call.error.length === 0

            Text {
                objectName: "meetingCallWaiting"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 32)
                visible: screen.shownCount === 0
                text: L10n.meetingWaitingForParticipants
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: Theme.textTitle
                font.pixelSize: Theme.bodyLargeSize
            }

            Repeater {
                model: screen.call.tiles
                delegate: MeetingVideoTile {
                    id: tile
                    required property int index
                    required property string identity
                    required label
                    required videoShown
                    objectName: "meetingCallTile" + index
                    readonly property int n: screen.shownCount
                    readonly property real rowHeight: (mainArea.height - 4) / 2
                    visible: index < 4
                    x: n === 2 ? index * ((mainArea.width - 4) / 2 + 4)
                               : (n >= 3 && index === 1) || (n >= 4 && index === 3) ? mainArea.width / 2 : 0
                    y: n >= 3 && index >= 2 ? rowHeight + 4 : 0
                    width: n === 1 || (n === 3 && index === 2) ? mainArea.width
                                                              : n === 2 ? (mainArea.width - 4) / 2 : mainArea.width / 2
                    height: n >= 3 ? rowHeight : mainArea.height
                    Component.onCompleted: screen.call.setParticipantSink(tile.identity, tile.videoSink)
                    Component.onDestruction: {
                        if (screen.call)
                            screen.call.releaseParticipantSink(tile.identity, tile.videoSink)
                    }
                }
            }

            MeetingVideoTile {
                id: selfTile
                objectName: "meetingCallSelfTile"
                z: 1
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.rightMargin: 12
                anchors.bottomMargin: 12
                width: screen.call.selfTileWidth
                height: screen.call.selfTileHeight
                label: L10n.callOwnPreview
                videoShown: screen.call.selfVideoShown
                mirrored: true
                Component.onCompleted: screen.call.setLocalVideoSink(selfTile.videoSink)
            }
        }
    }

    // Four buttons spaced evenly: full screen, microphone, camera, hang up.
    Item {
        id: controls
        objectName: "meetingCallControls"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 80
        readonly property real gap: (width - 4 * 64) / 5

        MeetingControlButton {
            objectName: "meetingCallFullscreenButton"
            x: controls.gap
            anchors.verticalCenter: parent.verticalCenter
            iconName: screen.call.fullscreen ? "fullscreen_exit" : "fullscreen"
            enabled: screen.call.roomJoined
            onClicked: screen.call.toggleFullscreen()
        }
        MeetingControlButton {
            objectName: "meetingCallMicButton"
            x: 2 * controls.gap + 64
            anchors.verticalCenter: parent.verticalCenter
            iconName: screen.call.micOn ? "mic" : "mic_off"
            toolTipText: screen.call.microphoneMissing ? "Микрофон не найден" : ""
            enabled: screen.call.roomJoined
            onClicked: screen.call.toggleMic()
        }
        MeetingControlButton {
            objectName: "meetingCallCameraButton"
            x: 3 * controls.gap + 2 * 64
            anchors.verticalCenter: parent.verticalCenter
            iconName: screen.call.camOn ? "videocam" : "videocam_off"
            toolTipText: screen.call.cameraMissing ? "Камера не найдена"
                                                   : screen.call.camOn ? L10n.callCameraOn : L10n.callCameraOff
            enabled: screen.call.roomJoined
            onClicked: screen.call.toggleCam()
        }
        MeetingControlButton {
            objectName: "meetingCallHangUpButton"
            x: 4 * controls.gap + 3 * 64
            anchors.verticalCenter: parent.verticalCenter
            iconName: "call_end"
            toolTipText: L10n.callEnd
            fill: Theme.error
            onClicked: screen.call.hangUp()
        }
    }
}
