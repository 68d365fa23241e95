import QtQuick
import Verta.Theme

// The kit's app bar: the page's title in the theme's app-bar colours.
Rectangle {
    id: bar

    property string title

    implicitHeight: 56
    color: Theme.appBarBackground

    Text {
        objectName: "appBarTitle"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        text: bar.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.appBarForeground
        font.pixelSize: Theme.appBarTitleSize
        font.weight: Theme.appBarTitleWeight
    }
}
