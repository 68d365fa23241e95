import QtQuick
import QtQuick.Layouts
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Screens.Shop

// The listing form (route "/shop/flea/compose"): title, description and price, then publish or
// keep as a draft; the form closes after a success and stays, with what was typed, after a failure.
Rectangle {
    id: screen
    objectName: "shopFleaComposeScreen"

    property RouterPage routePage
    property ShopFleaComposeState compose: ShopFleaComposeState {}

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.compose
        function onMessage(text, durationMs) { AppNavigation.rootNavigator.showSnackBarText(text, durationMs) }
        function onFinished() { AppNavigation.back(screen.routePage) }
    }

    VAppBar {
        id: appBar
        scrollBody: content
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: "Новое объявление"
        backVisible: true
        backObjectName: "shopBackArrow"
        onBackClicked: AppNavigation.back(screen.routePage)
    }

    Flickable {
        id: content
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: form.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: form
            x: 16
            y: 16
            width: Math.min(content.width - 32, 640)
            spacing: 12

            VTextField {
                objectName: "shopComposeTitle"
                Layout.fillWidth: true
                label: "Заголовок"
                text: screen.compose.title
                onTextChanged: screen.compose.title = text
            }
            VTextArea {
                objectName: "shopComposeDescription"
                Layout.fillWidth: true
                label: "Описание"
                minLines: 2
                maxLines: 4
                text: screen.compose.description
                onTextChanged: screen.compose.description = text
            }
            VTextField {
                objectName: "shopComposePrice"
                Layout.fillWidth: true
                label: "Цена, ₽"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                text: screen.compose.price
                onTextChanged: screen.compose.price = text
            }

            VFilledButton {
                id: publishButton
                objectName: "shopComposePublish"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: "Тестовая публикация"
                enabled: !screen.compose.busy
                // While busy a small progress indicator takes the label's place.
                labelColor: screen.compose.busy ? "transparent" : Theme.buttonForeground
                onClicked: screen.compose.publish(true)

                VSpinner {
                    objectName: "shopComposeProgress"
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    color: Theme.buttonDisabledForeground
                    visible: screen.compose.busy
                }
            }
            VOutlinedButton {
                objectName: "shopComposeDraft"
                Layout.fillWidth: true
                text: "Сохранить черновик"
                enabled: !screen.compose.busy
                onClicked: screen.compose.publish(false)
            }
            Text {
                objectName: "shopComposeNote"
                Layout.fillWidth: true
                text: "До 3 объявлений на пользователя (черновик + опубликованные). Админы — без лимита."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.pixelSize: Theme.bodySmallSize
            }
        }
    }
}
