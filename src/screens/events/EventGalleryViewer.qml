import QtQuick
import Verta.Theme
import Verta.Controls

// The gallery's pictures over the whole page, one at a time: the arrow keys, the mouse wheel and
// the side buttons go to the previous and next picture, Escape or the close button ends it.
Rectangle {
    id: viewer
    objectName: "eventGalleryViewer"

    property var urls: []
    property int index: 0
    readonly property int count: viewer.urls.length

    function openAt(at) {
        viewer.index = Math.max(0, Math.min(at, viewer.count - 1))
        viewer.visible = true
        viewer.forceActiveFocus()
    }
    function close() { viewer.visible = false }
    function step(by) {
        if (viewer.count > 0)
            viewer.index = (viewer.index + by + viewer.count) % viewer.count
    }

    visible: false
    color: "#E6000000"
    focus: visible
    z: 100

    Keys.onLeftPressed: viewer.step(-1)
    Keys.onRightPressed: viewer.step(1)
    Keys.onEscapePressed: viewer.close()

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onClicked: viewer.forceActiveFocus()
        onWheel: function(wheel) {
            if (wheel.angleDelta.y !== 0)
                viewer.step(wheel.angleDelta.y < 0 ? 1 : -1)
            else if (wheel.angleDelta.x !== 0)
                viewer.step(wheel.angleDelta.x < 0 ? 1 : -1)
        }
    }

    VNetworkImage {
        objectName: "eventGalleryViewerImage"
        anchors.fill: parent
        anchors.margins: 56
        fillMode: Image.PreserveAspectFit
        source: viewer.count > 0 ? viewer.urls[viewer.index] : ""
    }

    Text {
        objectName: "eventGalleryViewerCounter"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        text: (viewer.index + 1) + " / " + viewer.count
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: Theme.bodyMediumSize
    }

    VIconButton {
        objectName: "eventGalleryPrevious"
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: viewer.count > 1
        iconName: "chevron_left"
        iconSize: 36
        width: 56
        height: 56
        iconColor: "white"
        toolTipText: "Предыдущее фото"
        onClicked: viewer.step(-1)
    }
    VIconButton {
        objectName: "eventGalleryNext"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: viewer.count > 1
        iconName: "chevron_right"
        iconSize: 36
        width: 56
        height: 56
        iconColor: "white"
        toolTipText: "Следующее фото"
        onClicked: viewer.step(1)
    }
    VIconButton {
        objectName: "eventGalleryClose"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        iconName: "close"
        iconColor: "white"
        toolTipText: "Закрыть"
        onClicked: viewer.close()
    }
}
