import QtQuick
import Verta.Platform
import Verta.Controls
import Verta.Publishing

// The publish button over a list screen: while publishing entry points are shown, a right-aligned
// button with a plus and `label` that opens the composer of `kind`; otherwise nothing (no height).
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

    VTextButton {
        id: button
        objectName: "publishingActionButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: bar.label
        contentItem: Row {
            spacing: 6
            Text {
                objectName: "publishingActionPlus"
                anchors.verticalCenter: parent.verticalCenter
                text: "+"
                textFormat: Text.PlainText
                font.pixelSize: button.font.pixelSize + 6
                font.weight: Font.DemiBold
                color: button.labelColor
            }
            Text {
                objectName: "publishingActionLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                font: button.font
                color: button.labelColor
            }
        }
        onClicked: AppNavigation.router.pushFromQml(bar.entryPoints.composePath(bar.kind))
    }
}
