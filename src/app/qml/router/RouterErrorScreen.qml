import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Verta.Platform

// The router's page for a location it cannot show.
Item {
    id: errorScreen
    objectName: "routerErrorScreen"

    property RouterPage routePage
    readonly property var args: routePage ? routePage.arguments : ({})

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 12

        Label {
            objectName: "routerErrorMessage"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 20
            textFormat: Text.PlainText
            text: errorScreen.args.message || ""
        }

        Label {
            objectName: "routerErrorLocation"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            opacity: 0.7
            textFormat: Text.PlainText
            text: errorScreen.args.location || ""
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8

            Button {
                objectName: "routerErrorBack"
                text: "Назад"
                visible: errorScreen.routePage !== null && errorScreen.routePage.router !== null
                         && errorScreen.routePage.router.canPop
                onClicked: errorScreen.routePage.router.pop(undefined)
            }

            Button {
                objectName: "routerErrorHome"
                text: "На главную"
                visible: errorScreen.routePage !== null && errorScreen.routePage.router !== null
                onClicked: errorScreen.routePage.router.go(errorScreen.args.home || "/", undefined)
            }
        }
    }
}
