import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Verta

// The standard dialog of the root navigator: a title, a text and one button per action; a button
// closes the dialog with its action's value.
ColumnLayout {
    id: dialog
    objectName: "routerStandardDialog"

    property RouterPage routePage
    readonly property var args: routePage ? routePage.arguments : ({})

    spacing: 12

    Label {
        objectName: "routerDialogTitle"
        Layout.fillWidth: true
        visible: text.length > 0
        wrapMode: Text.Wrap
        font.pixelSize: 18
        font.bold: true
        textFormat: Text.PlainText
        text: dialog.args.title || ""
    }

    Label {
        objectName: "routerDialogText"
        Layout.fillWidth: true
        visible: text.length > 0
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: dialog.args.text || ""
    }

    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: 8

        Repeater {
            model: dialog.args.actions || []

            delegate: Button {
                required property var modelData
                required property int index
                objectName: "routerDialogAction_" + index
                text: modelData.label
                highlighted: modelData.primary === true
                onClicked: dialog.routePage.close(modelData.value)
            }
        }
    }
}
