import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Controls

// The app bar of the publishing pages: a back arrow that closes the page, the title and,
// with `refreshVisible`, a refresh action at its end.
Rectangle {
    id: bar

    property string title
    property RouterPage routePage
    property bool refreshVisible: false
    property bool refreshEnabled: true

    signal refresh()

    implicitHeight: 56
    color: Theme.appBarBackground

    VTextButton {
        id: backArrow
        objectName: "publishingBackArrow"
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
        anchors.right: refreshButton.visible ? refreshButton.left : parent.right
        anchors.leftMargin: 4
        anchors.rightMargin: 16
        text: bar.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.appBarForeground
        font.pixelSize: Theme.appBarTitleSize
        font.weight: Theme.appBarTitleWeight
    }
    VTextButton {
        id: refreshButton
        objectName: "publishingRefresh"
        visible: bar.refreshVisible
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: "\u21bb"
        labelColor: Theme.appBarForeground
        font.pixelSize: 20
        enabled: bar.refreshEnabled
        Accessible.name: "Обновить"
        onClicked: bar.refresh()
    }
}
