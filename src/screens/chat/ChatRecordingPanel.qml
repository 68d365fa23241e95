import QtQuick
import QtQuick.Controls.Basic as Basic
import Verta.Theme
import Verta.Controls
import Verta.Screens.Chat

// The panel between the messages and the input row while a voice note is recorded: a red
// microphone, the hint to press the microphone again, "Отмена" (discards the recording) and,
// when the recogniser hears something, the live transcript in small type (at most three lines).
Rectangle {
    id: panel
    objectName: "chatRecordingPanel"

    required property ChatComposerState composer

    visible: composer.recording
    height: visible ? column.implicitHeight + 16 : 0
    // The theme has no error container: the error colour, light over the surface.
    color: Qt.tint(Theme.surface, Qt.rgba(Theme.error.r, Theme.error.g, Theme.error.b, 0.16))

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        spacing: 4

        Item {
            width: parent.width
            height: Math.max(40, hint.implicitHeight)
            VIcon {
                id: micIcon
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                name: "mic"
                color: "#d32f2f"
            }
            Text {
                id: hint
                objectName: "chatRecordingHint"
                anchors.left: micIcon.right
                anchors.right: cancelButton.left
                anchors.leftMargin: 8
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                text: "Запись… нажмите микрофон ещё раз, чтобы отправить"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.textBody
                font.pixelSize: Theme.bodyMediumSize
            }
            VTextButton {
                id: cancelButton
                objectName: "chatRecordingCancel"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                leftPadding: 0
                rightPadding: 0
                Accessible.name: "Отмена"
                Basic.ToolTip.visible: cancelButton.hovered
                Basic.ToolTip.text: "Отмена"
                Basic.ToolTip.delay: 500
                onClicked: panel.composer.cancelRecording()
                VIcon {
                    anchors.centerIn: parent
                    name: "close"
                    color: Theme.textMuted
                }
            }
        }
        Text {
            objectName: "chatRecordingTranscript"
            width: parent.width - 8
            visible: panel.composer.liveTranscript !== ""
            text: panel.composer.liveTranscript
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            color: Theme.textMuted
            font.pixelSize: Theme.bodySmallSize
        }
    }
}
