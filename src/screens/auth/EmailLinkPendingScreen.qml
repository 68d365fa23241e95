import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Auth

// "Check your mail" (route "/auth/check-email?email=..."): waits for the e-mailed link; a
// completed sign-in leads home by itself.
Rectangle {
    id: screen
    objectName: "emailLinkPendingScreen"

    property RouterPage routePage
    readonly property var routeArguments: routePage ? routePage.arguments : ({})
    property EmailLinkPendingScreenState pendingState: EmailLinkPendingScreenState {
        email: screen.routeArguments.email !== undefined ? screen.routeArguments.email : ""
    }

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.pendingState
        function onReplaceLocation(location) { AppNavigation.router.go(location) }
    }

    VAppBar {
        id: appBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Проверьте почту"
    }

    ColumnLayout {
        width: Math.min(420, screen.width - 48)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        spacing: 16

        Item { Layout.fillHeight: true }

        Text {
            objectName: "sentTo"
            Layout.fillWidth: true
            text: "Письмо отправлено на <b>" + screen.plainText(screen.pendingState.email) + "</b>"
            textFormat: Text.StyledText
            color: Theme.textBody
            font.pixelSize: Theme.bodyLargeSize
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "pendingHint"
            Layout.fillWidth: true
            text: "Откройте ссылку из письма на этом телефоне — после перехода вы войдёте в приложение. Если почта открылась во встроенном браузере, через меню выберите «Открыть в Chrome» или другом браузере."
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: Theme.bodyMediumSize
            wrapMode: Text.Wrap
        }
        VOutlinedButton {
            objectName: "haveCodeButton"
            Layout.fillWidth: true
            text: "У меня есть код из письма"
            onClicked: screen.pendingState.openCodeScreen()
        }
        VTextButton {
            objectName: "changeAddressButton"
            Layout.alignment: Qt.AlignHCenter
            text: "Изменить адрес"
            onClicked: screen.pendingState.changeAddress()
        }

        Item { Layout.fillHeight: true }
    }

    // The address is shown as text, never as markup.
    function plainText(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }
}
