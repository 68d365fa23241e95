import QtQuick
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.Screens.Chat

// The voice-note part of a bubble: play or pause, the progress (shown only, not draggable), the
// time against the recorded duration and the transcript. Each bubble has its own player.
Column {
    id: root

    property string mediaUrl
    property int durationMs: 0
    property string transcription
    property string body
    property color contentColor: Theme.onSurface
    readonly property ChatVoiceNoteState note: noteState

    spacing: 4
    width: Math.max(row.implicitWidth, Math.min(transcript.implicitWidth, 320), 220)

    ChatVoiceNoteState {
        id: noteState
        mediaUrl: root.mediaUrl
        durationMs: root.durationMs
        transcription: root.transcription
        body: root.body
    }

    Row {
        id: row
        spacing: 8

        Item {
            id: playButton
            objectName: "voicePlayButton"
            width: 36
            height: 36
            enabled: noteState.canPlay
            opacity: enabled ? 1 : 0.4
            activeFocusOnTab: enabled
            Accessible.role: Accessible.Button
            Accessible.name: noteState.playing ? "pause" : "play"
            Keys.onSpacePressed: noteState.toggle()

            VIcon {
                anchors.centerIn: parent
                name: noteState.playing ? "pause" : "play_arrow"
                size: 32
                color: root.contentColor
            }
            MouseArea {
                anchors.fill: parent
                enabled: playButton.enabled
                cursorShape: Qt.PointingHandCursor
                onClicked: noteState.toggle()
            }
        }

        Column {
            spacing: 2
            anchors.verticalCenter: parent.verticalCenter

            Item {
                objectName: "voiceProgress"
                width: 160
                height: 12

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 2
                    color: Qt.rgba(root.contentColor.r, root.contentColor.g, root.contentColor.b, 0.25)
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width * noteState.progress
                    height: 2
                    color: root.contentColor
                }
                Rectangle {
                    x: parent.width * noteState.progress - 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12
                    height: 12
                    radius: 6
                    color: root.contentColor
                }
            }
            Text {
                objectName: "voiceTime"
                text: noteState.timeText
                textFormat: Text.PlainText
                color: root.contentColor
                opacity: 0.8
                font.pixelSize: 12
            }
        }
    }

    Text {
        id: transcript
        objectName: "voiceTranscript"
        width: root.width
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: noteState.displayText !== "" ? noteState.displayText : L10n.chatVoiceNoTranscript
        color: root.contentColor
        opacity: noteState.displayText !== "" ? 1 : 0.65
        font.italic: noteState.displayText === ""
        font.pixelSize: noteState.displayText !== "" ? 14 : 12
    }
}
