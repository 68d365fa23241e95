import QtQuick
import Verta

// Application-wide layer of the hub counters: attaches them after the first frame and detaches
// them when it goes; shows its child unchanged.
Item {
    id: layer
    default property alias content: holder.data
    HubNotificationsAttachment { window: layer.Window.window }
    Item { id: holder; anchors.fill: parent }
}
