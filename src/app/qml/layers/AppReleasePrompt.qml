import QtQuick
import Verta.Core

// Application-wide layer of the release prompt: runs the release checks (after the first frame,
// after a sign-in, on return to the foreground) and shows its child unchanged.
Item {
    id: layer
    default property alias content: holder.data
    AppReleasePromptController { window: layer.Window.window }
    Item { id: holder; anchors.fill: parent }
}
