import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Publishing

// The publishing hub ("/publishing"): the way to both composers, the portal, the social queue
// and the author's own news and events. It checks no role; the composers and the server decide.
Rectangle {
    id: screen
    objectName: "publishingHubScreen"

    property RouterPage routePage
    property PublishingHubState hub: PublishingHubState {}

    color: Theme.pageBackground
    implicitWidth: 1120
    implicitHeight: 760

    Connections {
        target: screen.hub
        function onMessage(text, durationMs) { AppNavigation.rootNavigator.showSnackBarText(text, durationMs) }
    }

    VAppBar {
        id: appBar
        scrollBody: content
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Публикация контента"
        backVisible: true
        backObjectName: "publishingBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    Flickable {
        id: content
        objectName: "publishingHubContent"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: Math.max(16, (content.width - width) / 2)
            y: 16
            width: Math.min(content.width - 32, 720)
            spacing: 12

            Text {
                Layout.fillWidth: true
                text: "Здесь вы создаёте новость или мероприятие в приложении: визуальный редактор текста новости (Markdown на сервер), обложка, диктовка, привязка новости к событию, черновик или публикация, очередь соцсетей. Отдельно заходить на сайт, чтобы «добавить картинки после текста», не нужно."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textBody
                font.pixelSize: Theme.bodyLargeSize
            }
            VFilledButton {
                objectName: "publishingHubNews"
                Layout.fillWidth: true
                text: "Создать новость"
                onClicked: AppNavigation.router.pushFromQml("/publishing/compose/news")
            }
            VFilledButton {
                objectName: "publishingHubEvent"
                Layout.fillWidth: true
                text: "Создать мероприятие"
                onClicked: AppNavigation.router.pushFromQml("/publishing/compose/event")
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                VOutlinedButton {
                    objectName: "publishingHubMyNews"
                    Layout.fillWidth: true
                    text: "Мои новости"
                    onClicked: AppNavigation.router.pushFromQml("/cabinet/my-content?kind=news")
                }
                VOutlinedButton {
                    objectName: "publishingHubMyEvents"
                    Layout.fillWidth: true
                    text: "Мои мероприятия"
                    onClicked: AppNavigation.router.pushFromQml("/cabinet/my-content?kind=events")
                }
            }

            Text {
                Layout.topMargin: 8
                text: "Статус автора"
                textFormat: Text.PlainText
                color: Theme.textTitle
                font.pixelSize: Theme.bodyLargeSize
                font.weight: Font.DemiBold
            }
            Text {
                Layout.fillWidth: true
                text: "Если создание недоступно, запросите роль автора у администратора (тот же вход, что в приложении). После выдачи прав редактор здесь заработает сразу."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textBody
            }
            VOutlinedButton {
                objectName: "publishingHubPortal"
                Layout.fillWidth: true
                text: screen.hub.portalButtonText
                onClicked: screen.hub.openPortal()
            }

            Text {
                Layout.topMargin: 8
                Layout.fillWidth: true
                text: "Очередь ВК / Telegram / MAX / Яндекс"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textTitle
                font.pixelSize: Theme.bodyLargeSize
                font.weight: Font.DemiBold
            }
            SocialQueueRequirementsPanel {
                objectName: "publishingHubHelp"
                Layout.fillWidth: true
                expanded: false
            }
            Text {
                Layout.fillWidth: true
                text: "После сохранения новости можно отметить каналы — запись уйдёт в очередь Supabase. Доставку наружу после передачи токенов закрывает разработка (воркер и код API); см. блок выше."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textBody
            }
            VOutlinedButton {
                objectName: "publishingHubQueue"
                Layout.fillWidth: true
                text: "Моя очередь публикаций"
                onClicked: AppNavigation.router.pushFromQml("/publishing/social-queue")
            }
        }
    }
}
