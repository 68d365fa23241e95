import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Auth

// Sign-in (route "/auth"): password sign-in, sign-up, or a sign-in link by e-mail. The texts are
// Russian in every interface language.
Rectangle {
    id: screen
    objectName: "emailAuthScreen"

    property EmailAuthScreenState authState: EmailAuthScreenState {
        snackBarHost: AppNavigation.rootNavigator
    }

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.authState
        function onMessage(text) { AppNavigation.rootNavigator.showSnackBarText(text) }
        function onReplaceLocation(location) { AppNavigation.router.go(location) }
    }

    VAppBar {
        id: appBar
        scrollBody: scroller
        objectName: "emailAuthAppBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: screen.authState.title
    }

    Flickable {
        id: scroller
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: Math.max(height, column.implicitHeight + 48)
        interactive: contentHeight > height
        clip: true

        ColumnLayout {
            id: column
            width: Math.min(420, scroller.width - 48)
            x: (scroller.width - width) / 2
            y: Math.max(24, (scroller.height - implicitHeight) / 2)
            spacing: 12
            enabled: !screen.authState.busy

            Text {
                objectName: "emailAuthHeading"
                Layout.fillWidth: true
                text: screen.authState.title
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                color: Theme.textTitle
                font.pixelSize: Theme.titleSize
                font.weight: Theme.titleWeight
                wrapMode: Text.Wrap
            }

            Text {
                objectName: "emailLinkNote"
                Layout.fillWidth: true
                visible: screen.authState.emailLinkMode
                text: "Мы отправим письмо со ссылкой для входа. Откройте её на этом телефоне."
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: Theme.bodyMediumSize
                wrapMode: Text.Wrap
            }

            VTextField {
                id: emailField
                objectName: "emailField"
                Layout.fillWidth: true
                label: "Электронная почта"
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                text: screen.authState.email
                errorText: screen.authState.emailError
                input.onTextEdited: screen.authState.email = input.text
                onAccepted: {
                    if (screen.authState.emailLinkMode)
                        screen.authState.submit()
                    else
                        passwordField.input.forceActiveFocus()
                }
            }

            VTextField {
                id: passwordField
                objectName: "passwordField"
                Layout.fillWidth: true
                visible: !screen.authState.emailLinkMode
                label: "Пароль"
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                text: screen.authState.password
                errorText: screen.authState.passwordError
                input.onTextEdited: screen.authState.password = input.text
                onAccepted: screen.authState.submit()
            }

            VCheckBox {
                objectName: "rememberBox"
                Layout.fillWidth: true
                visible: !screen.authState.emailLinkMode && !screen.authState.signUpMode
                text: "Запомнить пароль на этом устройстве"
                checked: screen.authState.remember
                onToggled: screen.authState.remember = checked
            }

            VFilledButton {
                id: mainButton
                objectName: "mainButton"
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: screen.authState.busy ? "" : screen.authState.mainButtonText
                onClicked: screen.authState.submit()

                VSpinner {
                    objectName: "mainButtonProgress"
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    visible: screen.authState.busy
                    color: Theme.buttonForeground
                }
            }

            VOutlinedButton {
                objectName: "storedPasswordButton"
                Layout.fillWidth: true
                visible: screen.authState.storedPasswordButtonVisible
                enabled: screen.authState.hasStoredPassword && !screen.authState.busy
                text: screen.authState.storedPasswordButtonText
                onClicked: screen.authState.signInWithStoredCredentials()
            }

            VTextButton {
                objectName: "linkToggle"
                Layout.alignment: Qt.AlignHCenter
                text: screen.authState.linkToggleText
                onClicked: screen.authState.toggleEmailLink()
            }

            VTextButton {
                objectName: "signUpToggle"
                Layout.alignment: Qt.AlignHCenter
                visible: !screen.authState.emailLinkMode
                text: screen.authState.signUpToggleText
                onClicked: screen.authState.toggleSignUp()
            }
        }
    }
}
