pragma ComponentBehavior: Bound
import QtQuick
import Verta.Controls
import Verta.Chat

// The messages of a timeline, oldest at the top: the member's own to the right, the others to
// the left. Delegates outside the view are dropped (a voice note stops with its bubble), not
// reused: the rows held in place across an update are delegates. It opens at the newest message
// and follows new ones while it is at its end; scrolled up, it stays where it is. Reaching the
// top reads the older page, which comes in above the rows in view without moving them.
VLiveListView {
    id: list

    property ChatChannelTimeline timeline
    // A long press on a row, or a right click as desktop users expect: its message's actions.
    signal messageActionsRequested(string messageId)
    // At the end before the last update (then the list follows what came in).
    property bool followEnd: true

    objectName: "chatMessageList"
    clip: true
    spacing: 8
    topMargin: 8
    bottomMargin: 8
    // Between an update of the rows and the scroll that follows it.
    property bool updating: false
    // The message of the first row in view before an update, and its top against the view's.
    property string heldId
    property real heldOffset: 0

    model: list.timeline ? list.timeline.messages : null
    reuseItems: false

    function nearEnd() {
        return list.contentHeight + list.topMargin + list.bottomMargin <= list.height
            || list.contentY + list.height >= list.originY + list.contentHeight + list.bottomMargin - 24
    }
    function loadOlderAtTop() {
        if (list.timeline && list.count > 0 && list.atYBeginning && list.timeline.hasOlder && !list.timeline.loadingOlder)
            list.timeline.loadOlder()
    }
    // To the end, its margin included.
    function toEnd() {
        list.positionViewAtEnd()
        list.contentY = Math.max(list.originY - list.topMargin,
                                 list.originY + list.contentHeight + list.bottomMargin - list.height)
    }
    function hold() {
        list.followEnd = list.count === 0 || list.nearEnd()
        list.updating = true
        list.heldId = ""
        // The view's top within the list's bounds (a wheel may have pulled it past the beginning).
        const top = Math.max(list.contentY, list.originY - list.topMargin)
        for (let dy = 0; dy <= list.topMargin + list.spacing + 1 && list.heldId === ""; ++dy) {
            const index = list.indexAt(list.contentX + list.width / 2, top + dy)
            const row = index >= 0 ? list.itemAtIndex(index) : null
            if (row && list.timeline) {
                list.heldId = list.timeline.messages.idAt(index)
                list.heldOffset = row.y - top
            }
        }
    }
    // After an update: at the end, to the end; else the row held stays where it was, also when
    // rows came in above it (an older page) and its delegate was made anew.
    function settle() {
        list.forceLayout()
        if (list.followEnd) {
            list.toEnd()
        } else if (list.heldId !== "" && list.timeline) {
            const index = list.timeline.messages.indexOf(list.heldId)
            if (index >= 0) {
                list.positionViewAtIndex(index, ListView.Beginning)
                const row = list.itemAtIndex(index)
                if (row)
                    list.contentY = row.y - list.heldOffset
            }
        }
        list.updating = false
    }

    onContentYChanged: {
        if (list.updating)
            return
        list.followEnd = list.nearEnd()
        list.loadOlderAtTop()
    }
    // The view or its rows change size (a wrapped text, a photo): at the end, it stays there.
    onHeightChanged: list.keepAtEnd()
    onContentHeightChanged: list.keepAtEnd()
    function keepAtEnd() {
        if (list.followEnd && !list.updating && !list.moving)
            endLater.restart()
    }

    Timer {
        id: endLater
        interval: 0
        onTriggered: list.toEnd()
    }

    Connections {
        target: typeof list.model === "object" ? list.model : null
        ignoreUnknownSignals: true
        function onRowsAboutToBeAssigned() { list.hold() }
        function onRowsAssigned() { list.settle() }
    }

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

        TapHandler {
            acceptedButtons: Qt.LeftButton
            onLongPressed: list.messageActionsRequested(rowItem.messageId)
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: list.messageActionsRequested(rowItem.messageId)
        }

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
