import QtQuick
import Verta.Core

// Outermost application-wide layer; shows its child unchanged.
Item {
    id: layer
    default property alias content: holder.data
    FcmLifecycleSyncController { window: layer.Window.window }
    Item { id: holder; anchors.fill: parent }
}
