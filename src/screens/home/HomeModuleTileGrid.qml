pragma ComponentBehavior: Bound
import QtQuick
import Verta.Screens.Home

// The module tiles in a grid: 4 columns in landscape, 2 in portrait, fewer where the cells would
// be too narrow for a card; 12 pixels between cells; the cells' width-to-height ratio from the
// available width, and never lower than a card's content needs. It is as high as its content and
// does not scroll by itself.
Item {
    id: grid

    property HomeScreenState homeState
    property real insets: 16
    // Prefix of the tiles' object names ("homeTile_events").
    property string namePrefix: "homeTile_"

    readonly property var window: grid.Window.window
    // The window's shape decides landscape, for the grid in the drawer too.
    readonly property bool landscape: homeState && window ? homeState.isLandscape(window.width, window.height) : false
    readonly property real availableWidth: Math.max(0, width - 2 * insets)
    readonly property int columns: homeState ? homeState.gridColumns(landscape, availableWidth) : 2
    readonly property real cellAspectRatio: homeState ? homeState.gridCellAspectRatio(availableWidth) : 1
    readonly property real cellWidth: Math.max(0, (availableWidth - 12 * (columns - 1)) / columns)
    // The tallest card's content (icon row and two label lines) sets the least height.
    readonly property real cellHeight: Math.max(cellWidth / cellAspectRatio, contentHeight)
    property real contentHeight: 0

    implicitHeight: cells.height + 2 * insets

    // The tile ids as the grid shows them, row by row.
    function shownTileIds() {
        const ids = []
        for (let i = 0; i < repeater.count; ++i) {
            const tile = repeater.itemAt(i) as HomeModuleTileCard3D
            if (tile)
                ids.push(tile.tileId)
        }
        return ids
    }

    Grid {
        id: cells
        x: grid.insets
        y: grid.insets
        columns: grid.columns
        rowSpacing: 12
        columnSpacing: 12

        Repeater {
            id: repeater
            model: grid.homeState ? grid.homeState.tiles : null

            // The card's tileId, label, iconName and badge are required: the model's roles set them.
            delegate: HomeModuleTileCard3D {
                required property bool tileEnabled
                objectName: grid.namePrefix + tileId
                width: grid.cellWidth
                height: grid.cellHeight
                locked: !tileEnabled
                onNeededHeightChanged: grid.contentHeight = Math.max(grid.contentHeight, neededHeight)
                Component.onCompleted: grid.contentHeight = Math.max(grid.contentHeight, neededHeight)
                onClicked: grid.homeState.tapTile(tileId)
            }
        }
    }
}
