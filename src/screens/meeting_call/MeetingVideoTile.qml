import QtQuick
import QtMultimedia

// One picture of the meeting stage: the participant's video fitted whole into a dark box, or its
// label in the middle while there is no video; the label again in a badge at the bottom left.
Rectangle {
    id: tile

    property string label
    property bool videoShown: false
    // The own camera is drawn mirrored, as a mirror shows one's face.
    property bool mirrored: false
    readonly property alias videoSink: video.videoSink
    readonly property alias videoOutput: video

    color: Qt.rgba(0, 0, 0, 0.87)
    clip: true

    VideoOutput {
        id: video
        objectName: tile.objectName + "Video"
        anchors.fill: parent
        visible: tile.videoShown
        fillMode: VideoOutput.PreserveAspectFit
        transform: Scale {
            origin.x: video.width / 2
            xScale: tile.mirrored ? -1 : 1
        }
    }

    Text {
        objectName: tile.objectName + "CentreLabel"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 16)
        visible: !tile.videoShown
        text: tile.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        color: Qt.rgba(1, 1, 1, 0.7)
        font.pixelSize: 16
    }

    Rectangle {
        objectName: tile.objectName + "Badge"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 8
        anchors.bottomMargin: 8
        width: Math.min(badgeText.implicitWidth + 12, tile.width - 16)
        height: badgeText.implicitHeight + 6
        radius: 6
        color: Qt.rgba(0, 0, 0, 0.54)

        Text {
            id: badgeText
            objectName: tile.objectName + "BadgeText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 12)
            text: tile.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"
            font.pointSize: 12
        }
    }
}
