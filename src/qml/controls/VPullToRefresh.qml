import QtQuick
import Verta.Theme

// Pull-to-refresh for a ListView (or any Flickable): pulling the list down past `threshold` at
// its top and letting go emits refresh(). Set `refreshing` while the reload runs; the indicator
// stays until it is cleared. Place it as a sibling over the list:
//     VPullToRefresh { target: list; refreshing: controller.loading; onRefresh: controller.reload() }
Item {
    id: puller

    property Flickable target
    property bool refreshing: false
    property real threshold: 72
    readonly property real pull: target ? Math.max(0, -target.verticalOvershoot) : 0
    readonly property bool armed: pull >= threshold
    property bool _wasArmed: false

    signal refresh()

    x: target ? target.x : 0
    y: target ? target.y : 0
    width: target ? target.width : 0
    height: threshold
    z: target ? target.z + 1 : 1

    Connections {
        target: puller.target
        function onDraggingChanged() {
            if (puller.target.dragging) {
                puller._wasArmed = false;
            } else if (puller._wasArmed && !puller.refreshing) {
                puller._wasArmed = false;
                puller.refresh();
            }
        }
    }
    onArmedChanged: if (armed && target && target.dragging) _wasArmed = true

    Rectangle {
        id: bubble
        objectName: "pullIndicator"
        anchors.horizontalCenter: parent.horizontalCenter
        y: puller.refreshing ? 12 : Math.min(puller.pull, puller.threshold) - height - 4
        width: 40
        height: 40
        radius: 20
        color: Theme.cardBackground
        border.width: 1
        border.color: Theme.cardBorder
        visible: puller.refreshing || puller.pull > 0
        opacity: puller.refreshing ? 1 : Math.min(1, puller.pull / puller.threshold)

        VSpinner {
            anchors.centerIn: parent
            width: 24
            height: 24
            running: puller.refreshing
            visible: puller.refreshing
        }
        VIcon {
            anchors.centerIn: parent
            visible: !puller.refreshing
            name: "arrow_downward"
            color: Theme.primary
            size: 24
            rotation: puller.armed ? 180 : 0
            Behavior on rotation { NumberAnimation { duration: 120 } }
        }
    }
}
