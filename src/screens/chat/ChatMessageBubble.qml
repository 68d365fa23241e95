import QtQuick
import Verta.Theme
import Verta.Core
import Verta.Controls
import Verta.Chat
import Verta.Screens.Chat

// One message of a channel: the deletion-pending label, the content by kind (text with its
// addresses as links, a photo with its caption, a document, a voice note) and, under the member's own
// message, the delivery mark. No sender name and no time.
Rectangle {
    id: root

    property string body
    property int kind: ChatMessageListModel.Kind.Text
    property string mediaUrl
    property int voiceDurationMs: 0
    property string voiceTranscription
    property bool own: false
    property int mark: ChatMessageListModel.Mark.None
    property string deletePendingLabel

    readonly property color contentColor: root.own ? Theme.onPrimary : Theme.onSurface
    readonly property string markLabel: root.mark === ChatMessageListModel.Mark.Read ? L10n.chatMarkRead
                                      : root.mark === ChatMessageListModel.Mark.Delivered ? L10n.chatMarkDelivered
                                      : L10n.chatMarkSent

    radius: 12
    color: root.own ? Theme.primary : Theme.surface
    border.width: root.own ? 0 : 1
    border.color: Theme.cardBorder
    implicitWidth: content.implicitWidth + 24
    implicitHeight: content.implicitHeight + 16

    // The parts' components read the bubble's properties from its scope.
    // qmllint disable unqualified
    Column {
        id: content
        x: 12
        y: 8
        spacing: 4

        // Each part below is made only for the messages that have it: most bubbles are text.
        Loader {
            active: root.deletePendingLabel !== ""
            visible: active
            anchors.right: parent.right
            sourceComponent: Row {
                objectName: "bubbleDeletePending"
                spacing: 4
                VIcon {
                    name: "hourglass_empty"
                    size: 14
                    color: root.contentColor
                }
                Text {
                    text: root.deletePendingLabel
                    textFormat: Text.PlainText
                    color: root.contentColor
                    font.pixelSize: 11
                    font.italic: true
                }
            }
        }

        Loader {
            id: voiceLoader
            active: root.kind === ChatMessageListModel.Kind.Voice
            visible: active
            sourceComponent: ChatVoiceMessageBubble {
                mediaUrl: root.mediaUrl
                durationMs: root.voiceDurationMs
                transcription: root.voiceTranscription
                body: root.body
                contentColor: root.contentColor
            }
        }

        Loader {
            active: root.kind === ChatMessageListModel.Kind.Image
            visible: active
            sourceComponent: Item {
                id: imageBox
                objectName: "bubbleImage"
                // The photo at its own proportions, at most 260 x 320; a 120 x 120 box until its
                // proportions are known (the picture reloads at the box's width afterwards).
                property real aspect: 0
                readonly property real shownWidth: aspect <= 0 ? 120 : Math.min(260, 320 * aspect)
                readonly property real shownHeight: aspect <= 0 ? 120 : shownWidth / aspect
                width: root.mediaUrl === "" ? unavailable.implicitWidth : shownWidth
                height: root.mediaUrl === "" ? unavailable.implicitHeight : shownHeight

                Text {
                    id: unavailable
                    objectName: "bubblePhotoUnavailable"
                    visible: root.mediaUrl === ""
                    text: L10n.chatPhotoUnavailable
                    textFormat: Text.PlainText
                    color: root.contentColor
                    font.pixelSize: 14
                }
                VNetworkImage {
                    objectName: "bubblePhoto"
                    visible: root.mediaUrl !== ""
                    anchors.fill: parent
                    source: root.mediaUrl
                    radius: 8
                    fillMode: Image.PreserveAspectCrop
                    onSourceChanged: imageBox.aspect = 0
                    onPictureAspectChanged: {
                        if (pictureAspect > 0)
                            imageBox.aspect = pictureAspect
                    }
                }
            }
        }

        Loader {
            active: root.kind === ChatMessageListModel.Kind.File
            visible: active
            sourceComponent: Item {
                objectName: "bubbleFile"
                width: fileRow.implicitWidth
                height: fileRow.implicitHeight

                Row {
                    id: fileRow
                    spacing: 8

                    VIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "picture_as_pdf"
                        size: 32
                        color: root.contentColor
                    }
                    Text {
                        objectName: "bubbleFileName"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.body
                        textFormat: Text.PlainText
                        color: root.contentColor
                        font.pixelSize: 14
                        font.underline: root.mediaUrl !== ""
                    }
                }
                MouseArea {
                    objectName: "bubbleFileOpen"
                    anchors.fill: fileRow
                    enabled: root.mediaUrl !== ""
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: ChatBubbleSupport.openLink(root.mediaUrl)
                }
            }
        }

        Text {
            id: bubbleText
            objectName: "bubbleText"
            readonly property bool caption: root.kind === ChatMessageListModel.Kind.Image
            // A text with a web or mail address is laid out as rich text, for its links; any other
            // as plain text, which needs no document of its own (most messages have no address).
            readonly property bool linked: bubbleText.visible && /(?:https?:\/\/|mailto:)/i.test(root.body)
            visible: root.kind === ChatMessageListModel.Kind.Text
                     || (caption && root.body.trim() !== "" && root.body !== "\uD83D\uDCF7 \u0424\u043E\u0442\u043E") // text, not an icon
            width: Math.min(implicitWidth, 420)
            wrapMode: Text.Wrap
            textFormat: bubbleText.linked ? Text.RichText : Text.PlainText
            text: !bubbleText.visible ? "" : bubbleText.linked ? ChatBubbleSupport.linkedTextHtml(root.body, bubbleText.linkColor) : root.body
            color: root.contentColor
            linkColor: root.own ? Theme.onPrimary : Theme.primary
            font.pixelSize: 14
            onLinkActivated: link => ChatBubbleSupport.openLink(link)

            HoverHandler {
                enabled: bubbleText.linked
                cursorShape: bubbleText.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
        }

        Loader {
            active: root.own && root.mark !== ChatMessageListModel.Mark.None
            visible: active
            anchors.right: parent.right
            sourceComponent: Row {
                objectName: "bubbleMark"
                spacing: 4
                // A read message's ticks stand out in the full content colour: the bubble itself
                // is the primary colour, on which a primary tick would not show.
                VIcon {
                    objectName: "bubbleMarkIcon"
                    name: root.mark === ChatMessageListModel.Mark.Sent ? "done" : "done_all"
                    size: 14
                    color: root.mark === ChatMessageListModel.Mark.Read ? root.contentColor
                                                                        : Qt.rgba(root.contentColor.r, root.contentColor.g, root.contentColor.b, 0.65)
                }
                Text {
                    objectName: "bubbleMarkLabel"
                    text: root.markLabel
                    textFormat: Text.PlainText
                    color: Qt.rgba(root.contentColor.r, root.contentColor.g, root.contentColor.b, 0.65)
                    font.pixelSize: 11
                }
            }
        }
    }
    // qmllint enable unqualified
}
