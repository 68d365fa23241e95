import QtQuick
import Verta.Theme
import Verta.Controls

// The app bar of the profile screens: a back arrow, the title and an optional text action.
Rectangle {
    id: bar

    property string title
    property string actionText
    property string actionName: "profileAppBarAction"

    signal back()
    signal action()

    implicitHeight: 56
    color: Theme.appBarBackground

    VTextButton {
        id: backArrow
        objectName: "profileBackArrow"
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: "\u2190"
        labelColor: Theme.appBarForeground
        font.pixelSize: 20
        Accessible.name: "Назад"
        onClicked: bar.back()
    }
    Text {
        objectName: "appBarTitle"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: backArrow.right
        anchors.right: actionButton.visible ? actionButton.left : parent.right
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
        id: actionButton
        objectName: bar.actionName
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: bar.actionText !== ""
        text: bar.actionText
        labelColor: Theme.appBarForeground
        onClicked: bar.action()
    }
}
