import QtQuick
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.Screens.Chat

// The banner above the conversation while another member asks to delete a message: "Отклонить"
// and "Удалить" act on the first such request; both wait while an action runs.
Rectangle {
    id: banner
    objectName: "chatDeleteBanner"

    property ChatMessageDeletions deletions

    visible: banner.deletions !== null && banner.deletions.incomingCount > 0
    height: visible ? row.implicitHeight + 16 : 0
    color: Theme.cardBackground

    Item {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        implicitHeight: Math.max(label.implicitHeight, confirm.implicitHeight)

        Text {
            id: label
            objectName: "chatDeleteBannerText"
            anchors.left: parent.left
            anchors.right: reject.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.chatDeleteBannerText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textBody
            font.pixelSize: Theme.bodyMediumSize
        }
        VTextButton {
            id: reject
            objectName: "chatDeleteReject"
            anchors.right: confirm.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.chatDeleteRejectAction
            enabled: banner.deletions !== null && !banner.deletions.busy
            onClicked: banner.deletions.rejectFirst()
        }
        VFilledButton {
            id: confirm
            objectName: "chatDeleteConfirm"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.chatDeleteConfirmAction
            enabled: banner.deletions !== null && !banner.deletions.busy
            onClicked: banner.deletions.confirmFirst()
        }
    }
}
