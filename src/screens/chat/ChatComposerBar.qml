import QtQuick
import QtQuick.Controls.Basic as Basic
import Verta.Platform
import Verta.Core
import Verta.Theme
import Verta.Controls
import Verta.Screens.Chat

// The input row of a channel screen, left to right: the text field (Enter sends, Shift+Enter
// breaks the line), the attachment button (the sheet "Фото" / "PDF", then the file dialog), the
// voice button (records; pressed again, sends) and the send button. Which control is enabled
// follows the composer's flags; a failed text send gives the text back with the reason.
Rectangle {
    id: bar
    objectName: "chatComposerBar"

    required property ChatChannelScreenState chat
    readonly property ChatComposerState composer: ChatComposerState {
        screen: bar.chat
    }

    height: input.height + 16
    color: Theme.surface

    // The channel opens ready to type in: the field takes the keys the first time it can.
    property bool focusTaken: false
    function takeFirstFocus() {
        if (bar.focusTaken || !input.enabled)
            return
        bar.focusTaken = true
        input.input.forceActiveFocus()
    }
    Component.onCompleted: bar.takeFirstFocus()

    function sendInput() {
        if (bar.composer.canSend && bar.chat.send(input.text))
            input.text = ""
    }

    Connections {
        target: bar.chat
        function onSendFailed(text, message) {
            // Nothing typed is lost: the text comes back before anything typed meanwhile.
            const typed = input.text
            input.text = typed.trim() === "" ? text : text + "\n" + typed
            input.input.cursorPosition = text.length
            AppNavigation.rootNavigator.showSnackBarText(message, 4000)
        }
    }
    Connections {
        target: bar.composer
        function onSnackBarRequested(text, durationMs) {
            AppNavigation.rootNavigator.showSnackBarText(text, durationMs)
        }
    }

    VTextArea {
        id: input
        objectName: "chatMessageInput"
        anchors.left: parent.left
        anchors.right: attachButton.left
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        label: L10n.chatMessageHint
        maxLines: 6
        submitOnReturn: true
        enabled: bar.composer.canType
        onEnabledChanged: bar.takeFirstFocus()
        onSubmitted: bar.sendInput()
    }

    VTextButton {
        id: attachButton
        objectName: "chatAttachButton"
        anchors.right: voiceButton.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        leftPadding: 0
        rightPadding: 0
        enabled: bar.composer.canAttach
        Accessible.name: "Вложение"
        onClicked: attachmentSheet.open()
        VIcon {
            anchors.centerIn: parent
            visible: !bar.composer.attachmentSending
            opacity: attachButton.enabled ? 1 : 0.4
            name: "attach_file"
            color: Theme.textMuted
        }
        VSpinner {
            objectName: "chatAttachSpinner"
            anchors.centerIn: parent
            width: 20
            height: 20
            visible: bar.composer.attachmentSending
        }
    }

    Basic.Button {
        id: voiceButton
        objectName: "chatVoiceButton"
        anchors.right: sendButton.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        padding: 0
        enabled: bar.composer.canRecord
        Accessible.name: bar.composer.recording ? "Нажмите, чтобы отправить" : "Голосовое сообщение"
        Basic.ToolTip.visible: voiceButton.hovered
        Basic.ToolTip.text: bar.composer.recording ? "Нажмите, чтобы отправить" : "Голосовое сообщение"
        Basic.ToolTip.delay: 500
        onClicked: bar.composer.toggleVoice()
        background: Rectangle {
            radius: 12
            color: bar.composer.recording ? Theme.error : Theme.primary
            opacity: voiceButton.enabled ? (voiceButton.down ? 0.8 : 1) : 0.5
        }
        contentItem: Item {
            VSpinner {
                objectName: "chatVoiceSpinner"
                anchors.centerIn: parent
                width: 22
                height: 22
                color: "white"
                visible: bar.composer.voiceSending
            }
            VIcon {
                objectName: "chatVoiceIcon"
                anchors.centerIn: parent
                visible: !bar.composer.voiceSending
                name: bar.composer.recording ? "stop" : "mic"
                color: "white"
            }
        }
    }

    VFilledButton {
        id: sendButton
        objectName: "chatSendButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        iconName: "send"
        enabled: bar.composer.canSend && input.text.trim() !== ""
        Accessible.name: "Отправить"
        onClicked: bar.sendInput()
    }

    ChatAttachmentSheet {
        id: attachmentSheet
        onChosen: kind => bar.composer.pickAndSend(kind)
    }
}
