import QtQuick
import Verta.Theme
import Verta.Controls

// The news list's error: a large mark (a crossed-out cloud when the content server is configured,
// a broken link when its address is missing), the message as selectable text, and "Повторить".
Item {
    id: view
    objectName: "newsErrorView"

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
            objectName: view.configured ? "newsErrorCloudIcon" : "newsErrorLinkIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            size: 72
            name: view.configured ? "cloud_off" : "link_off"
            color: Theme.textMuted
        }
        TextEdit {
            objectName: "newsErrorMessage"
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
            objectName: "newsErrorRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Повторить"
            onClicked: view.retry()
        }
    }
}
