import QtQuick
import Verta.Theme

// The kit's app bar: the page's title in the theme's app-bar colours, after a back arrow when the
// page shows one (`backVisible`; clicking it emits backClicked).
Rectangle {
    id: bar

    property string title
    property bool backVisible: false

    signal backClicked()

    implicitHeight: 56
    color: Theme.appBarBackground

    VTextButton {
        id: backArrow
        objectName: "appBarBackArrow"
        visible: bar.backVisible
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: "\u2190"
        labelColor: Theme.appBarForeground
        font.pixelSize: 20
        Accessible.name: "Назад"
        onClicked: bar.backClicked()
    }
    Text {
        objectName: "appBarTitle"
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: bar.backVisible ? backArrow.right : parent.left
        anchors.right: parent.right
        anchors.leftMargin: bar.backVisible ? 4 : 16
        anchors.rightMargin: 16
        text: bar.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.appBarForeground
        font.pixelSize: Theme.appBarTitleSize
        font.weight: Theme.appBarTitleWeight
    }
}
