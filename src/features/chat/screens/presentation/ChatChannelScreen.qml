import QtQuick
import QtQuick.Controls.Basic as Basic
import Verta.Platform
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.Chat
import Verta.ChatScreens

// The conversation of one channel (routes "/chat/channel" for the general chat and
// "/chat/channel/<id>" with the optional "title" and "branch"): the app bar with the title and
// the two call buttons, the messages (spinner while loading, the error view with "Повторить"),
// and the input: Enter sends, Shift+Enter breaks the line.
Rectangle {
    id: screen
    objectName: "chatChannelScreen"

    property RouterPage routePage
    readonly property var routeArguments: routePage ? routePage.arguments : ({})
    property ChatChannelScreenState chat: ChatChannelScreenState {
        channelId: screen.routeArguments.channelId !== undefined && screen.routeArguments.channelId !== null
                   ? String(screen.routeArguments.channelId) : ""
        hasTitle: screen.routeArguments.title !== undefined && screen.routeArguments.title !== null
        title: hasTitle ? String(screen.routeArguments.title) : ""
        isBranch: screen.routeArguments.branch === true
        shown: screen.visible
    }

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    function goBack() {
        if (screen.routePage && screen.routePage.close(undefined))
            return
        AppNavigation.router.pop(undefined)
    }

    function sendInput() {
        if (screen.chat.send(input.text))
            input.text = ""
    }

    Connections {
        target: screen.chat
        function onSendFailed(text, message) {
            // Nothing typed is lost: the text comes back before anything typed meanwhile.
            const typed = input.text
            input.text = typed.trim() === "" ? text : text + "\n" + typed
            input.input.cursorPosition = text.length
            AppNavigation.rootNavigator.showSnackBarText(message, 4000)
        }
        function onSnackBarRequested(text) { AppNavigation.rootNavigator.showSnackBarText(text, 4000) }
        function onReplaceRequested(location) {
            if (screen.routePage)
                screen.routePage.close(undefined)
            AppNavigation.router.pushFromQml(location)
        }
    }

    Rectangle {
        id: appBar
        objectName: "chatChannelAppBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56
        color: Theme.appBarBackground

        VTextButton {
            id: backArrow
            objectName: "chatChannelBackArrow"
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2190"
            labelColor: Theme.appBarForeground
            font.pixelSize: 20
            Accessible.name: "Назад"
            onClicked: screen.goBack()
        }
        Text {
            objectName: "chatChannelTitle"
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: backArrow.right
            anchors.right: videoButton.left
            anchors.leftMargin: 4
            anchors.rightMargin: 8
            text: screen.chat.shownTitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.appBarForeground
            font.pixelSize: Theme.appBarTitleSize
            font.weight: Theme.appBarTitleWeight
        }
        VTextButton {
            id: videoButton
            objectName: "chatVideoCallButton"
            anchors.right: voiceButton.left
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            Accessible.name: L10n.callVideo
            Basic.ToolTip.visible: videoButton.hovered
            Basic.ToolTip.text: L10n.callVideo
            Basic.ToolTip.delay: 500
            onClicked: screen.chat.startVideoCall()
            Image {
                anchors.centerIn: parent
                source: "qrc:/Verta/VoiceCalls/presentation/icons/videocam.svg"
                sourceSize.width: 24
                sourceSize.height: 24
            }
        }
        VTextButton {
            id: voiceButton
            objectName: "chatVoiceCallButton"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            Accessible.name: L10n.callAction
            Basic.ToolTip.visible: voiceButton.hovered
            Basic.ToolTip.text: L10n.callAction
            Basic.ToolTip.delay: 500
            onClicked: screen.chat.startVoiceCall()
            Image {
                anchors.centerIn: parent
                source: "qrc:/Verta/VoiceCalls/presentation/icons/phone.svg"
                sourceSize.width: 24
                sourceSize.height: 24
            }
        }
    }

    Item {
        id: mainArea
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: inputRow.top

        VSpinner {
            objectName: "chatChannelSpinner"
            anchors.centerIn: parent
            width: 40
            height: 40
            visible: screen.chat.status === ChatChannelScreenState.Status.Loading
        }
        VErrorView {
            objectName: "chatChannelError"
            anchors.fill: parent
            visible: screen.chat.status === ChatChannelScreenState.Status.Error
            message: screen.chat.errorMessage
            onRetry: screen.chat.retry()
        }
        ChatMessageList {
            id: messages
            anchors.fill: parent
            visible: screen.chat.status === ChatChannelScreenState.Status.Ready
            timeline: screen.chat.timeline
        }
        VSpinner {
            objectName: "chatOlderSpinner"
            anchors.top: parent.top
            anchors.topMargin: 8
            anchors.horizontalCenter: parent.horizontalCenter
            width: 24
            height: 24
            visible: messages.visible && screen.chat.timeline.loadingOlder
        }
    }

    Rectangle {
        id: inputRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: input.height + 16
        color: Theme.surface

        VTextArea {
            id: input
            objectName: "chatMessageInput"
            anchors.left: parent.left
            anchors.right: sendButton.left
            anchors.leftMargin: 12
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            label: L10n.chatMessageHint
            maxLines: 6
            submitOnReturn: true
            enabled: screen.chat.status === ChatChannelScreenState.Status.Ready
            onSubmitted: screen.sendInput()
        }
        VFilledButton {
            id: sendButton
            objectName: "chatSendButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: "\u27A4"
            enabled: screen.chat.status === ChatChannelScreenState.Status.Ready && input.text.trim() !== ""
            Accessible.name: "Отправить"
            onClicked: screen.sendInput()
        }
    }
}
