import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Controls

// The app bar of the meeting screens: a back arrow that closes the page, the title and, on the
// right, the actions put inside it.
Rectangle {
    id: bar

    property RouterPage routePage
    property string title
    property alias titleObjectName: titleText.objectName
    default property alias actions: actionRow.data

    implicitHeight: 56
    color: Theme.appBarBackground

    VTextButton {
        id: backArrow
        objectName: bar.objectName + "Back"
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
        id: titleText
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: backArrow.right
        anchors.right: actionRow.left
        anchors.leftMargin: 4
        anchors.rightMargin: 8
        text: bar.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.appBarForeground
        font.pixelSize: Theme.appBarTitleSize
        font.weight: Theme.appBarTitleWeight
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
}
