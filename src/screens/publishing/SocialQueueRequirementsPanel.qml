import QtQuick
import QtQuick.Layouts
import Verta.Theme
import Verta.Controls

// The help card of the social queue: what the product owner and the developers must do before
// the queued posts reach the networks. A tap on the head opens or closes it.
Rectangle {
    id: panel

    property bool expanded: false

    implicitHeight: column.implicitHeight + 24
    radius: 10
    color: Theme.cardBackground
    border.width: 1
    border.color: Theme.divider

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: panel.width - 24
        spacing: 6

        VTextButton {
            id: head
            objectName: "socialHelpToggle"
            Layout.fillWidth: true
            leftPadding: 0
            iconName: panel.expanded ? "expand_more" : "chevron_right"
            text: "Полная отправка в VK / Telegram / MAX / Яндекс Мессенджер"
            labelColor: Theme.textTitle
            font.weight: Font.DemiBold
            Accessible.name: "Полная отправка в VK / Telegram / MAX / Яндекс Мессенджер"
            onClicked: panel.expanded = !panel.expanded
        }
        Text {
            Layout.fillWidth: true
            text: "Очередь из приложения пишется в Supabase; внешние сети подключаются после передачи секретов и настройки воркера (это не ручная работа автора в приложении)."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.pixelSize: Theme.bodySmallSize
        }
        Repeater {
            model: panel.expanded ? [
                "• Владелец продукта: выдать и безопасно передать команде ключи/токены у площадок — VK (приложение и/или сообщество), Telegram Bot API, MAX (когда будет интеграция), Яндекс Мессенджер (канал). В репозитории этого нет и быть не должно.",
                "• Разработка (после получения секретов): долгоживущий воркер или cron/serverless, вызовы API сетей и доработка кода в scripts/social-queue-worker.mjs исходного проекта портала; рядом, в scripts/social-queue-worker.env.example, перечислены переменные окружения воркера.",
                "• Telegram для справки: токен бота — у @BotFather в Telegram (/newbot); SOCIAL_WORKER_TELEGRAM_CHAT_ID — id чата/канала, куда бот может писать.",
                "• VK, MAX и Яндекс Мессенджер: в текущем скрипте вызовы API могут быть не подключены — задачи в очереди возможны, полная отправка — после передачи ключей и доработки кода разработкой.",
                "• Если API очереди ругается на отсутствие таблицы — скрипт миграции: supabase/migrations/social_publish_jobs.sql исходного проекта портала; его применяют разработчики или администратор Supabase."
            ] : []
            delegate: Text {
                id: bullet
                required property int index
                required property string modelData
                objectName: "socialHelpBullet_" + bullet.index
                Layout.fillWidth: true
                text: bullet.modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textBody
                font.pixelSize: Theme.bodyMediumSize
            }
        }
    }
}
