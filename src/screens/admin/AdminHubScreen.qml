pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Admin

// The administration hub ("/admin"): the administrator's tools in three groups, for portal
// administrators only.
Rectangle {
    id: screen
    objectName: "adminHubScreen"

    property RouterPage routePage
    property AdminAccessState access: AdminAccessState {}

    readonly property var tiles: [
        { key: "registrations", iconName: "assignment_turned_in", title: "Доступ к порталам (legacy)",
          subtitle: "portal_registrations — не заявки на мероприятие; заявки на ивент — в Directus applications",
          route: "/admin/portal-registrations", group: 0 },
        { key: "roles", iconName: "manage_accounts", title: "Роли пользователей", subtitle: "Заявки на автора, авторы, админы",
          route: "/admin/user-roles", group: 0 },
        { key: "feedback", iconName: "feedback", title: "Обратная связь", subtitle: "Сообщения пользователей",
          route: "/admin/feedback", group: 0 },
        { key: "authorRequests", iconName: "person_add", title: "Заявки на роль автора", subtitle: "Приём заявок author_requests",
          route: "/admin/author-requests", group: 0 },
        { key: "news", iconName: "newspaper", title: "Новости (список, удаление)", subtitle: screen.access.apiBaseLine,
          route: "/admin/content/news", group: 1 },
        { key: "events", iconName: "event", title: "Мероприятия (список, удаление)", subtitle: screen.access.apiBaseLine,
          route: "/admin/content/events", group: 1 },
        { key: "assignRole", iconName: "manage_accounts", title: "Назначить роль пользователю",
          subtitle: "profiles.role / is_author через API сайта", route: "/admin/assign-role", group: 1 },
        { key: "composeNews", iconName: "post_add", title: "Создать новость", subtitle: "Редактор публикации в приложении",
          route: "/publishing/compose/news", group: 2 },
        { key: "composeEvent", iconName: "event_available", title: "Создать мероприятие", subtitle: "Редактор публикации в приложении",
          route: "/publishing/compose/event", group: 2 }
    ]

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    VAppBar {
        id: appBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Режим администратора"
        backVisible: true
        scrollBody: content
        backObjectName: "adminBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    VSpinner {
        objectName: "adminHubLoading"
        anchors.centerIn: parent
        visible: screen.access.status === AdminAccessState.Status.Loading
    }
    Text {
        id: message
        objectName: "adminHubMessage"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: screen.access.status === AdminAccessState.Status.Error
                 || screen.access.status === AdminAccessState.Status.Denied
        text: screen.access.status === AdminAccessState.Status.Error
              ? "Ошибка: " + screen.access.errorText
              : "Раздел доступен только пользователям с ролью admin (или super_admin) в profiles."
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
        visible: screen.access.status === AdminAccessState.Status.Error
        text: "Повторить"
        onClicked: screen.access.reload()
    }

    Flickable {
        id: content
        objectName: "adminHubList"
        visible: screen.access.allowed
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
            x: (content.width - width) / 2
            y: 16
            width: Math.min(content.width - 32, 720)
            spacing: 8

            Text {
                objectName: "adminHubProfile"
                Layout.fillWidth: true
                text: screen.access.profileLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.pixelSize: Theme.bodySmallSize
            }
            Repeater {
                model: screen.tiles
                AdminHubTile {
                    id: tile
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    Layout.topMargin: tile.index > 0 && screen.tiles[tile.index - 1].group !== tile.modelData.group ? 12 : 0
                    key: tile.modelData.key
                    iconName: tile.modelData.iconName
                    title: tile.modelData.title
                    subtitle: tile.modelData.subtitle
                    badge: tile.modelData.key === "authorRequests" ? screen.access.pendingRequests : 0
                    onClicked: AppNavigation.router.pushFromQml(tile.modelData.route)
                }
            }
        }
    }
}
