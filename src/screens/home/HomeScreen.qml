import QtQuick
import QtQuick.Templates as T
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Core
import Verta.Home

// The main menu (route "/home"): an app bar with the drawer's menu button, the heading and the
// module tiles in the member's order; the drawer repeats the tiles and holds the rest.
Rectangle {
    id: screen
    objectName: "homeScreen"

    property RouterPage routePage
    property HomeScreenState homeState: HomeScreenState {
        window: screen.Window.window
    }

    color: Theme.pageBackground
    implicitWidth: 420
    implicitHeight: 720

    Connections {
        target: screen.homeState
        function onMessage(text) { AppNavigation.rootNavigator.showSnackBarText(text) }
        function onPushLocation(location) { AppNavigation.router.pushFromQml(location) }
        function onReplaceLocation(location) { AppNavigation.router.go(location) }
        function onCloseDrawer() { drawer.close() }
    }

    Rectangle {
        id: appBar
        objectName: "homeAppBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        implicitHeight: 56
        height: implicitHeight
        color: Theme.appBarBackground

        T.AbstractButton {
            id: menuButton
            objectName: "homeMenuButton"
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            onClicked: drawer.open()
            contentItem: Item {
                VIcon {
                    anchors.centerIn: parent
                    name: "menu"
                    color: Theme.appBarForeground
                }
            }
            background: Rectangle {
                radius: width / 2
                color: menuButton.down ? Theme.pressedOverlay : "transparent"
            }
        }

        Text {
            objectName: "appBarTitle"
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: menuButton.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 16
            text: L10n.homeTitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.appBarForeground
            font.pixelSize: Theme.appBarTitleSize
            font.weight: Theme.appBarTitleWeight
        }
    }

    Flickable {
        id: body
        objectName: "homeBody"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        // Always scrollable, even when everything fits.
        contentHeight: Math.max(height + 1, content.implicitHeight)
        boundsBehavior: Flickable.DragAndOvershootBounds

        Column {
            id: content
            width: body.width
            topPadding: 16

            Text {
                objectName: "homeHeading"
                x: 16
                width: parent.width - 32
                text: L10n.homeChooseSection
                textFormat: Text.PlainText
                color: Theme.textTitle
                font.pixelSize: Theme.titleSize
                font.weight: Theme.titleWeight
                wrapMode: Text.Wrap
            }

            HomeModuleTileGrid {
                id: tileGrid
                objectName: "homeTileGrid"
                width: parent.width
                height: implicitHeight
                homeState: screen.homeState
                insets: 16
            }
        }
    }

    HomeDrawer {
        id: drawer
        objectName: "homeDrawer"
        homeState: screen.homeState
        // Opened by the menu button; the edge swipe only while this page is the one shown.
        interactive: screen.visible
    }
}
