pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Feedback

// Feedback to the organisers (route "/feedback"): the message, the send button, and the member's
// earlier messages with their status and the reply.
Rectangle {
    id: screen
    objectName: "feedbackScreen"

    property RouterPage routePage
    property FeedbackScreenState feedback: FeedbackScreenState {}

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.feedback
        function onMessage(text) { AppNavigation.rootNavigator.showSnackBarText(text) }
    }

    VAppBar {
        id: appBar
        scrollBody: content
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Обратная связь"
        backVisible: true
        backObjectName: "feedbackBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    Flickable {
        id: content
        objectName: "feedbackContent"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: Math.min(content.width - 32, 720)
            spacing: 12

            Text {
                objectName: "feedbackIntro"
                Layout.fillWidth: true
                text: "Любой зарегистрированный пользователь может оставить сообщение. Администраторы увидят его в режиме администратора."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textBody
                font.pixelSize: Theme.bodyLargeSize
            }
            VTextArea {
                objectName: "feedbackMessage"
                Layout.fillWidth: true
                label: "Сообщение"
                minLines: 3
                maxLines: 8
                text: screen.feedback.text
                onTextChanged: screen.feedback.text = text
            }
            VFilledButton {
                id: sendButton
                objectName: "feedbackSend"
                Layout.fillWidth: true
                text: "Отправить"
                enabled: !screen.feedback.sending
                // While sending a small progress indicator takes the label's place.
                labelColor: screen.feedback.sending ? "transparent" : Theme.buttonForeground
                onClicked: screen.feedback.submit()

                VSpinner {
                    objectName: "feedbackSendProgress"
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    color: Theme.buttonDisabledForeground
                    visible: screen.feedback.sending
                }
            }

            // A failed read of the earlier messages says so, with "Повторить".
            VErrorView {
                objectName: "feedbackLoadError"
                Layout.fillWidth: true
                visible: screen.feedback.loadError !== ""
                message: screen.feedback.loadError
                onRetry: screen.feedback.reload()
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 8
                implicitHeight: 1
                visible: screen.feedback.items.count > 0
                color: Theme.divider
            }
            Text {
                objectName: "feedbackHistoryHeading"
                Layout.fillWidth: true
                visible: screen.feedback.items.count > 0
                text: "Ваши сообщения"
                textFormat: Text.PlainText
                color: Theme.textTitle
                font.pixelSize: Theme.titleSize
                font.weight: Theme.titleWeight
            }
            Repeater {
                model: screen.feedback.items
                VCard {
                    id: itemCard
                    required property int index
                    required property string message
                    required property string statusLine
                    objectName: "feedbackItem_" + index
                    Layout.fillWidth: true
                    implicitHeight: itemColumn.implicitHeight + 24

                    Column {
                        id: itemColumn
                        x: 16
                        y: 12
                        width: parent.width - 32
                        spacing: 4
                        Text {
                            objectName: "feedbackItemMessage"
                            width: parent.width
                            text: itemCard.message
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.textBody
                            font.pixelSize: Theme.bodyLargeSize
                        }
                        Text {
                            objectName: "feedbackItemStatus"
                            width: parent.width
                            text: itemCard.statusLine
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.textBodyMedium
                            font.pixelSize: Theme.bodyMediumSize
                        }
                    }
                }
            }
        }
    }
}
