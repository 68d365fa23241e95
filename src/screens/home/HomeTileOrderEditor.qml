pragma ComponentBehavior: Bound
import QtQuick
import Verta.Theme
import Verta.Controls
import Verta.Screens.Home

// The order editor of the drawer: one compact row per tile in the member's order, each with a
// drag handle. Dragging a row by its handle and dropping it moves the tile (dropRow).
Item {
    id: editor
    objectName: "homeTileOrderEditor"

    property HomeScreenState homeState
    property real rowHeight: 44

    // The drag in progress: the row taken and the slot it would drop into (counted before the
    // removal, 0 .. count), or -1.
    property int dragIndex: -1
    property int dropSlot: -1
    readonly property int count: repeater.count

    implicitHeight: count * rowHeight

    // Moves the row taken from `oldIndex` to the slot `newIndex` (counted before the removal).
    function dropRow(oldIndex, newIndex) {
        homeState.moveTile(oldIndex, newIndex)
    }

    // The slot for a row taken from `from` whose centre is at `centreY`: the other rows it has
    // passed, plus one when the row itself was above them. A row below is passed once the centre
    // reaches that row's centre, a row above once the centre leaves it: the drag stops at the
    // first and the last row's centre, and there it takes their place.
    function slotFor(from, centreY) {
        var above = 0
        for (var i = 0; i < count; ++i) {
            const centre = (i + 0.5) * rowHeight
            if (i > from ? centre <= centreY : i < from && centre < centreY)
                ++above
        }
        return above >= from ? above + 1 : above
    }

    // Where the row at `index` shows while another is dragged.
    function shiftFor(index) {
        if (dragIndex < 0 || index === dragIndex || dropSlot < 0)
            return 0
        var target = dropSlot > dragIndex ? dropSlot - 1 : dropSlot
        if (dragIndex < index && index <= target)
            return -rowHeight
        if (target <= index && index < dragIndex)
            return rowHeight
        return 0
    }

    Repeater {
        id: repeater
        model: editor.homeState ? editor.homeState.tiles : null

        delegate: Item {
            id: slot
            required property int index
            required property string tileId
            required property string label

            width: editor.width
            height: editor.rowHeight
            y: index * editor.rowHeight + editor.shiftFor(index)
            z: row.dragging ? 2 : 1
            Behavior on y {
                enabled: editor.dragIndex >= 0
                NumberAnimation { duration: 120 }
            }

            Rectangle {
                id: row
                objectName: "orderRow_" + slot.tileId
                property bool dragging: handle.drag.active
                property string label: slot.label
                width: slot.width
                height: slot.height
                color: dragging ? Theme.sheetBackground : "transparent"
                border.width: dragging ? 1 : 0
                border.color: Theme.divider
                radius: 8

                VIcon {
                    id: handleIcon
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    size: 22
                    name: "drag_handle"
                    color: Theme.textMuted
                }
                Text {
                    objectName: "orderRowLabel"
                    anchors.left: handleIcon.right
                    anchors.leftMargin: 16
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: slot.label
                    textFormat: Text.PlainText
                    color: Theme.textBody
                    font.pixelSize: Theme.bodyMediumSize
                    elide: Text.ElideRight
                }

                MouseArea {
                    id: handle
                    objectName: "orderHandle_" + slot.tileId
                    anchors.left: parent.left
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    width: 56
                    drag.target: row
                    drag.axis: Drag.YAxis
                    drag.minimumY: -slot.index * editor.rowHeight
                    drag.maximumY: (editor.count - 1 - slot.index) * editor.rowHeight
                    onPressed: {
                        editor.dragIndex = slot.index
                        editor.dropSlot = -1
                    }
                    onPositionChanged: {
                        if (drag.active)
                            editor.dropSlot = editor.slotFor(slot.index, slot.index * editor.rowHeight + row.y + editor.rowHeight / 2)
                    }
                    onReleased: {
                        var from = slot.index
                        var to = editor.slotFor(from, from * editor.rowHeight + row.y + editor.rowHeight / 2)
                        editor.dragIndex = -1
                        editor.dropSlot = -1
                        row.y = 0
                        editor.dropRow(from, to)
                    }
                    onCanceled: {
                        editor.dragIndex = -1
                        editor.dropSlot = -1
                        row.y = 0
                    }
                }
            }
        }
    }
}
