pragma ComponentBehavior: Bound
import QtQuick
import Verta.Chat

// The messages of a timeline, oldest at the top: the member's own to the right, the others to
// the left. Delegates outside the view are dropped (a voice note stops with its bubble).
ListView {
    id: list

    property ChatChannelTimeline timeline

    objectName: "chatMessageList"
    clip: true
    spacing: 8
    model: list.timeline ? list.timeline.messages : null
    reuseItems: false

    delegate: Item {
        id: rowItem

        required property string messageId
        required property string body
        required property int kind
        required property string mediaUrl
        required property int voiceDurationMs
        required property string voiceTranscription
        required property bool own
        required property int mark
        required property string deletePendingLabel

        width: ListView.view.width
        height: bubble.height

        ChatMessageBubble {
            id: bubble
            objectName: "bubble_" + rowItem.messageId
            anchors.right: rowItem.own ? parent.right : undefined
            anchors.left: rowItem.own ? undefined : parent.left
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            width: Math.min(implicitWidth, rowItem.width - 24)
            height: implicitHeight
            body: rowItem.body
            kind: rowItem.kind
            mediaUrl: rowItem.mediaUrl
            voiceDurationMs: rowItem.voiceDurationMs
            voiceTranscription: rowItem.voiceTranscription
            own: rowItem.own
            mark: rowItem.mark
            deletePendingLabel: rowItem.deletePendingLabel
        }
    }
}
