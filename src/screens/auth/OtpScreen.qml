import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Auth

// The six-digit code from the e-mail (route "/otp?email=...").
Rectangle {
    id: screen
    objectName: "otpScreen"

    property RouterPage routePage
    readonly property var routeArguments: routePage ? routePage.arguments : ({})
    property OtpScreenState otpState: OtpScreenState {
        snackBarHost: AppNavigation.rootNavigator
        email: screen.routeArguments.email !== undefined ? screen.routeArguments.email : ""
    }

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.otpState
        function onMessage(text) { AppNavigation.rootNavigator.showSnackBarText(text) }
        function onReplaceLocation(location) { AppNavigation.router.go(location) }
    }

    VAppBar {
        id: appBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Код из письма"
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
            text: "Письмо отправлено на " + screen.otpState.email
            textFormat: Text.PlainText
            color: Theme.textBody
            font.pixelSize: Theme.bodyLargeSize
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "otpHint"
            Layout.fillWidth: true
            text: "Этот экран — только если в письме есть шестизначный код. Обычно достаточно открыть ссылку из письма на экране «Проверьте почту»."
            textFormat: Text.PlainText
            color: Theme.textMuted
            font.pixelSize: Theme.bodyMediumSize
            wrapMode: Text.Wrap
        }
        VTextField {
            objectName: "codeField"
            Layout.fillWidth: true
            enabled: !screen.otpState.busy
            label: "OTP-код"
            inputMethodHints: Qt.ImhDigitsOnly
            maximumLength: 6
            showCounter: true
            text: screen.otpState.code
            input.onTextEdited: screen.otpState.code = input.text
            onAccepted: screen.otpState.verify()
        }
        VFilledButton {
            objectName: "verifyButton"
            Layout.fillWidth: true
            enabled: !screen.otpState.busy
            text: screen.otpState.busy ? "" : "Подтвердить"
            onClicked: screen.otpState.verify()

            VSpinner {
                anchors.centerIn: parent
                width: 20
                height: 20
                visible: screen.otpState.busy
                color: Theme.buttonForeground
            }
        }

        Item { Layout.fillHeight: true }
    }
}
