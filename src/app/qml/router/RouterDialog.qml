pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Verta.Controls
import Verta.Platform
import Verta.Theme

// The standard dialog of the root navigator: a title, a text and one button per action; a button
// closes the dialog with its action's value.
ColumnLayout {
    id: dialog
    objectName: "routerStandardDialog"

    property RouterPage routePage
    readonly property var args: routePage ? routePage.arguments : ({})

    spacing: 12

    Text {
        objectName: "routerDialogTitle"
        Layout.fillWidth: true
        visible: text.length > 0
        wrapMode: Text.Wrap
        color: Theme.textTitle
        font.pixelSize: Theme.titleSize
        font.weight: Theme.titleWeight
        textFormat: Text.PlainText
        text: dialog.args.title || ""
    }

    Text {
        objectName: "routerDialogText"
        Layout.fillWidth: true
        visible: text.length > 0
        wrapMode: Text.Wrap
        color: Theme.textBodyMedium
        font.pixelSize: Theme.bodyMediumSize
        textFormat: Text.PlainText
        text: dialog.args.text || ""
    }

    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: 8

        Repeater {
            model: dialog.args.actions || []

            delegate: VButton {
                required property var modelData
                required property int index
                objectName: "routerDialogAction_" + index
                text: modelData.label
                variant: modelData.primary === true ? "filled" : "text"
                onClicked: dialog.routePage.close(modelData.value)
            }
        }
    }
}
