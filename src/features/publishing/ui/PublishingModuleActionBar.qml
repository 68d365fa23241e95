import QtQuick
import Verta.Platform
import Verta.Controls
import Verta.Publishing

// The publish button over a list screen: while publishing entry points are shown, a right-aligned
// tonal button with a plus icon and `label` that opens the composer of `kind`; otherwise nothing (no height).
Item {
    id: bar
    objectName: "publishingActionBar"

    property string label: ""
    property string kind: ""
    property PublishingEntryPointsState entryPoints: PublishingEntryPointsState {}
    readonly property bool shown: entryPoints.shown

    visible: shown
    implicitWidth: button.implicitWidth + 32
    implicitHeight: shown ? button.implicitHeight + 8 : 0

    VTonalButton {
        id: button
        objectName: "publishingActionButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        iconName: "add"
        text: bar.label
        labelObjectName: "publishingActionLabel"
        onClicked: AppNavigation.router.pushFromQml(bar.entryPoints.composePath(bar.kind))
    }
}
