import QtQuick
import Verta.Theme

// An inline error: the error icon, the error's text (plain text, at most 300 characters: a
// longer one ends in an ellipsis) and the button "Повторить", which emits retry(). A screen whose
// tests read its error by name gives the text its own (`messageObjectName`).
Item {
    id: view

    property string message: ""
    property string retryText: "Повторить"
    property bool retryVisible: true
    property string messageObjectName: "errorMessage"

    signal retry()

    implicitWidth: 320
    implicitHeight: column.implicitHeight + 48

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 16

        VIcon {
            objectName: "errorIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            name: "error_outline"
            size: 48
            color: Theme.error
        }
        Text {
            objectName: view.messageObjectName
            width: parent.width
            text: view.message.length > 300 ? view.message.slice(0, 299) + "…" : view.message
            textFormat: Text.PlainText
            color: Theme.textBody
            font.pixelSize: Theme.bodyLargeSize
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        VFilledButton {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.retryVisible
            text: view.retryText
            onClicked: view.retry()
        }
    }
}
