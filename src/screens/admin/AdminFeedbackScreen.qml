pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Admin

// The organisers' answers to member feedback ("/admin/feedback"), for portal administrators: the
// members' messages with their status and a reply dialog for each.
Rectangle {
    id: screen
    objectName: "adminFeedbackScreen"

    property RouterPage routePage
    property AdminAccessState access: AdminAccessState {}
    property AdminFeedbackState feedback: AdminFeedbackState {}
    property string replyId: ""
    property string replyDraft: ""

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.feedback
        function onMessage(text) { AppNavigation.rootNavigator.showSnackBarText(text) }
    }

    Text {
        objectName: "adminFeedbackDenied"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: !screen.access.allowed
        text: "Доступ только администраторам."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.textBody
        font.pixelSize: Theme.bodyLargeSize
    }

    VAppBar {
        id: appBar
        scrollBody: content
        visible: screen.access.allowed
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Обратная связь"
        backVisible: true
        backObjectName: "adminBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }
    VSpinner {
        objectName: "adminFeedbackLoading"
        anchors.centerIn: parent
        visible: screen.access.allowed && screen.feedback.loading
    }
    Text {
        objectName: "adminFeedbackSignedOut"
        anchors.centerIn: parent
        visible: screen.access.allowed && screen.feedback.signedOut
        text: "Нет сессии."
        textFormat: Text.PlainText
        color: Theme.textBody
        font.pixelSize: Theme.bodyLargeSize
    }

    VErrorView {
        id: failed
        objectName: "adminFeedbackError"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        visible: screen.access.allowed && !screen.feedback.loading && screen.feedback.error !== ""
        height: visible ? implicitHeight : 0
        message: screen.feedback.error
        onRetry: screen.feedback.reload()
    }

    Flickable {
        id: content
        objectName: "adminFeedbackList"
        anchors.top: failed.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: screen.access.allowed && !screen.feedback.loading
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: (content.width - width) / 2
            y: 16
            width: Math.min(content.width - 32, 760)
            spacing: 8
            Repeater {
                model: screen.feedback.rows
                VCard {
                    id: card
                    required property string rowId
                    required property string title
                    required property string subtitle
                    objectName: "adminFeedbackItem_" + card.rowId
                    Layout.fillWidth: true
                    implicitHeight: Math.max(texts.implicitHeight + 24, 64)
                    Column {
                        id: texts
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.right: replyButton.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Text {
                            objectName: "adminFeedbackMessage"
                            width: parent.width
                            text: card.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.textBody
                            font.pixelSize: Theme.bodyLargeSize
                        }
                        Text {
                            objectName: "adminFeedbackStatus"
                            width: parent.width
                            text: card.subtitle
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.textMuted
                            font.pixelSize: Theme.bodyMediumSize
                        }
                    }
                    VTextButton {
                        id: replyButton
                        objectName: "adminFeedbackReply_" + card.rowId
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Ответить"
                        onClicked: {
                            screen.replyId = card.rowId
                            screen.replyDraft = screen.feedback.replyOf(card.rowId)
                            replyDialog.open()
                        }
                    }
                }
            }
        }
    }

    // The dialog's content is its own contentItem (a child declared inside a dialog would land
    // in the dialog's replaced default content and never be shown); the draft lives on the screen.
    VDialog {
        id: replyDialog
        objectName: "adminReplyDialog"
        title: "Ответ пользователю"
        acceptText: "Сохранить"
        rejectText: "Отмена"
        onAccepted: screen.feedback.reply(screen.replyId, screen.replyDraft)
        contentItem: VTextArea {
            objectName: "adminReplyText"
            implicitWidth: 340
            label: "Ответ"
            minLines: 4
            maxLines: 4
            text: screen.replyDraft
            onTextChanged: screen.replyDraft = text
        }
    }
}
