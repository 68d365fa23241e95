import QtQuick
import Verta.Theme
import Verta.Controls

// A picture of a news item from the network, cropped to fill: a small progress indicator while
// it loads; when it fails (or there is no address) an empty square, or nothing at all with
// `collapseOnFailure` (the item then asks for no height).
Item {
    id: root

    property string source: ""
    property real radius: 8
    property bool collapseOnFailure: false
    property real spinnerSize: 20
    readonly property bool loading: image.status === Image.Loading
    readonly property bool failed: source === "" || image.status === Image.Error
    readonly property alias imageStatus: image.status

    visible: !(collapseOnFailure && failed)
    clip: true

    Rectangle {
        objectName: "newsImagePlaceholder"
        anchors.fill: parent
        radius: root.radius
        color: Theme.cardBackground
        border.width: 1
        border.color: Theme.cardBorder
        visible: image.status !== Image.Ready
    }

    VSpinner {
        objectName: "newsImageSpinner"
        anchors.centerIn: parent
        width: root.spinnerSize
        height: root.spinnerSize
        visible: root.loading
    }

    VRoundedImage {
        id: image
        objectName: "newsImage"
        anchors.fill: parent
        radius: root.radius
        source: root.source
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: true
        smooth: true
        sourceSize.width: Math.ceil(Math.max(1, root.width) * Screen.devicePixelRatio)
        visible: status === Image.Ready
    }
}
