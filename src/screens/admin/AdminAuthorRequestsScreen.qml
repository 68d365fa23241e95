pragma ComponentBehavior: Bound

import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Admin

// The review of author-role requests ("/admin/author-requests"): for portal administrators the
// requests, newest first, with approve and reject on the pending ones; pull down to refresh.
Rectangle {
    id: screen
    objectName: "adminAuthorRequestsScreen"

    property RouterPage routePage
    property AdminAccessState access: AdminAccessState {}
    property AdminAuthorRequestsState requests: AdminAuthorRequestsState {}

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.requests
        function onMessage(text) { AppNavigation.rootNavigator.showSnackBarText(text) }
    }

    VAppBar {
        id: appBar
        scrollBody: list
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Заявки на автора"
        backVisible: true
        backObjectName: "adminBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    Text {
        objectName: "adminRequestsDenied"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: !screen.access.allowed
        text: "Доступно admin и super_admin."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.textBody
        font.pixelSize: Theme.bodyLargeSize
    }
    VSpinner {
        objectName: "adminRequestsLoading"
        anchors.centerIn: parent
        visible: screen.access.allowed && screen.requests.loading && list.count === 0
    }
    VErrorView {
        objectName: "adminRequestsError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        visible: screen.access.allowed && !screen.requests.loading && screen.requests.errorText !== ""
        message: screen.requests.errorText
        onRetry: screen.requests.reload()
    }

    ListView {
        id: list
        objectName: "adminRequestsList"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: screen.access.allowed && screen.requests.errorText === ""
                 && !(screen.requests.loading && list.count === 0)
        clip: true
        model: screen.requests.rows
        delegate: Item {
            id: row
            required property int index
            required property string rowId
            required property string title
            required property string subtitle
            required property bool actionable
            objectName: "adminRequest_" + row.rowId
            width: list.width
            implicitHeight: Math.max(texts.implicitHeight + 20, 64)

            Column {
                id: texts
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: buttons.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "adminRequestTitle"
                    width: parent.width
                    text: row.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    color: Theme.textBody
                    font.pixelSize: Theme.bodyLargeSize
                }
                Text {
                    objectName: "adminRequestSubtitle"
                    width: parent.width
                    text: row.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textMuted
                    font.pixelSize: Theme.bodyMediumSize
                }
            }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                visible: row.actionable
                spacing: 4
                VIconButton {
                    objectName: "adminRequestApprove_" + row.rowId
                    iconName: "check"
                    iconColor: "#2E7D32"
                    toolTipText: "Одобрить"
                    onClicked: screen.requests.decide(row.rowId, true)
                }
                VIconButton {
                    objectName: "adminRequestReject_" + row.rowId
                    iconName: "close"
                    iconColor: Theme.error
                    toolTipText: "Отклонить"
                    onClicked: screen.requests.decide(row.rowId, false)
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                height: 1
                visible: row.index < list.count - 1
                color: Theme.divider
            }
        }
    }
    VPullToRefresh {
        target: list
        refreshing: screen.requests.loading && list.count > 0
        onRefresh: screen.requests.reload()
    }
}
