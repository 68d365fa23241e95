import QtQuick

// A list over a live model (a KeyedListModel, which announces each update with
// rowsAboutToBeAssigned and rowsAssigned) that keeps the first row in view where it is on the
// screen while the list is scrolled away from its beginning: when rows arrive, go, move or
// change size above it, and when the list itself moves on the screen (a banner shown or hidden
// over it). At its beginning the list shows what comes in at the top.
ListView {
    id: list

    // The row held in place during an update, and its top in the list's coordinates.
    property Item heldRow: null
    property real heldTop: 0
    // Where the list lay in its parent at the last look.
    property real lastY: 0

    function firstRowInView() {
        // The view's top may fall between two rows: look a spacing further down.
        for (let dy = 0; dy <= spacing + 1; ++dy) {
            const row = itemAt(contentX + width / 2, contentY + dy)
            if (row)
                return row
        }
        return null
    }

    // contentY kept inside the list's bounds.
    function boundedContentY(value) {
        const lowest = originY - topMargin
        const highest = Math.max(lowest, originY + contentHeight + bottomMargin - height)
        return Math.min(Math.max(value, lowest), highest)
    }

    function holdFirstRow() {
        heldRow = atYBeginning ? null : firstRowInView()
        if (heldRow)
            heldTop = heldRow.mapToItem(list, 0, 0).y
    }

    function restoreFirstRow() {
        const row = heldRow
        heldRow = null
        if (!row)
            return
        forceLayout()
        const shift = row.mapToItem(list, 0, 0).y - heldTop
        if (shift !== 0)
            contentY = boundedContentY(contentY + shift)
    }

    Component.onCompleted: lastY = y
    onYChanged: {
        const moved = y - lastY
        lastY = y
        if (moved !== 0 && count > 0 && !atYBeginning)
            contentY = boundedContentY(contentY + moved)
    }

    Connections {
        target: typeof list.model === "object" ? list.model : null
        ignoreUnknownSignals: true
        function onRowsAboutToBeAssigned() { list.holdFirstRow() }
        function onRowsAssigned() { list.restoreFirstRow() }
    }
}
