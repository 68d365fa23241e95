pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Verta.Platform

// Stands in for a screen that has no component yet: names the screen and lists the arguments
// the router gave it.
Item {
    id: placeholder
    objectName: "placeholderScreen"

    property RouterPage routePage
    readonly property string screenName: routePage ? routePage.screen : ""
    readonly property var routeArguments: routePage ? routePage.arguments : ({})
    readonly property var argumentNames: Object.keys(routeArguments).sort()

    function describe(value) {
        if (value === undefined || value === null)
            return "—"
        if (typeof value === "object")
            return JSON.stringify(value)
        return String(value)
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true

        ColumnLayout {
            id: column
            x: 24
            y: 24
            width: placeholder.width - 48
            spacing: 10

            Label {
                objectName: "placeholderScreenName"
                Layout.fillWidth: true
                wrapMode: Text.WrapAnywhere
                font.pixelSize: 22
                font.bold: true
                textFormat: Text.PlainText
                text: placeholder.screenName
            }

            Label {
                objectName: "placeholderNotice"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                opacity: 0.7
                textFormat: Text.PlainText
                text: "Этот экран появится в одной из следующих версий."
            }

            Label {
                objectName: "placeholderArgumentsHeading"
                Layout.fillWidth: true
                Layout.topMargin: 8
                font.bold: true
                textFormat: Text.PlainText
                text: placeholder.argumentNames.length > 0 ? "Аргументы:" : "Без аргументов"
            }

            Repeater {
                model: placeholder.argumentNames

                delegate: Label {
                    required property string modelData
                    objectName: "placeholderArgument_" + modelData
                    Layout.fillWidth: true
                    wrapMode: Text.WrapAnywhere
                    textFormat: Text.PlainText
                    text: modelData + ": " + placeholder.describe(placeholder.routeArguments[modelData])
                }
            }
        }
    }
}
