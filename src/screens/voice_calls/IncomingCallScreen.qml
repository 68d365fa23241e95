import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.VoiceCalls
import Verta.Screens.VoiceCalls

// The full-screen page that offers one ringing call, pushed on the root navigator for the
// application's call on screen (IncomingCalls): the caller's name, the question, and the accept
// and decline buttons (a progress indicator while either runs). It closes itself when the call
// stops ringing; Escape (the back action) closes it without an answer.
Rectangle {
    id: screen
    objectName: "incomingCallScreen"

    property RouterPage routePage
    property IncomingCallScreenState call: IncomingCallScreenState {}

    color: "black"
    implicitWidth: 420
    implicitHeight: 720
    focus: true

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
        function onSnackBarRequested(text, durationMs) {
            AppNavigation.rootNavigator.showSnackBarText(text, durationMs)
        }
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: buttons.top
        anchors.margins: 24
        spacing: 16

        Item { Layout.fillHeight: true }

        // The phone in the theme's primary colour, drawn on a 24-unit grid and multisampled.
        Item {
            objectName: "incomingCallIcon"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 96
            Layout.preferredHeight: 96
            layer.enabled: true
            layer.samples: 4
            layer.smooth: true
            Shape {
                width: 24
                height: 24
                scale: 4
                transformOrigin: Item.TopLeft
                ShapePath {
                    fillColor: Theme.primary
                    strokeColor: "transparent"
                    strokeWidth: 0
                    PathSvg {
                        path: "M7 2.5c.6 0 1 .3 1.2.8l1.5 3.6c.2.5.1 1-.3 1.4L7.7 9.9a12 12 0 0 0 6.4 6.4l1.6-1.7c.4-.4.9-.5 1.4-.3l3.6 1.5c.5.2.8.7.8 1.2v3c0 .9-.7 1.5-1.5 1.5C10.3 21.5 2.5 13.7 2.5 4c0-.8.6-1.5 1.5-1.5z"
                    }
                }
            }
        }
        Text {
            objectName: "incomingCallHeading"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.call.heading
            textFormat: Text.PlainText
            color: "#e0e0e0"
            font.pixelSize: 20
        }
        Text {
            objectName: "incomingCallCaller"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            // The caller as the incoming calls know it, while this page's call is the one on
            // screen (a second call's page may stand above this one); else the heading.
            text: IncomingCalls.callId === screen.call.callId && IncomingCalls.callerLabel.trim() !== ""
                  ? IncomingCalls.callerLabel : screen.call.heading
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 28
            font.bold: true
        }
        Text {
            objectName: "incomingCallQuestion"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.call.question
            textFormat: Text.PlainText
            color: "#bdbdbd"
            font.pixelSize: Theme.bodyLargeSize
        }

        Item { Layout.fillHeight: true }
    }

    ColumnLayout {
        id: buttons
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        spacing: 12

        IncomingCallButton {
            objectName: "incomingCallAccept"
            Layout.fillWidth: true
            visible: !screen.call.busy
            text: screen.call.acceptText
            iconName: "call"
            fill: "#2e7d32"
            onClicked: screen.call.accept()
        }
        IncomingCallButton {
            objectName: "incomingCallDecline"
            Layout.fillWidth: true
            visible: !screen.call.busy
            text: screen.call.declineText
            iconName: "call_end"
            fill: "#c62828"
            onClicked: screen.call.reject()
        }
        VSpinner {
            objectName: "incomingCallProgress"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredHeight: 116
            Layout.preferredWidth: 40
            visible: screen.call.busy
            color: "white"
        }
    }
}
