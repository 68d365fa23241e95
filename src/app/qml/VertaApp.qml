import QtQuick
import QtQuick.Controls
import Verta
import Verta.Core
import Verta.Platform
import Verta.Theme

// The root view: the router-driven application inside the four application-wide layers, in the
// theme of the application's theme manager (the one the Theme singleton follows) and the shown
// language. The size below is the first run's; the launch puts the window where it was last time
// and shows it.
ApplicationWindow {
    id: window
    objectName: "vertaAppWindow"
    width: 1120
    height: 760
    minimumWidth: 400
    minimumHeight: 600
    visible: false
    title: L10n.appTitle !== "" ? L10n.appTitle : "Verta"
    color: Theme.background
    // The controls' locale (numbers, dates) is the interface language's.
    // Qt 6.4 describes no QLocale type to the QML tools; the property and Qt.locale() are sound.
    locale: Qt.locale(L10n.localeName) // qmllint disable type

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
