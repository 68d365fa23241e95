import QtQuick
import QtQuick.Controls
import Verta

// The root view: the router-driven application inside the four application-wide layers.
ApplicationWindow {
    id: window
    objectName: "vertaAppWindow"
    width: 420
    height: 800
    visible: true
    title: "Verta"

    FcmLifecycleSync {
        objectName: "fcmLifecycleSync"
        anchors.fill: parent
        HubNotificationsListener {
            objectName: "hubNotificationsListener"
            anchors.fill: parent
            AppReleasePrompt {
                objectName: "appReleasePrompt"
                anchors.fill: parent
                VoiceCallIncomingOverlay {
                    objectName: "voiceCallIncomingOverlay"
                    anchors.fill: parent
                    Item {
                        objectName: "routerOutput"
                        anchors.fill: parent
                    }
                }
            }
        }
    }
}
