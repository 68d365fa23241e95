import QtQuick
import QtQuick.Layouts
import QtMultimedia
import Verta.Platform
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.Screens.VoiceCalls

// The page of one running voice or video call, pushed full screen on the root navigator with the
// arguments callId, livekitUrl, token, isCaller, peerLabel and isVideo. The call's phase, its
// duration, the other side's video and one's own camera; the camera and end buttons. Escape (the
// back action) hangs up before the end and closes the page after it.
Rectangle {
    id: screen
    objectName: "voiceCallScreen"

    property RouterPage routePage
    readonly property var args: routePage ? routePage.arguments : ({})
    property VoiceCallScreenState call: VoiceCallScreenState {
        callId: screen.args.callId !== undefined ? String(screen.args.callId) : ""
        livekitUrl: screen.args.livekitUrl !== undefined ? String(screen.args.livekitUrl) : ""
        token: screen.args.token !== undefined ? String(screen.args.token) : ""
        isCaller: screen.args.isCaller === true
        peerLabel: screen.args.peerLabel !== undefined && screen.args.peerLabel !== null ? String(screen.args.peerLabel) : ""
        isVideo: screen.args.isVideo === true
    }
    readonly property bool ended: call.phase === VoiceCallScreenState.Phase.Ended

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720
    focus: true

    Keys.onEscapePressed: function(event) {
        event.accepted = true
        if (screen.call.backRequested() && screen.routePage)
            screen.routePage.close(undefined)
    }

    Connections {
        target: screen.call
        function onCloseRequested() {
            if (screen.routePage)
                screen.routePage.close(undefined)
        }
        function onSnackBarRequested(text) { AppNavigation.rootNavigator.showSnackBarText(text, 4000) }
    }

    Rectangle {
        id: appBar
        objectName: "voiceCallAppBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56
        color: Theme.callAccent

        Text {
            objectName: "voiceCallTitle"
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            text: screen.call.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.onCallAccent
            font.pixelSize: Theme.appBarTitleSize
            font.weight: Theme.appBarTitleWeight
        }
    }

    // The other side's video (or the title), with one's own preview over its lower right corner.
    Rectangle {
        id: videoArea
        objectName: "voiceCallVideoArea"
        visible: screen.call.videoLayout
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: videoControls.top
        color: "black"

        VideoOutput {
            id: remoteVideo
            objectName: "voiceCallRemoteVideo"
            anchors.fill: parent
            visible: screen.call.remoteVideoShown
            fillMode: VideoOutput.PreserveAspectFit
            Component.onCompleted: screen.call.setRemoteVideoSink(remoteVideo.videoSink)
        }

        Text {
            objectName: "voiceCallRemoteTitle"
            anchors.centerIn: parent
            visible: !screen.call.remoteVideoShown
            text: screen.call.title
            textFormat: Text.PlainText
            color: "#eeeeee"
            font.pixelSize: 22
        }

        Rectangle {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 12
            radius: 6
            color: "#99000000"
            width: cornerLabel.implicitWidth + 16
            height: cornerLabel.implicitHeight + 8
            Text {
                id: cornerLabel
                objectName: "voiceCallCornerTitle"
                anchors.centerIn: parent
                text: screen.call.title
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 13
            }
        }

        VRoundedFrame {
            id: preview
            objectName: "voiceCallOwnPreview"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 12
            width: 100
            height: 140
            radius: 10
            color: "#333333"

            VideoOutput {
                id: localVideo
                objectName: "voiceCallLocalVideo"
                anchors.fill: parent
                visible: screen.call.localVideoShown
                fillMode: VideoOutput.PreserveAspectCrop
                Component.onCompleted: screen.call.setLocalVideoSink(localVideo.videoSink)
            }
            Text {
                objectName: "voiceCallOwnLabel"
                anchors.centerIn: parent
                visible: !screen.call.localVideoShown
                text: L10n.callOwnPreview
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 16
            }
            Text {
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.margins: 6
                visible: screen.call.localVideoShown
                text: L10n.callOwnPreview
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 12
            }
        }
    }

    ColumnLayout {
        id: videoControls
        visible: screen.call.videoLayout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        spacing: 8

        Text {
            objectName: "voiceCallVideoStatus"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.call.statusText
            textFormat: Text.PlainText
            color: Theme.textTitle
            font.pixelSize: Theme.bodyLargeSize
        }
        Text {
            objectName: "voiceCallNoMicrophoneVideo"
            Layout.fillWidth: true
            visible: screen.call.microphoneMissing
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Микрофон не найден: собеседник вас не слышит"
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: Theme.bodyMediumSize
        }
        Text {
            objectName: "voiceCallVideoDuration"
            Layout.alignment: Qt.AlignHCenter
            visible: screen.call.phase === VoiceCallScreenState.Phase.Connected
            text: screen.call.durationText
            textFormat: Text.PlainText
            color: Theme.textTitle
            font.pixelSize: 28
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 24
            CallRoundButton {
                objectName: "voiceCallCameraButton"
                iconName: screen.call.cameraOn ? "videocam" : "videocam_off"
                toolTipText: screen.call.cameraMissing ? "Камера не найдена"
                                                       : screen.call.cameraOn ? L10n.callCameraOn : L10n.callCameraOff
                fill: "#555555"
                enabled: screen.call.roomJoined
                onClicked: screen.call.toggleCamera()
            }
            CallRoundButton {
                objectName: "voiceCallEndButtonVideo"
                iconName: "call_end"
                toolTipText: L10n.callEnd
                fill: Theme.callAccent
                onClicked: screen.call.hangUp()
            }
        }
    }

    // The voice layout: a voice call in any phase, a video call once ended.
    ColumnLayout {
        id: voiceLayout
        visible: !screen.call.videoLayout
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 16

        VIcon {
            objectName: "voiceCallPhoneIcon"
            Layout.alignment: Qt.AlignHCenter
            size: 96
            name: screen.ended ? "call_end" : "call"
            color: screen.ended ? "white" : Theme.textMuted
            opacity: screen.ended ? 0.4 : 1
            Rectangle {
                anchors.fill: parent
                z: -1
                radius: width / 2
                color: screen.ended ? "#888888" : "transparent"
            }
        }
        Text {
            objectName: "voiceCallStatus"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.call.statusText
            textFormat: Text.PlainText
            color: Theme.textTitle
            font.pixelSize: Theme.bodyLargeSize + 2
        }
        Text {
            objectName: "voiceCallNoMicrophone"
            Layout.fillWidth: true
            visible: screen.call.microphoneMissing && !screen.ended
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Микрофон не найден: собеседник вас не слышит"
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: Theme.bodyMediumSize
        }
        Text {
            objectName: "voiceCallDuration"
            Layout.alignment: Qt.AlignHCenter
            visible: screen.call.phase === VoiceCallScreenState.Phase.Connected
            text: screen.call.durationText
            textFormat: Text.PlainText
            color: Theme.textTitle
            font.pixelSize: 40
        }
        VButton {
            objectName: "voiceCallEndButton"
            Layout.alignment: Qt.AlignHCenter
            visible: !screen.ended
            iconName: "call_end"
            text: L10n.callEnd
            onClicked: screen.call.hangUp()
        }
    }
}
