import QtQuick
import Verta.Theme

// The kit's app bar: the page's title in the theme's app-bar colours, after a back arrow when the
// page shows one (`backVisible`; clicking it emits backClicked), and before the page's actions:
// the items put inside the bar line up at its end, and the title elides before them. A screen
// whose tests look for its arrow or title by name gives them its own (`backObjectName`,
// `titleObjectName`).
Rectangle {
    id: bar

    property string title
    property bool backVisible: false
    property string backObjectName: "appBarBackArrow"
    property string titleObjectName: "appBarTitle"
    default property alias actions: actionRow.data

    signal backClicked()

    implicitHeight: 56
    color: Theme.appBarBackground

    VTextButton {
        id: backArrow
        objectName: bar.backObjectName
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
        objectName: bar.titleObjectName
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: bar.backVisible ? backArrow.right : parent.left
        anchors.right: actionRow.width > 0 ? actionRow.left : parent.right
        anchors.leftMargin: bar.backVisible ? 4 : 16
        anchors.rightMargin: 16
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
