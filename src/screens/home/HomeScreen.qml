import QtQuick
import Verta.Platform
import Verta.Theme
import Verta.Controls
import Verta.Core
import Verta.Screens.Home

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

    VAppBar {
        id: appBar
        objectName: "homeAppBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: L10n.homeTitle
        backVisible: true
        backIconName: "menu"
        backToolTip: ""
        backObjectName: "homeMenuButton"
        scrollBody: body
        onBackClicked: drawer.open()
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
