import QtQuick

// Application-wide layer of the release prompt; shows its child unchanged.
Item {
    default property alias content: holder.data
    Item { id: holder; anchors.fill: parent }
}
