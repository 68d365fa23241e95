import QtQuick

// Innermost application-wide layer, directly around the router's output; shows its child unchanged.
Item {
    default property alias content: holder.data
    Item { id: holder; anchors.fill: parent }
}
