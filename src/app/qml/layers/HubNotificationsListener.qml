import QtQuick

// Application-wide layer of the hub counters; shows its child unchanged.
Item {
    default property alias content: holder.data
    Item { id: holder; anchors.fill: parent }
}
