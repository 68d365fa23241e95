import QtQuick
import Verta.Theme

// An image from an address with a placeholder while it loads and a mark when it fails (or when
// no address is given). `fillMode` as for Image; `status` follows the image; the loaded picture
// keeps the placeholder's rounded corners (`radius`).
Item {
    id: root

    property url source
    property int fillMode: Image.PreserveAspectCrop
    property real radius: 0
    readonly property alias status: image.status
    readonly property bool loading: image.status === Image.Loading
    readonly property bool failed: image.status === Image.Error || String(root.source) === ""
    // The loaded picture's width over its height; 0 until it has loaded.
    readonly property real pictureAspect: image.pictureAspect

    implicitWidth: 96
    implicitHeight: 96
    clip: true

    Rectangle {
        objectName: "imagePlaceholder"
        anchors.fill: parent
        radius: root.radius
        color: Theme.cardBackground
        visible: image.status !== Image.Ready

        VSpinner {
            anchors.centerIn: parent
            width: Math.min(28, parent.width / 2)
            height: width
            running: root.loading
            visible: root.loading
        }
        VIcon {
            objectName: "imageErrorMark"
            anchors.centerIn: parent
            visible: root.failed
            name: "broken_image"
            color: Theme.textMuted
            size: Math.max(12, Math.min(32, parent.width / 3))
        }
    }

    VRoundedImage {
        id: image
        objectName: "image"
        anchors.fill: parent
        radius: root.radius
        source: root.source
        fillMode: root.fillMode
        asynchronous: true
        cache: true
        smooth: true
        sourceSize.width: Math.ceil(root.width * Screen.devicePixelRatio)
        visible: status === Image.Ready
    }
}
