pragma ComponentBehavior: Bound

import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Admin

// The review of portal registrations ("/admin/portal-registrations"): every registration as a
// card, pending ones with "Одобрить" and "Отклонить"; pull down to refresh.
Rectangle {
    id: screen
    objectName: "adminRegistrationsScreen"

    property RouterPage routePage
    property AdminRegistrationsState review: AdminRegistrationsState {}

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.review
        function onMessage(text) { AppNavigation.rootNavigator.showSnackBarText(text) }
    }

    VAppBar {
        id: appBar
        scrollBody: list
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Доступ к порталам (legacy)"
        backVisible: true
        backObjectName: "adminBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    VSpinner {
        objectName: "adminRegistrationsLoading"
        anchors.centerIn: parent
        visible: screen.review.status === AdminRegistrationsState.Status.Loading
    }
    Text {
        id: message
        objectName: "adminRegistrationsMessage"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: text !== ""
        text: screen.review.status === AdminRegistrationsState.Status.Error ? "Ошибка: " + screen.review.errorText
            : screen.review.status === AdminRegistrationsState.Status.Denied
              ? "Раздел доступен только пользователям с ролью admin или super_admin в profiles."
            : screen.review.status === AdminRegistrationsState.Status.Empty ? "Нет заявок в portal_registrations" : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.textBody
        font.pixelSize: Theme.bodyLargeSize
    }
    VFilledButton {
        objectName: "retryButton"
        anchors.top: message.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        visible: screen.review.status === AdminRegistrationsState.Status.Error
        text: "Повторить"
        onClicked: screen.review.refresh()
    }

    ListView {
        id: list
        objectName: "adminRegistrationsList"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        visible: screen.review.status === AdminRegistrationsState.Status.List
        clip: true
        spacing: 8
        model: screen.review.rows
        delegate: VCard {
            id: card
            required property string rowId
            required property string title
            required property var lines
            required property bool actionable
            readonly property bool busy: screen.review.busyRevision >= 0 && screen.review.isBusy(card.rowId)
            objectName: "adminRegistration_" + card.rowId
            width: list.width
            implicitHeight: column.implicitHeight + 24

            Column {
                id: column
                x: 16
                y: 12
                width: parent.width - 32
                spacing: 4
                Text {
                    objectName: "adminRegistrationTitle"
                    width: parent.width
                    text: card.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textTitle
                    font.pixelSize: Theme.titleSize
                    font.weight: Theme.titleWeight
                }
                Repeater {
                    model: card.lines
                    Text {
                        id: line
                        required property string modelData
                        required property int index
                        objectName: "adminRegistrationLine_" + line.index
                        width: column.width
                        text: line.modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: Theme.textBodyMedium
                        font.pixelSize: Theme.bodyMediumSize
                    }
                }
                Row {
                    visible: card.actionable
                    spacing: 8
                    topPadding: 4
                    VFilledButton {
                        objectName: "adminRegistrationApprove_" + card.rowId
                        text: "Одобрить"
                        enabled: !card.busy
                        onClicked: screen.review.decide(card.rowId, true)
                    }
                    VOutlinedButton {
                        objectName: "adminRegistrationReject_" + card.rowId
                        text: "Отклонить"
                        enabled: !card.busy
                        onClicked: screen.review.decide(card.rowId, false)
                    }
                }
            }
        }
    }
    VPullToRefresh {
        target: list
        refreshing: screen.review.refreshing
        onRefresh: screen.review.refresh()
    }
}
