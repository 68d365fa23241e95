pragma ComponentBehavior: Bound

import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Admin

// Members by role ("/admin/user-roles"), for portal administrators: the tabs "Заявки" (the way to
// the author requests), "Авторы" and "Админы".
Rectangle {
    id: screen
    objectName: "adminUserRolesScreen"

    property RouterPage routePage
    property AdminAccessState access: AdminAccessState {}
    property AdminUserRolesState roles: AdminUserRolesState {}
    property int tab: 0

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Text {
        objectName: "adminRolesDenied"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: !screen.access.allowed
        text: "Только для администраторов."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.textBody
        font.pixelSize: Theme.bodyLargeSize
    }

    VAppBar {
        id: appBar
        scrollBody: group
        visible: screen.access.allowed
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Роли пользователей"
        backVisible: true
        backObjectName: "adminBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }
    Row {
        id: tabs
        visible: screen.access.allowed
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.topMargin: 8
        spacing: 8
        Repeater {
            model: [
                screen.access.pendingRequests > 0 ? "Заявки (" + screen.access.pendingRequests + ")" : "Заявки",
                "Авторы (" + screen.roles.authors.count + ")",
                "Админы (" + screen.roles.admins.count + ")"
            ]
            VChip {
                id: tabChip
                required property string modelData
                required property int index
                objectName: "adminRolesTab_" + tabChip.index
                text: tabChip.modelData
                checkable: false
                checked: screen.tab === tabChip.index
                onClicked: screen.tab = tabChip.index
            }
        }
    }

    VSpinner {
        objectName: "adminRolesLoading"
        anchors.centerIn: parent
        visible: screen.access.allowed && screen.roles.loading
    }
    VOutlinedButton {
        objectName: "adminRolesOpenRequests"
        anchors.centerIn: parent
        visible: screen.access.allowed && !screen.roles.loading && screen.tab === 0
        iconName: "person_add"
        text: "Открыть заявки на автора"
        onClicked: AppNavigation.router.pushFromQml("/admin/author-requests")
    }
    VErrorView {
        objectName: "adminRolesError"
        anchors.top: tabs.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: screen.access.allowed && !screen.roles.loading && screen.tab > 0 && screen.roles.error !== ""
        message: screen.roles.error
        onRetry: screen.roles.reload()
    }
    Text {
        objectName: "adminRolesEmpty"
        anchors.centerIn: parent
        visible: screen.access.allowed && !screen.roles.loading && screen.tab > 0 && group.count === 0
                 && screen.roles.error === ""
        text: "Нет записей"
        textFormat: Text.PlainText
        color: Theme.textBody
        font.pixelSize: Theme.bodyLargeSize
    }
    ListView {
        id: group
        objectName: "adminRolesList"
        anchors.top: tabs.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: screen.access.allowed && !screen.roles.loading && screen.tab > 0 && group.count > 0
        clip: true
        model: screen.tab === 1 ? screen.roles.authors : screen.roles.admins
        // The roles "title" and "subtitle" are held by a plain item: declared on the tile itself
        // they would hide the tile's own properties of the same names.
        delegate: Item {
            id: entry
            required property string rowId
            required property string title
            required property string subtitle
            objectName: "adminRolesRow_" + entry.rowId
            width: group.width
            implicitHeight: tile.implicitHeight
            VListTile {
                id: tile
                width: entry.width
                hoverEnabled: false
                title: entry.title
                subtitle: entry.subtitle
            }
        }
    }
}
