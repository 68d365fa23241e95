import QtQuick
import Verta.Theme
import Verta.Controls

// The event catalogue's error: a large mark (a crossed-out cloud when the content server is configured,
// a broken link when its address is missing), the title, the message as selectable text, and "Повторить".
Item {
    id: view
    objectName: "eventsErrorView"

    property string message: ""
    property bool configured: true

    signal retry()

    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 16

        VIcon {
            objectName: view.configured ? "eventsErrorCloudIcon" : "eventsErrorLinkIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            size: 72
            name: view.configured ? "cloud_off" : "link_off"
            color: Theme.textMuted
        }
        Text {
            objectName: "eventsErrorTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: view.configured ? "Не удалось загрузить события" : "Сервер данных не настроен"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textTitle
            font.pixelSize: Theme.titleSize
            font.weight: Theme.titleWeight
        }
        TextEdit {
            objectName: "eventsErrorMessage"
            width: parent.width
            text: view.message
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            horizontalAlignment: TextEdit.AlignHCenter
            color: Theme.textBody
            selectionColor: Theme.primary
            selectedTextColor: Theme.onPrimary
            font.pixelSize: Theme.bodyLargeSize
        }
        VFilledButton {
            objectName: "eventsErrorRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            iconName: "refresh"
            text: "Повторить"
            onClicked: view.retry()
        }
    }
}
