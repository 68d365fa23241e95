import QtQuick
import QtQuick.Controls
import Verta

// The root view: the router-driven application inside the four application-wide layers, in the
// theme of its theme manager and the shown language.
ApplicationWindow {
    id: window
    objectName: "vertaAppWindow"
    width: 420
    height: 800
    visible: true
    title: L10n.appTitle !== "" ? L10n.appTitle : "Verta"
    color: Theme.background

    // The theme manager lives as long as the root view.
    AppThemeManager {
        id: themeManager
        objectName: "appThemeManager"
    }
    Component.onCompleted: Theme.manager = themeManager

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
                    RouterView {
                        objectName: "routerOutput"
                        anchors.fill: parent
                        router: AppNavigation.router
                    }
                }
            }
        }
    }
}
