pragma ComponentBehavior: Bound

import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Admin

// The administration list of news or events ("/admin/content/<entity>"): each row with its edit
// and delete actions; deleting asks first (for news with the reason e-mailed to the author).
Rectangle {
    id: screen
    objectName: "adminContentListScreen"

    property RouterPage routePage
    readonly property var routeArguments: routePage ? routePage.arguments : ({})
    property AdminContentListState list: AdminContentListState {
        entity: screen.routeArguments.entity !== undefined ? String(screen.routeArguments.entity) : "news"
    }
    property string pendingDeleteId: ""
    property string deleteReason: ""

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.list
        function onMessage(text) { AppNavigation.rootNavigator.showSnackBarText(text) }
    }

    VAppBar {
        id: appBar
        scrollBody: rows
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: screen.list.title
        backVisible: true
        backObjectName: "adminBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)

        VIconButton {
            objectName: "adminRefresh"
            iconName: "refresh"
            iconColor: Theme.appBarForeground
            toolTipText: "Обновить"
            onClicked: screen.list.reload()
        }
    }

    VSpinner {
        objectName: "adminContentLoading"
        anchors.centerIn: parent
        visible: screen.list.loading
    }
    VErrorView {
        objectName: "adminContentError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        visible: !screen.list.loading && screen.list.errorText !== ""
        message: screen.list.errorText
        onRetry: screen.list.reload()
    }

    ListView {
        id: rows
        objectName: "adminContentRows"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !screen.list.loading && screen.list.errorText === ""
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: screen.list.rows
        delegate: Item {
            id: row
            required property int index
            required property string rowId
            required property string title
            required property string subtitle
            required property bool actionable
            objectName: "adminContentRow_" + row.rowId
            width: rows.width
            implicitHeight: Math.max(texts.implicitHeight + 20, 56)

            Column {
                id: texts
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: actions.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "adminContentTitle"
                    width: parent.width
                    text: row.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.textBody
                    font.pixelSize: Theme.bodyLargeSize
                }
                Text {
                    objectName: "adminContentSubtitle"
                    width: parent.width
                    text: row.subtitle
                    textFormat: Text.PlainText
                    color: Theme.textMuted
                    font.pixelSize: Theme.bodyMediumSize
                }
            }
            Row {
                id: actions
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                VIconButton {
                    objectName: "adminContentEdit_" + row.rowId
                    iconName: "edit"
                    toolTipText: "Правка"
                    enabled: row.actionable
                    onClicked: screen.list.edit(row.rowId)
                }
                VIconButton {
                    objectName: "adminContentDelete_" + row.rowId
                    iconName: "delete"
                    toolTipText: "Удалить"
                    enabled: row.actionable
                    iconColor: Theme.error
                    onClicked: {
                        screen.pendingDeleteId = row.rowId
                        screen.deleteReason = "Удалено модератором из приложения Verta."
                        deleteDialog.open()
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                height: 1
                visible: row.index < rows.count - 1
                color: Theme.divider
            }
        }
    }

    // The dialog's content is its own contentItem (a child declared inside a dialog would land
    // in the dialog's replaced default content and never be shown); the reason lives on the screen.
    VDialog {
        id: deleteDialog
        objectName: "adminDeleteDialog"
        title: screen.list.deleteTitle(screen.pendingDeleteId)
        acceptText: "Удалить"
        rejectText: "Отмена"
        destructive: true
        onAccepted: screen.list.remove(screen.pendingDeleteId, screen.deleteReason)
        contentItem: Column {
            VTextArea {
                objectName: "adminDeleteReason"
                width: parent.width
                visible: screen.list.isNews
                label: "Причина (письмо автору)"
                minLines: 3
                maxLines: 3
                text: screen.deleteReason
                onTextChanged: screen.deleteReason = text
            }
            Text {
                objectName: "adminDeleteNoMail"
                width: parent.width
                visible: !screen.list.isNews
                text: "Удаление без письма автору (в Directus нет автора события)."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textBodyMedium
                font.pixelSize: Theme.bodyMediumSize
            }
        }
    }
}
