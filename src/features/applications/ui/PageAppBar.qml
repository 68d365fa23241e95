import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Controls

// The app bar of the application and event pages: a back arrow that closes the page, and the title.
Rectangle {
    id: bar

    property string title
    property RouterPage routePage

    implicitHeight: 56
    color: Theme.appBarBackground

    VTextButton {
        id: backArrow
        objectName: "pageBackArrow"
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: "\u2190"
        labelColor: Theme.appBarForeground
        font.pixelSize: 20
        Accessible.name: "Назад"
        onClicked: {
            if (bar.routePage && bar.routePage.close(undefined))
                return
            AppNavigation.router.pop(undefined)
        }
    }
    Text {
        objectName: "appBarTitle"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: backArrow.right
        anchors.right: parent.right
        anchors.leftMargin: 4
        anchors.rightMargin: 16
        text: bar.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.appBarForeground
        font.pixelSize: Theme.appBarTitleSize
        font.weight: Theme.appBarTitleWeight
    }
}
